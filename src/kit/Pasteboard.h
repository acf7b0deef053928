#pragma once
// Named pasteboards shared by the programs of one user: how this app and partner apps hand each other
// requests and replies without a network.
//
// A board is a file in the user's board folder (SharedFolder.h); a board lives until it is removed.
// It holds items, each with data under one or more types ("content", "public.utf8-plain-text",
// "public.png", ...). Every write replaces the board's file atomically under an exclusive lock, so
// two programs never see half a board; a read waits briefly for a write under way (a shared lock,
// kit::kReadLockWait at most, then the board as it stands). A write, a creation or a removal that
// another program holds up past kit::kLockWait fails with Timeout. A board whose file is
// damaged reads as empty. Any of the user's programs may read and write any board (partner apps
// find the app's boards by name): keep no secret on a board that the exchange does not need there.
//
// Names are plain: 1 to 255 bytes, no "/", no NUL, not "." or "..", no leading "." (a name may
// come from a URL).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Result.h"

namespace kit {

class Pasteboard {
 public:
  // One item: its data by type.
  using Item = std::map<std::string, std::string>;

  static constexpr const char* kPlainTextType = "public.utf8-plain-text";
  static constexpr const char* kPngType = "public.png";
  static constexpr std::size_t kMaxNameBytes = 255;

  // The board of that name; with `create`, made (empty) when missing, else NotFound when missing.
  // InvalidArgument for a name that is not plain.
  static Result<std::shared_ptr<Pasteboard>> withName(const std::string& name, bool create);
  // A new empty board with a name no other board has.
  static Result<std::shared_ptr<Pasteboard>> withUniqueName();
  // Removes the board; a missing board is fine.
  static Result<void> remove(const std::string& name);
  static bool exists(const std::string& name);
  static bool isValidName(std::string_view name);

  const std::string& name() const { return name_; }

  // Every item (none for a missing or damaged board).
  std::vector<Item> items() const;
  // The data of `type` in the first item that has it.
  std::optional<std::string> dataForType(const std::string& type) const;
  // Every item's text ("public.utf8-plain-text"), in item order.
  std::vector<std::string> strings() const;
  std::optional<std::string> string() const;  // the first of them

  // Replaces the board's items with these.
  Result<void> setItems(const std::vector<Item>& items);
  // Replaces the board's items with one item holding `data` under `type`.
  Result<void> setData(const std::string& type, std::string_view data);
  Result<void> setString(std::string_view text) { return setData(kPlainTextType, text); }
  Result<void> clear() { return setItems({}); }

 private:
  explicit Pasteboard(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace kit

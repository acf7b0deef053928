#include "kit/Pasteboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/SharedFolder.h"

namespace kit {

namespace {

constexpr std::string_view kMagic = "LPB1";
constexpr std::string_view kEnd = "LPBE";
// Every count and length read from a board file is checked against what is left of the file, so a
// damaged length cannot make the reader allocate more than the file holds.

struct BoardPaths {
  std::filesystem::path board, lock;
};

// The file name of a board. A name too long for a file name with its suffix is stored under a hash
// with a leading "." (no plain name starts with one); the board file also records its name, so that
// two long names with one hash can never read each other's board.
std::string fileStem(const std::string& name) {
  constexpr std::size_t kLongestStem = 200;
  if (name.size() <= kLongestStem) return name;
  return ".long-" + files::nameDigest(name);
}

Result<BoardPaths> pathsOf(const std::string& name) {
  if (!Pasteboard::isValidName(name)) return fail(ErrorCode::InvalidArgument, "not a plain pasteboard name");
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  const std::string stem = fileStem(name);
  return BoardPaths{*folder / (stem + ".board"), *folder / (stem + ".lock")};
}

// A board's bytes as pieces to write in order: the framing (magic, name, counts, types, lengths)
// encoded into one small buffer, and each item's data left where it lies, so that a big item goes
// straight from the caller's bytes to the file.
class BoardBytes {
 public:
  void append(std::string_view framing) { framing_.append(framing); }
  void putU32(std::uint32_t v) { putLittleEndian(v, 4); }
  void putU64(std::uint64_t v) { putLittleEndian(v, 8); }
  void appendData(std::string_view data) {
    if (!data.empty()) cuts_.push_back({framing_.size(), data});
  }

  // Views into this object and into the items' data: both must outlive the pieces.
  std::vector<std::string_view> pieces() const {
    std::vector<std::string_view> out;
    out.reserve(2 * cuts_.size() + 1);
    const std::string_view framing = framing_;
    std::size_t from = 0;
    for (const Cut& cut : cuts_) {
      out.push_back(framing.substr(from, cut.at - from));
      out.push_back(cut.data);
      from = cut.at;
    }
    out.push_back(framing.substr(from));
    return out;
  }

 private:
  void putLittleEndian(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) framing_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  // Data that goes after the first `at` bytes of the framing.
  struct Cut {
    std::size_t at;
    std::string_view data;
  };
  std::string framing_;
  std::vector<Cut> cuts_;
};

// Encodes a board; `Items` is a range of items, each a range of (type, data) pairs, which must
// outlive the result. No data is copied here.
template <class Items>
BoardBytes encode(const std::string& name, const Items& items) {
  BoardBytes out;
  out.append(kMagic);
  out.putU32(static_cast<std::uint32_t>(name.size()));
  out.append(name);
  out.putU32(static_cast<std::uint32_t>(std::size(items)));
  for (const auto& item : items) {
    out.putU32(static_cast<std::uint32_t>(std::size(item)));
    for (const auto& [type, data] : item) {
      out.putU32(static_cast<std::uint32_t>(type.size()));
      out.append(type);
      out.putU64(data.size());
      out.appendData(data);
    }
  }
  out.append(kEnd);
  return out;
}

// An empty board's bytes, joined (they are a few dozen).
std::string encodeEmpty(const std::string& name) {
  const BoardBytes bytes = encode(name, std::vector<Pasteboard::Item>{});
  std::string out;
  for (std::string_view piece : bytes.pieces()) out.append(piece);
  return out;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool take(std::string_view expected) {
    if (rest_.substr(0, expected.size()) != expected) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  std::optional<std::uint64_t> number(int width) {
    if (rest_.size() < static_cast<std::size_t>(width)) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t(static_cast<unsigned char>(rest_[i])) << (8 * i);
    rest_.remove_prefix(width);
    return v;
  }
  // A view into the bytes being read: nothing is copied until a caller asks for the data.
  std::optional<std::string_view> bytes(std::uint64_t length) {
    if (length > rest_.size()) return std::nullopt;
    const std::string_view out = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return out;
  }
  std::size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// An item as decoded: views into the board's bytes, which must outlive it.
using ItemView = std::map<std::string_view, std::string_view>;

std::optional<std::vector<ItemView>> decode(const std::string& name, std::string_view bytes) {
  Reader in(bytes);
  if (!in.take(kMagic)) return std::nullopt;
  auto nameLength = in.number(4);
  if (!nameLength) return std::nullopt;
  auto stored = in.bytes(*nameLength);
  if (!stored || *stored != name) return std::nullopt;
  auto count = in.number(4);
  // An item takes at least four bytes: a count beyond what is left is damage.
  if (!count || *count > in.left() / 4) return std::nullopt;
  std::vector<ItemView> items;
  items.reserve(*count);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto types = in.number(4);
    if (!types || *types > in.left() / 12) return std::nullopt;
    ItemView item;
    for (std::uint64_t t = 0; t < *types; ++t) {
      auto typeLength = in.number(4);
      if (!typeLength) return std::nullopt;
      auto type = in.bytes(*typeLength);
      if (!type) return std::nullopt;
      auto dataLength = in.number(8);
      if (!dataLength) return std::nullopt;
      auto data = in.bytes(*dataLength);
      if (!data) return std::nullopt;
      item[*type] = *data;
    }
    items.push_back(std::move(item));
  }
  if (!in.take(kEnd) || in.left() != 0) return std::nullopt;
  return items;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  auto v = rng();
  for (int i = 0; i < 16; ++i, v >>= 4) out.push_back(kHex[v & 0xf]);
  return out;
}

// Reads the board under a shared lock and hands its decoded items to `use` (none for a missing or
// damaged board); the views are valid only during the call.
template <class Use>
void readItems(const std::string& name, Use use) {
  auto paths = pathsOf(name);
  if (!paths) return use(std::vector<ItemView>{});
  std::string bytes;
  {
    // Reads run on the main thread: a writer that keeps the lock is waited for only briefly, then
    // the board is read as it stands (whole: every write replaces the file by rename).
    const auto lock = FileDescriptor::lock(paths->lock, LOCK_SH, kReadLockWait);
    if (!lock) {
      kit::log(LogLevel::Info, "pasteboard %s read without its lock: %s", name.c_str(), lock.error().message.c_str());
    }
    auto read = files::readAll(paths->board);
    if (!read) return use(std::vector<ItemView>{});
    bytes = std::move(*read);
  }
  auto items = decode(name, bytes);
  if (!items) {
    kit::log(LogLevel::Warning, "pasteboard %s is damaged: read as empty", name.c_str());
    return use(std::vector<ItemView>{});
  }
  use(*items);
}

Result<void> writeBoard(const std::string& name, const BoardBytes& bytes) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
  if (!lock) return std::unexpected(lock.error());
  return files::writeAtomically(paths->board, bytes.pieces());
}

}  // namespace

bool Pasteboard::isValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.front() == '.') return false;  // ".", "..", and names that would hide beside the lock files
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<std::shared_ptr<Pasteboard>> Pasteboard::withName(const std::string& name, bool create) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  if (files::exists(paths->board)) return std::shared_ptr<Pasteboard>(new Pasteboard(name));
  if (!create) return fail(ErrorCode::NotFound, "no pasteboard named " + name);
  auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
  if (!lock) return std::unexpected(lock.error());
  if (!files::exists(paths->board)) {
    if (auto made = files::writeAtomically(paths->board, encodeEmpty(name)); !made)
      return std::unexpected(made.error());
  }
  return std::shared_ptr<Pasteboard>(new Pasteboard(name));
}

Result<std::shared_ptr<Pasteboard>> Pasteboard::withUniqueName() {
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = "lumora-" + randomSuffix();
    const auto board = *folder / (name + ".board");
    // O_EXCL claims the name even against another program choosing the same one at once.
    const int fd = ::open(board.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    const std::string empty = encodeEmpty(name);
    const bool written = ::write(fd, empty.data(), empty.size()) == static_cast<ssize_t>(empty.size());
    ::close(fd);
    if (!written) return fail(ErrorCode::Io, "cannot write pasteboard " + name);
    return std::shared_ptr<Pasteboard>(new Pasteboard(name));
  }
  return fail(ErrorCode::Io, "no unique pasteboard name found");
}

Result<void> Pasteboard::remove(const std::string& name) {
  auto paths = pathsOf(name);
  if (!paths) return std::unexpected(paths.error());
  {
    auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
    if (!lock) return std::unexpected(lock.error());
    if (auto removed = files::remove(paths->board); !removed) return removed;
  }
  return files::remove(paths->lock);
}

bool Pasteboard::exists(const std::string& name) {
  auto paths = pathsOf(name);
  return paths && files::exists(paths->board);
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
  std::vector<Item> out;
  readItems(name_, [&](const std::vector<ItemView>& items) {
    out.reserve(items.size());
    for (const auto& item : items) {
      Item copy;
      for (const auto& [type, data] : item) copy.emplace(type, data);
      out.push_back(std::move(copy));
    }
  });
  return out;
}

std::optional<std::string> Pasteboard::dataForType(const std::string& type) const {
  std::optional<std::string> out;
  readItems(name_, [&](const std::vector<ItemView>& items) {
    for (const auto& item : items) {
      if (auto it = item.find(type); it != item.end()) {
        out.emplace(it->second);
        return;
      }
    }
  });
  return out;
}

std::vector<std::string> Pasteboard::strings() const {
  std::vector<std::string> out;
  readItems(name_, [&](const std::vector<ItemView>& items) {
    for (const auto& item : items) {
      if (auto it = item.find(kPlainTextType); it != item.end()) out.emplace_back(it->second);
    }
  });
  return out;
}

std::optional<std::string> Pasteboard::string() const { return dataForType(kPlainTextType); }

Result<void> Pasteboard::setItems(const std::vector<Item>& items) { return writeBoard(name_, encode(name_, items)); }

Result<void> Pasteboard::setData(const std::string& type, std::string_view data) {
  // One item of one type, written straight from the caller's bytes (no item is built for it).
  using TypedData = std::pair<std::string_view, std::string_view>;
  const std::array<std::array<TypedData, 1>, 1> items{{{TypedData{type, data}}}};
  return writeBoard(name_, encode(name_, items));
}

}  // namespace kit

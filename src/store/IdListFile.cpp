#include "store/IdListFile.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "store/PlainFileName.h"

#include <algorithm>

namespace idListFile {
namespace {
constexpr char kIdEnd = '\0';
}  // namespace

std::filesystem::path pathOf(const char* folder, const char* suffix) {
  return kit::Paths::documents() / (std::string(folder) + suffix);
}

kit::Result<void> write(const std::filesystem::path& path, const std::vector<std::string>& ids) {
  std::string bytes;
  for (const std::string& id : ids) {
    bytes += id;
    bytes += kIdEnd;
  }
  return kit::files::writeAtomically(path, bytes);
}

kit::Result<std::optional<std::vector<std::string>>> read(const std::filesystem::path& path) {
  auto present = kit::files::presence(path);
  if (!present) return std::unexpected(present.error());
  if (*present == kit::files::Presence::Absent) return std::optional<std::vector<std::string>>{};
  auto bytes = kit::files::readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (std::size_t end = bytes->find(kIdEnd); end != std::string::npos; end = bytes->find(kIdEnd, start)) {
    ids.push_back(bytes->substr(start, end - start));
    start = end + 1;
  }
  // Anything else is damage, whose ids are unknown: read as ids, it would finish removals the user
  // never asked for, or read as none, forget those asked for.
  if (ids.empty() || start != bytes->size() || !std::all_of(ids.begin(), ids.end(), isPlainFileName)) {
    return kit::fail(kit::ErrorCode::Parse, path.string() + " does not read as a list of entry ids");
  }
  return std::optional<std::vector<std::string>>(std::move(ids));
}

kit::Result<void> without(const std::filesystem::path& path, const std::vector<std::string>& ids) {
  auto held = read(path);
  if (!held) return std::unexpected(held.error());
  if (!*held) return {};
  const auto named = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  const auto kept = std::erase_if(**held, named);
  if (kept == 0) return {};
  if ((*held)->empty()) return kit::files::remove(path);
  return write(path, **held);
}

}  // namespace idListFile

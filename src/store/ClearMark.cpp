#include "store/ClearMark.h"

#include "kit/Files.h"
#include "kit/Paths.h"

namespace clearMark {
namespace {

// Ids are plain file names, which hold no NUL byte: one ends each id.
constexpr char kEnd = '\0';

std::filesystem::path pathOf(const char* folder) {
  return kit::Paths::documents() / (std::string(folder) + ".clearing");
}

}  // namespace

kit::Result<void> write(const char* folder, const std::vector<std::string>& ids) {
  std::string bytes;
  for (const std::string& id : ids) {
    bytes += id;
    bytes += kEnd;
  }
  return kit::files::writeAtomically(pathOf(folder), bytes);
}

kit::Result<std::optional<std::vector<std::string>>> read(const char* folder) {
  const auto path = pathOf(folder);
  auto present = kit::files::presence(path);
  if (!present) return std::unexpected(present.error());
  if (*present == kit::files::Presence::Absent) return std::optional<std::vector<std::string>>{};
  auto bytes = kit::files::readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (std::size_t end = bytes->find(kEnd); end != std::string::npos; end = bytes->find(kEnd, start)) {
    ids.push_back(bytes->substr(start, end - start));
    start = end + 1;
  }
  return std::optional<std::vector<std::string>>(std::move(ids));
}

kit::Result<void> remove(const char* folder) { return kit::files::remove(pathOf(folder)); }

}  // namespace clearMark

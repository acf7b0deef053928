#include "store/IdListFile.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/CookItemArchive.h"
#include "store/DamagedStores.h"
#include "store/PlainFileName.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace idListFile {
namespace {

constexpr char kIdEnd = '\0';
constexpr std::string_view kDamagedIdListMark = "damaged";

// The ids the bytes hold; nullopt when they do not read as a list of ids.
std::optional<std::vector<std::string>> idsInBytes(const std::string& bytes) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (std::size_t end = bytes.find(kIdEnd); end != std::string::npos; end = bytes.find(kIdEnd, start)) {
    ids.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  if (ids.empty() || start != bytes.size() || !std::all_of(ids.begin(), ids.end(), isPlainFileName)) {
    return std::nullopt;
  }
  return ids;
}

// Sets a file that does not read aside, once, and says so: in the log, naming both names, and in
// the launch's alert, naming its store.
kit::Result<void> setDamagedAside(const char* folder, const std::filesystem::path& path) {
  auto setAside = kit::files::setAside(path, kDamagedIdListMark);
  if (!setAside) return std::unexpected(setAside.error());
  if (!*setAside) return {};  // set aside meanwhile by another caller, which told it
  kit::log(kit::LogLevel::Warning, "%s does not read as a list of entry ids: set aside as %s", path.string().c_str(),
           (*setAside)->filename().string().c_str());
  store::noteSetAsideMark(CookItemArchive::storeNameOf(folder));
  return {};
}

}  // namespace

std::filesystem::path pathOf(const char* folder, const char* suffix) {
  return kit::Paths::documents() / (std::string(folder) + suffix);
}

kit::Result<void> write(const char* folder, const char* suffix, const std::vector<std::string>& ids) {
  std::string bytes;
  for (const std::string& id : ids) {
    bytes += id;
    bytes += kIdEnd;
  }
  return kit::files::writeAtomically(pathOf(folder, suffix), bytes);
}

kit::Result<std::optional<std::vector<std::string>>> read(const char* folder, const char* suffix) {
  const auto path = pathOf(folder, suffix);
  auto present = kit::files::presence(path);
  if (!present) return std::unexpected(present.error());
  if (*present == kit::files::Presence::Absent) return std::optional<std::vector<std::string>>{};
  auto bytes = kit::files::readAll(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto ids = idsInBytes(*bytes)) return ids;
  if (auto setAside = setDamagedAside(folder, path); !setAside) {
    return kit::fail(kit::ErrorCode::Parse, path.string() + " does not read as a list of entry ids, and stays: " +
                                                setAside.error().describe());
  }
  return std::optional<std::vector<std::string>>{};
}

kit::Result<void> without(const char* folder, const char* suffix, const std::vector<std::string>& ids) {
  auto held = read(folder, suffix);
  if (!held) return std::unexpected(held.error());
  if (!*held) return {};
  // A set: a launch finishing a clear of thousands takes a batch out at a time.
  const std::unordered_set<std::string_view> gone(ids.begin(), ids.end());
  const auto kept = std::erase_if(**held, [&](const std::string& id) { return gone.contains(id); });
  if (kept == 0) return {};
  if ((*held)->empty()) return kit::files::remove(pathOf(folder, suffix));
  return write(folder, suffix, **held);
}

kit::Result<std::vector<std::string>> setAsideCopies(const char* folder, const char* suffix) {
  auto names = kit::files::list(kit::Paths::documents());
  if (!names) return std::unexpected(names.error());
  const std::string setAsideName = pathOf(folder, suffix).filename().string() + "." + std::string(kDamagedIdListMark);
  std::erase_if(*names, [&](const std::string& name) { return !name.starts_with(setAsideName); });
  return names;
}

}  // namespace idListFile

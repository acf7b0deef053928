/*
 * Binds the shared id-list file routines to one suffix, so each folder has its own mark of a clear
 * under way. Writing, reading and forgetting go through those routines, while removal works on the
 * path alone and needs no readable list.
 */
#include "store/ClearMark.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "store/IdListFile.h"

namespace clearMark {
namespace {

// Every function here must use this same suffix, or a mark written by one would not be found by
// another.
constexpr const char* kClearMarkSuffix = ".clearing";

std::filesystem::path markPath(const char* folder) { return idListFile::pathOf(folder, kClearMarkSuffix); }

}  // namespace

kit::Result<void> write(const char* folder, const std::vector<std::string>& ids) {
  return idListFile::write(folder, kClearMarkSuffix, ids);
}

kit::Result<std::optional<std::vector<std::string>>> read(const char* folder) {
  return idListFile::read(folder, kClearMarkSuffix);
}

kit::Result<std::vector<std::string>> setAsideCopies(const char* folder) {
  return idListFile::setAsideCopies(folder, kClearMarkSuffix);
}

kit::Result<void> remove(const char* folder) { return kit::files::remove(markPath(folder)); }

kit::Result<void> forget(const char* folder, const std::vector<std::string>& ids) {
  return idListFile::without(folder, kClearMarkSuffix, ids);
}

void removeUnfinishedWrites(const char* folder) {
  // A failed removal is passed over silently, and a count of zero logs nothing.
  if (auto removed = kit::files::removeLeftoverTemporariesOf(markPath(folder)); removed && *removed > 0) {
    kit::log(kit::LogLevel::Info, "removed %zu unfinished writes of the clear of %s", *removed, folder);
  }
}

}  // namespace clearMark

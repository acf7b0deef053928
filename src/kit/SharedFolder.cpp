#include "kit/SharedFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"

namespace kit::SharedFolder {

namespace {

std::filesystem::path usualFolder() {
  if (auto home = Paths::home(); !home.empty()) return home / "Shared";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::filesystem::path(runtime) / "lumora";
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / ("lumora-shared-" + std::to_string(::getuid()));
}

// In the home's preferences folder, beside its one-copy lock: under the user's own home, so that
// no other user can make it first, and the same for every program of that home.
std::filesystem::path standInFolder() { return Paths::preferences() / "Shared"; }

// Made when missing (0700); refused unless it is a folder (not a link: one planted by someone else
// must not redirect the boards) of the user's own, made private when it is not.
Result<void> makePrivate(const std::filesystem::path& folder) {
  if (auto made = files::createDirectories(folder); !made) return made;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail(ErrorCode::Io, "shared folder is not a folder: " + folder.string());
  }
  if (st.st_uid != ::getuid()) return fail(ErrorCode::Io, "shared folder belongs to another user: " + folder.string());
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return fail(ErrorCode::Io, "cannot make the shared folder private: " + folder.string());
  }
  return {};
}

// Every program asks for the folder at each board, registry or hand-over use: the stand-in is
// logged once a program.
void logOnce(const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  const std::lock_guard lock(mutex);
  if (logged.insert(line).second) logText(LogLevel::Warning, line);
}

}  // namespace

Result<std::filesystem::path> path() {
  const auto usual = usualFolder();
  const auto made = makePrivate(usual);
  if (made) return usual;
  const auto standIn = standInFolder();
  if (standIn == usual) return std::unexpected(made.error());
  if (auto own = makePrivate(standIn); !own) {
    return fail(ErrorCode::Io, made.error().message + "; " + own.error().message);
  }
  logOnce(made.error().message + "; the user's programs meet in " + standIn.string() + " instead");
  return standIn;
}

}  // namespace kit::SharedFolder

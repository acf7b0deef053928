#include "kit/SharedFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/Files.h"
#include "kit/Paths.h"

namespace kit::SharedFolder {

namespace {
std::filesystem::path chooseFolder() {
  if (auto home = Paths::home(); !home.empty()) return home / "Shared";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::filesystem::path(runtime) / "lumora";
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / ("lumora-shared-" + std::to_string(::getuid()));
}
}  // namespace

Result<std::filesystem::path> path() {
  const auto folder = chooseFolder();
  if (auto made = files::createDirectories(folder); !made) return std::unexpected(made.error());
  struct stat st {};
  // lstat: a link planted in the folder's place by someone else must not redirect the boards.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail(ErrorCode::Io, "shared folder is not a folder: " + folder.string());
  }
  if (st.st_uid != ::getuid()) return fail(ErrorCode::Io, "shared folder belongs to another user: " + folder.string());
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return fail(ErrorCode::Io, "cannot make the shared folder private: " + folder.string());
  }
  return folder;
}

}  // namespace kit::SharedFolder

#include "kit/HomeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/Paths.h"

namespace kit {

Result<std::unique_ptr<HomeLock>> HomeLock::tryTake() {
  const std::string path = (Paths::preferences() / "app.lock").string();
  // Close-on-exec: programs the app starts (partner apps, the desktop's opener) must not keep the
  // home locked after the app has ended.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(ErrorCode::Io, "cannot open " + path + ": " + std::strerror(errno));
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return fail(ErrorCode::Other, "another copy of the app runs for this home");
    return fail(ErrorCode::Io, "cannot lock " + path + ": " + std::strerror(error));
  }
  return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

HomeLock::~HomeLock() { ::close(fd_); }

}  // namespace kit

#include "kit/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kit {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Result<FileDescriptor> FileDescriptor::lock(const std::filesystem::path& path, int operation) {
  FileDescriptor held(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!held.valid()) return fail(ErrorCode::Io, "cannot open the lock " + path.string() + ": " + std::strerror(errno));
  while (::flock(held.get(), operation) != 0) {
    if (errno == EWOULDBLOCK) return fail(ErrorCode::Other, path.string() + " is locked by another holder");
    if (errno != EINTR) return fail(ErrorCode::Io, "cannot lock " + path.string() + ": " + std::strerror(errno));
  }
  return held;
}

}  // namespace kit

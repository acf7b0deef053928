/*
 * Gives each descriptor one holder and builds a timed file lock on that. A move empties its source
 * through release() before reset() closes the target's old descriptor. lock() wraps the opened
 * file at once, so its failure returns close it, while success hands the holder, lock included, to
 * the caller.
 */
#include "kit/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "kit/TimeoutClock.h"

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
  // Handed the number it already holds, it must not close it, or fd_ would name a closed
  // descriptor.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

namespace {

// flock() has no timed form: the wait tries again without blocking, at growing intervals (a lock
// held only for a write is taken within milliseconds), until the deadline.
constexpr std::chrono::milliseconds kLockFirstRetry{1};
constexpr std::chrono::milliseconds kLockLongestRetry{25};

std::string describeWait(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

}  // namespace

Result<FileDescriptor> FileDescriptor::lock(const std::filesystem::path& path, int operation,
                                            std::chrono::milliseconds wait) {
  FileDescriptor held(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!held.valid()) return fail(ErrorCode::Io, "cannot open the lock " + path.string() + ": " + std::strerror(errno));
  const auto deadline = timeoutNow() + wait;
  auto retry = kLockFirstRetry;
  while (::flock(held.get(), operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(ErrorCode::Io, "cannot lock " + path.string() + ": " + std::strerror(errno));
    // Looked at only after a failed try, so a zero wait still gets one attempt.
    if (timeoutNow() >= deadline) {
      return fail(ErrorCode::Timeout,
                  path.string() + " is held by another program (waited " + describeWait(wait) + " for it)");
    }
    std::this_thread::sleep_for(retry);
    // The sleeps run 1, 2, 4, 8, 16, then 25 ms, as 32 is capped.
    retry = std::min(retry * 2, kLockLongestRetry);
  }
  return held;
}

}  // namespace kit

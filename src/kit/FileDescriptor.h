#pragma once
// One open file descriptor, closed once when its holder goes: the kit's files, locks and sockets
// hold their descriptors in it, so that no early return can leak one. Moving hands the descriptor
// on; a holder with none (-1) closes nothing.

#include <chrono>
#include <filesystem>

#include "kit/Result.h"

namespace kit {

// How long a change to a file shared with other programs (a board, the scheme registry) waits for
// their lock: long enough for any sound holder to finish its write, short enough that a launch or
// a command is not held up noticeably by one that never lets go.
inline constexpr std::chrono::milliseconds kLockWait{2000};
// How long a read of such a file waits, as it may run on the main thread. Past it the file is read
// as it stands: every write replaces it whole by rename, so a reader never sees half a change.
inline constexpr std::chrono::milliseconds kReadLockWait{100};

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  void reset(int fd = -1);

  // flock() on `path` (created 0600 when missing; a symbolic link is refused), taken for as long as
  // the holder lives: closing lets go of it. `operation` is LOCK_SH or LOCK_EX. A lock another
  // program holds is waited for `wait` at most (measured on the time-out clock, kit/TimeoutClock.h;
  // zero: one try), then ErrorCode::Timeout: no program can hold this one up for ever by keeping
  // the lock. The lock lives on a file of its own because the files it guards are replaced by
  // rename on every write. An error says which file could not be opened or locked, and why.
  static Result<FileDescriptor> lock(const std::filesystem::path& path, int operation, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

}  // namespace kit

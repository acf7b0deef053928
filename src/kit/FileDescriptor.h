#pragma once
// One open file descriptor, closed once when its holder goes: the kit's files, locks and sockets
// hold their descriptors in it, so that no early return can leak one. Moving hands the descriptor
// on; a holder with none (-1) closes nothing.

#include <filesystem>

#include "kit/Result.h"

namespace kit {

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
  // the holder lives: closing lets go of it. `operation` is LOCK_SH or LOCK_EX; the call waits for
  // the lock, unless LOCK_NB is added: then a lock another holds is ErrorCode::Other at once. The lock lives on a file of its own because the files it guards are replaced by
  // rename on every write. An error says which file could not be opened or locked, and why.
  static Result<FileDescriptor> lock(const std::filesystem::path& path, int operation);

 private:
  int fd_ = -1;
};

}  // namespace kit

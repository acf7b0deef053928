#pragma once
// One running copy of the app per home. Two copies on one home would each write the whole
// user-defaults file from their own stale copy of it and so undo each other's settings; the copy
// that runs holds this lock ("app.lock" in the preferences folder) for its whole life, and a second
// launch hands over to it instead of starting (see main.cpp).
//
// The lock is the kernel's (flock): it goes with its process however that process ends, so a copy
// that crashed or was killed never blocks the next launch, and the file left behind means nothing.

#include <memory>
#include <utility>

#include "kit/FileDescriptor.h"
#include "kit/Result.h"

namespace kit {

class HomeLock {
 public:
  // Takes the lock without waiting. ErrorCode::Other: another running copy holds it; Io: the lock
  // file cannot be opened or locked at all (the caller decides whether to go on without it).
  static Result<std::unique_ptr<HomeLock>> tryTake();

 private:
  explicit HomeLock(FileDescriptor held) : held_(std::move(held)) {}
  FileDescriptor held_;
};

}  // namespace kit

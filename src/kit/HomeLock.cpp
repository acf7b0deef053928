#include "kit/HomeLock.h"

#include <sys/file.h>

#include <chrono>
#include <utility>

#include "kit/Paths.h"

namespace kit {

Result<std::unique_ptr<HomeLock>> HomeLock::tryTake() {
  // The descriptor is close-on-exec: programs the app starts (partner apps, the desktop's opener)
  // must not keep the home locked after the app has ended.
  // One try: a launch that finds the home taken hands over to the copy holding it (main.cpp).
  auto held = FileDescriptor::lock(Paths::preferences() / "app.lock", LOCK_EX, std::chrono::milliseconds(0));
  if (!held) {
    if (held.error().code == ErrorCode::Timeout)
      return fail(ErrorCode::Other, "another copy of the app runs for this home");
    return std::unexpected(held.error());
  }
  return std::unique_ptr<HomeLock>(new HomeLock(std::move(*held)));
}

}  // namespace kit

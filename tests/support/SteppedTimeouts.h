#pragma once
// HTTP time-outs and deadlines, and waits for a lock, measured on a test clock for as long as this
// lives, so a test steps through a slow server's minutes instead of waiting for them.

#include <chrono>
#include <functional>
#include <optional>

#include "kit/Clock.h"
#include "kit/TimeoutClock.h"
#include "support/Spin.h"

namespace testsupport {

class SteppedTimeouts {
 public:
  SteppedTimeouts() { kit::setTimeoutClock(&clock_); }
  ~SteppedTimeouts() { kit::setTimeoutClock(nullptr); }
  SteppedTimeouts(const SteppedTimeouts&) = delete;
  SteppedTimeouts& operator=(const SteppedTimeouts&) = delete;

  kit::TestClock& clock() { return clock_; }

  // Steps the clock by `step` until pred() holds (at most `steps` times) and returns the time
  // stepped; nothing when pred() never held.
  std::optional<std::chrono::milliseconds> stepUntil(const std::function<bool()>& pred,
                                                     std::chrono::milliseconds step = std::chrono::seconds(2),
                                                     int steps = 40) {
    const auto start = clock_.now();
    if (!stepClockUntil(clock_, step, pred, steps)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start);
  }

 private:
  kit::TestClock clock_;
};

}  // namespace testsupport

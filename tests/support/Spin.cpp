#include "support/Spin.h"

#include "kit/Clock.h"
#include "kit/EventLoop.h"

namespace testsupport {

bool spinUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  kit::ensureEventLoop();
  return kit::waitUntil(pred, timeout);
}

void spinFor(std::chrono::milliseconds duration) {
  kit::ensureEventLoop();
  kit::processEvents(duration);
}

bool stepClockUntil(kit::TestClock& clock, std::chrono::milliseconds step, const std::function<bool()>& pred,
                    int steps) {
  for (int i = 0; i < steps; ++i) {
    clock.advance(step);
    if (spinUntil(pred, std::chrono::milliseconds(200))) return true;
  }
  // Past the last step only the machine's own time is left: the standard bound.
  return spinUntil(pred);
}

}  // namespace testsupport

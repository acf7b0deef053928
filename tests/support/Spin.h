#pragma once
// Waiting in tests: every asynchronous wait has a time limit, so a bug fails a test instead of
// hanging it.

#include <chrono>
#include <functional>

#include "kit/EventLoop.h"

namespace kit {
class TestClock;
}

namespace testsupport {

// Runs the event loop until pred() holds (true) or the timeout passes (false): kit::waitUntil, with
// the event loop made first. The default limit (kit::kWaitBound) is far above what any wait takes,
// even with four copies of the suite running on a loaded machine: a wait that holds returns at
// once, and only a fault pays the whole limit.
[[nodiscard]] bool spinUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kit::kWaitBound);
// Runs the event loop for the given time: only for checking that something does NOT happen, in a
// window long enough for it to show if it did (each call says what). Never for letting work run
// before the next step: wait with spinUntil for the state that step needs, or, for calls already
// queued on the main thread, kit::processEvents().
void spinFor(std::chrono::milliseconds duration);
// Steps a test clock by `step` and runs the event loop until pred() holds, at most `steps` times.
// A worker that is about to nap on the clock may not be asleep yet when the clock moves (its
// deadline then lies past that step), so one step is never enough: step until the effect shows.
[[nodiscard]] bool stepClockUntil(kit::TestClock& clock, std::chrono::milliseconds step,
                                  const std::function<bool()>& pred, int steps = 40);

}  // namespace testsupport

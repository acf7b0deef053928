#pragma once
// A chooser, sheet or popover just shown takes no press for the desktop's double-click interval
// (kit/ui/PressHold.h). A test that chooses in one it has just opened lets that interval pass first,
// as a user's single click leaves it behind. Header only: for programs that link the kit's views.

#include <chrono>

#include "kit/Clock.h"
#include "kit/ui/PressHold.h"
#include "support/Spin.h"

namespace testsupport {

// Steps `clock` just past the double-click interval.
inline void stepPastDoubleClick(kit::TestClock& clock) {
  clock.advance(kit::doubleClickInterval() + std::chrono::milliseconds(1));
}

// Past the double-click interval of every chooser shown: the kit's test clock stepped past it when
// one is installed, else the loop run until none holds presses any more (within the interval).
[[nodiscard]] inline bool pastDoubleClick() {
  if (auto* clock = dynamic_cast<kit::TestClock*>(&kit::Clock::current())) {
    stepPastDoubleClick(*clock);
    return !kit::anyPressesHeld();
  }
  return spinUntil([] { return !kit::anyPressesHeld(); });
}

}  // namespace testsupport

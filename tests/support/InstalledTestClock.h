#pragma once
// A test clock that is the kit's clock for as long as it lives. Installed by hand, a clock in a test
// body outlives its installation only until a failed ASSERT leaves the test early; later code (the
// fixture's tear-down, the next test) would then read a clock that is gone.

#include <chrono>

#include "kit/Clock.h"

namespace testsupport {

class InstalledTestClock : public kit::TestClock {
 public:
  explicit InstalledTestClock(kit::Clock::TimePoint start = std::chrono::system_clock::now()) : TestClock(start) {
    kit::Clock::install(this);
  }
  ~InstalledTestClock() override { kit::Clock::install(nullptr); }
  InstalledTestClock(const InstalledTestClock&) = delete;
  InstalledTestClock& operator=(const InstalledTestClock&) = delete;
};

}  // namespace testsupport

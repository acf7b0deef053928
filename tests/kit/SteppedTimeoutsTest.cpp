// testsupport::SteppedTimeouts::stepUntil: the next step waits for two looks at the stepped time
// off the main thread, and counts them whenever they came, also before the step returned.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/Clock.h"
#include "kit/TimeoutClock.h"
#include "support/SteppedTimeouts.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;

class SteppedTimeoutsTest : public testsupport::KitTest {};

// A step wakes the network thread at once, which may look twice and go back to sleep before the
// stepping thread runs again: here a worker does so inside the step itself, woken by it (the
// clock is also the kit's, whose listeners a step on this thread calls before it returns).
TEST_F(SteppedTimeoutsTest, LooksMadeBeforeTheStepReturnedCount) {
  testsupport::SteppedTimeouts timeouts;
  kit::Clock::install(&timeouts.clock());
  const auto start = kit::timeoutNow();
  std::atomic<bool> sawTenSeconds{false};
  const int listener = kit::addClockSetListener([&](kit::ClockChange) {
    std::thread([&] {
      for (int look = 0; look < 2; ++look)
        if (kit::timeoutNow() - start >= 10s) sawTenSeconds = true;
    }).join();
  });
  const auto stepped = timeouts.stepUntil([&] { return sawTenSeconds.load(); }, 5s, 4);
  kit::removeClockSetListener(listener);
  kit::Clock::install(nullptr);
  ASSERT_TRUE(stepped) << "the looks at the first step were not counted";
  EXPECT_EQ(*stepped, 10s);
}

}  // namespace

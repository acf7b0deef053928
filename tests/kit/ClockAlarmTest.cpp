// kit::ClockAlarm: on the system clock it sleeps on the real-time clock and rings at its time; on a
// test clock a set rings it (the time of day jumped), a step rings it once it reaches its time, and
// a time already past rings on the next turn of the loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "kit/ClockAlarm.h"
#include "kit/Timer.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using Ring = kit::ClockAlarm::Ring;

class ClockAlarmTest : public testsupport::KitTest {};

TEST_F(ClockAlarmTest, RingsAtItsTimeOnTheSystemClockWithNoTimerMeanwhile) {
  const std::size_t timersBefore = kit::runningTimers().size();
  kit::ClockAlarm alarm;
  std::optional<Ring> rang;
  kit::Clock::TimePoint rangAt;
  const auto when = kit::now() + milliseconds(300);
  alarm.set(when, [&](Ring why) {
    rang = why;
    rangAt = kit::now();
  });
  EXPECT_EQ(kit::runningTimers().size(), timersBefore) << "the real-time clock's timer wakes it, no polling";
  ASSERT_TRUE(testsupport::spinUntil([&] { return rang.has_value(); }));
  EXPECT_EQ(*rang, Ring::Reached);
  EXPECT_GE(rangAt, when);
  EXPECT_FALSE(alarm.isSet());
}

TEST_F(ClockAlarmTest, OnATestClockASetRingsAStepRingsAtItsTimeAndAPastTimeAtOnce) {
  kit::ClockAlarm alarm;
  std::optional<Ring> rang;
  const auto ringHere = [&](Ring why) { rang = why; };
  alarm.set(kit::now() + minutes(60), ringHere);
  testsupport::InstalledTestClock clock;
  ASSERT_TRUE(rang.has_value()) << "a clock installed: the time of day jumped";
  EXPECT_EQ(*rang, Ring::TimeChanged);

  rang.reset();
  alarm.set(clock.now() + minutes(1), ringHere);
  clock.set(clock.now() + milliseconds(500));
  ASSERT_TRUE(rang.has_value());
  EXPECT_EQ(*rang, Ring::TimeChanged);

  rang.reset();
  alarm.set(clock.now() + minutes(1), ringHere);
  clock.advance(minutes(1) - milliseconds(1));
  kit::processEvents();
  EXPECT_FALSE(rang.has_value()) << "a step short of its time";
  clock.advance(milliseconds(1));
  ASSERT_TRUE(rang.has_value());
  EXPECT_EQ(*rang, Ring::Reached);

  rang.reset();
  alarm.set(clock.now() - minutes(1), ringHere);
  EXPECT_FALSE(rang.has_value()) << "never inside set()";
  ASSERT_TRUE(testsupport::spinUntil([&] { return rang.has_value(); }));
  EXPECT_EQ(*rang, Ring::Reached);
}

// An alarm that lives to the process's end (a window torn down during exit) still lets its
// listener go after the static objects are destroyed, and the process ends cleanly.
TEST_F(ClockAlarmTest, AnAlarmLetGoDuringExitEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::unique_ptr<kit::ClockAlarm> keptToTheEnd;
        keptToTheEnd = std::make_unique<kit::ClockAlarm>();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

/*
 * Checks the date and time text helpers against a clock held at noon on 2024-03-15, so that
 * answers relative to now never vary. The fixture installs its own clock before each test and
 * removes it afterwards.
 */
#include "model/DateStr.h"

#include "kit/Clock.h"

#include <gtest/gtest.h>

namespace {

// 2024-03-15 12:00:00 in service time (a Friday).
constexpr double kNow = 1710475200;

class DateStrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setSecondsSince1970(kNow);
    kit::Clock::install(&clock_);
  }
  // The installed clock is a member of this fixture, so it must be uninstalled before the fixture
  // is destroyed.
  void TearDown() override { kit::Clock::install(nullptr); }

  kit::TestClock clock_;
};

TEST_F(DateStrTest, serviceTimesReadInShanghai) {
  // Shanghai is eight hours ahead of UTC, so noon there is 04:00 UTC.
  EXPECT_EQ(DateStr::getTimeStamp("2024-03-15 12:00:00"), "1710475200");
  EXPECT_EQ(DateStr::getTimeStamp("not a time"), "0");
  EXPECT_EQ(DateStr::serviceTimeNow(), "2024-03-15 12:00:00");
}

TEST_F(DateStrTest, timeSinceNowBuckets) {
  struct Case {
    const char* serviceTime;
    const char* expected;
  };
  // Units are rounded down, so 90 s reads as 1 minute. Exactly 60 s still counts as seconds, and
  // zero or negative ages are raised to 1 second.
  const Case cases[] = {
      {"2024-03-15 12:00:00", "1秒前"},                                           // now
      {"2024-03-15 12:00:30", "1秒前"},                                           // in the future
      {"2024-03-15 11:59:00", "60秒前"},                                          // exactly 60 s
      {"2024-03-15 11:58:30", "1分前"},                                           // 90 s
      {"2024-03-15 10:00:00", "2小时前"}, {"2024-03-14 06:00:00", "昨天"},        // 30 hours
      {"2024-03-13 06:00:00", "前天"},    {"2024-03-01 08:00:00", "2024-03-01"},  // older: the date part
  };
  for (const Case& c : cases) EXPECT_EQ(DateStr::getTimeSinceNow(c.serviceTime), c.expected) << c.serviceTime;
}

TEST_F(DateStrTest, timeInBlogByYearMonthAndDay) {
  // Only a time from today drops its date. An earlier year is shown like an earlier month, without
  // the year.
  EXPECT_EQ(DateStr::getTimeInBlog("2023-12-01 08:30:00"), "12-01 08:30");
  EXPECT_EQ(DateStr::getTimeInBlog("2024-03-15 09:10:00"), "09:10");
  EXPECT_EQ(DateStr::getTimeInBlog("2024-02-20 09:10:00"), "02-20 09:10");
  EXPECT_EQ(DateStr::getTimeInBlog("2024"), "");
}

TEST_F(DateStrTest, calendarHelpers) {
  EXPECT_EQ(DateStr::getDateStr(2024, 3, 5), "2024-03-05");
  EXPECT_EQ(DateStr::getMonthAndDayStr("2024-03-05"), "3月5日");
  EXPECT_EQ(DateStr::getMonthAndDayStr("2024-12-25"), "12月25日");
  EXPECT_EQ(DateStr::getMonthAndDayStr("garbage"), "");
  // Days count from Sunday as 1, which makes Friday 6. An impossible date gives 0, which has no
  // name.
  EXPECT_EQ(DateStr::weekday("2024-03-15"), 6);
  EXPECT_EQ(DateStr::englishWeekday(6), "FRI");
  EXPECT_EQ(DateStr::chineseWeekday(1), "周日");
  EXPECT_EQ(DateStr::weekday("2024-13-45"), 0);
  EXPECT_EQ(DateStr::englishWeekday(0), "");
  EXPECT_EQ(DateStr::chineseWeekday(8), "");
  EXPECT_TRUE(DateStr::isToday("2024-03-15"));
  EXPECT_FALSE(DateStr::isToday("2024-03-14"));
  EXPECT_TRUE(DateStr::isFuture("2024-03-16"));
  EXPECT_FALSE(DateStr::isFuture("2024-03-15"));
}

}  // namespace

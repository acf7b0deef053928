// The status bar's clock in a real window: while the app is idle it turns as the kit clock's minute
// turns, asking for one frame of the status bar and changing nothing else on the display; within a
// minute it asks for none and runs no timer. Time runs on a test clock; stepped, it wakes the clock
// only at the turn of the minute.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Label.h"
#include "kit/qt/ui/StatusBarClock.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/UiFixture.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"

namespace uitest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Today at hh:mm:ss, local time (the clock shows local time).
kit::Clock::TimePoint todayAt(int hour, int minute, int second) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class StatusBarClockTest : public UiTest {
 protected:
  // Runs the loop until no redraw has been asked for 300 ms: what showing the window left settles.
  static bool quiet() {
    unsigned lastAsked = kit::ui::redrawRequestCount();
    auto quietSince = std::chrono::steady_clock::now();
    return testsupport::spinUntil([&] {
      if (kit::ui::redrawRequestCount() != lastAsked) {
        lastAsked = kit::ui::redrawRequestCount();
        quietSince = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - quietSince >= milliseconds(300);
    });
  }
  QImage shown(const std::string& name) {
    const std::string path = scratchPath(name);
    if (!kit::Screen::grabShown(path)) return {};
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(StatusBarClockTest, TurnsWithTheMinuteRedrawingOnlyTheStatusBar) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the time";
  testsupport::InstalledTestClock clock(todayAt(7, 24, 10));
  auto label = std::make_shared<kit::Label>(kit::Rect{20, 100, 200, 40});
  label->setText("菜谱");
  window().addSubview(label);
  kit::Application::shared()->setStatusBarHidden(false);
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(kit::ui::screenPaintCount()) > 0; }));
  ASSERT_TRUE(quiet());
  const QImage before = shown("before.png");
  ASSERT_FALSE(before.isNull());

  unsigned asked = kit::ui::redrawRequestCount();
  unsigned painted = kit::ui::screenPaintCount();
  clock.advance(seconds(40));                // 07:24:50: the same minute
  ASSERT_TRUE(testsupport::timersTurned());  // what the step set going has had its turn: nothing to draw
  EXPECT_EQ(kit::ui::redrawRequestCount() - asked, 0u);
  EXPECT_EQ(kit::ui::screenPaintCount() - painted, 0u);

  clock.advance(seconds(55));  // 07:25:45
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(kit::ui::screenPaintCount()) != painted; }))
      << "the minute turned and the status bar stayed at 07:24";
  EXPECT_EQ(kit::ui::redrawRequestCount() - asked, 1u) << "one frame, for the clock";
  const QImage after = shown("after.png");
  ASSERT_EQ(after.size(), before.size());
  // Rows of the display that changed: all of them in the status bar.
  const double pixelsPerPoint = before.height() / kit::Screen::bounds().height();
  const int statusBarRows = static_cast<int>(kit::Application::shared()->statusBarFrame().height() * pixelsPerPoint);
  int changedInBar = 0, changedBelow = 0;
  for (int y = 0; y < before.height(); ++y) {
    const bool changed = std::memcmp(before.constScanLine(y), after.constScanLine(y), before.bytesPerLine()) != 0;
    if (changed) ++(y < statusBarRows ? changedInBar : changedBelow);
  }
  EXPECT_GT(changedInBar, 0) << "the clock shows the new minute";
  EXPECT_EQ(changedBelow, 0) << "nothing else changed";
}

// Between the minute's turns the clock sleeps: no timer wakes the app to look at the time. A clock
// set back (the system's clock stepped) shows at once.
TEST_F(StatusBarClockTest, SleepsUntilTheMinuteTurnsOrTheClockIsSet) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the time";
  testsupport::InstalledTestClock clock(todayAt(7, 24, 10));
  kit::Application::shared()->setStatusBarHidden(false);
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(kit::ui::screenPaintCount()) > 0; }));
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(kit::runningTimers().empty()) << kit::runningTimers().size() << " timers wake a still window";

  const unsigned painted = kit::ui::screenPaintCount();
  clock.set(todayAt(6, 59, 30));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(kit::ui::screenPaintCount()) != painted; }))
      << "the clock was set back and the status bar stayed at 07:24";
  ASSERT_TRUE(quiet());
  EXPECT_TRUE(kit::runningTimers().empty());
}

// The clock wakes at the turn of the minute, on its own arithmetic: a test clock run on rings its
// alarm only at the step that reaches the alarm's time, so a wrong time to the next minute shows.
TEST_F(StatusBarClockTest, WakesOnceAtTheTurnOfTheMinuteAndNotBefore) {
  testsupport::InstalledTestClock clock(todayAt(12, 0, 59) + milliseconds(500));
  kit::ui::StatusBarClock statusBarClock;
  struct Step {
    milliseconds by;
    unsigned looks;  // after the step
  };
  const Step steps[] = {
      {milliseconds(400), 0},    // 12:00:59.9
      {milliseconds(100), 1},    // 12:01:00.0: the minute turned
      {milliseconds(59999), 1},  // 12:01:59.999
      {milliseconds(1), 2},      // 12:02:00.0
  };
  for (const Step& step : steps) {
    clock.advance(step.by);
    ASSERT_TRUE(testsupport::timersTurned());  // an alarm due at once has rung by now
    EXPECT_EQ(statusBarClock.looks(), step.looks) << "at " << step.by.count() << " ms more";
  }
}

// A view that counts how often it is drawn.
class CountedView : public kit::View {
 public:
  using kit::View::View;
  void draw(kit::Painter& painter, const kit::Rect& dirty) override {
    ++draws;
    kit::View::draw(painter, dirty);
  }
  int draws = 0;
};

// A turn of the minute draws the status bar alone: the views below it, even inside a view that
// spans the screen, are not drawn again (their pixels could not change, but drawing them was the
// frame's whole cost). A redraw of their own area still draws them.
TEST_F(StatusBarClockTest, ATurnDrawsNoViewOutsideTheStatusBar) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the time";
  testsupport::InstalledTestClock clock(todayAt(7, 24, 10));
  const kit::Rect screen = kit::Screen::bounds();
  auto page = std::make_shared<CountedView>(kit::Rect{0, 0, screen.width(), screen.height()});
  auto below = std::make_shared<CountedView>(kit::Rect{20, 200, 100, 40});
  page->addSubview(below);
  window().addSubview(page);
  kit::Application::shared()->setStatusBarHidden(false);
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(below->draws) > 0; }));
  ASSERT_TRUE(quiet());

  const int pageDraws = page->draws, belowDraws = below->draws;
  const unsigned painted = kit::ui::screenPaintCount();
  clock.advance(seconds(60));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(kit::ui::screenPaintCount()) != painted; }));
  EXPECT_EQ(below->draws, belowDraws) << "a view below the status bar was drawn for the clock";
  EXPECT_EQ(page->draws, pageDraws + 1) << "the view under the status bar is drawn there";

  kit::ui::requestRedraw(kit::Rect{20, 200, 100, 40});
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(below->draws) == belowDraws + 1; }))
      << "a redraw of its own area drew it " << below->draws - belowDraws << " times";
}

}  // namespace
}  // namespace uitest

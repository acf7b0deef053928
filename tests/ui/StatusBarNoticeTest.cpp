// The status-bar notice on a stepped animation clock: the strip opens from width 0 over 0.1 s and
// only then shows its text; hiding fades it out over 0.5 s; a newer show or hide always wins over an
// older one.

#include <gtest/gtest.h>

#include "kit/ui/AnimationClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "support/Spin.h"
#include "ui/CustomStatusBar.h"

namespace {

using std::chrono::milliseconds;
using testsupport::seen;
using testsupport::spinUntil;

class StatusBarNoticeTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    kit::View::setAnimationsInstant(false);
    kit::setAnimationClock(&clock_);
  }
  void TearDown() override {
    CustomStatusBar& bar = CustomStatusBar::sharedInstance();
    bar.removeAllAnimations();
    bar.setHidden(true);
    kit::setAnimationClock(nullptr);
    kit::View::setAnimationsInstant(true);
    uitest::UiTest::TearDown();
  }
  static std::string text() { return CustomStatusBar::sharedInstance().statusMsgLabel().text(); }

  // Moves animation time on, then waits for the animator's frame timer to have looked at it: for the
  // checks that something has not happened yet. What must happen is waited for.
  void step(milliseconds by) {
    clock_.advance(by);
    ASSERT_TRUE(testsupport::timersTurned());
  }

  kit::TestClock clock_;
};

constexpr milliseconds kWait{5000};

TEST_F(StatusBarNoticeTest, OneWindowOverTheStatusBar) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  EXPECT_EQ(&bar, &CustomStatusBar::sharedInstance());
  EXPECT_EQ(bar.frame(), kit::Application::shared()->statusBarFrame());
  EXPECT_GT(bar.windowLevel(), kit::WindowLevel::StatusBar);
  EXPECT_EQ(bar.statusMsgLabel().frame(), (kit::Rect{10, 0, bar.frame().width() - 20, 20}));
  EXPECT_EQ(bar.statusMsgLabel().textColor(), kit::Color::white());
}

TEST_F(StatusBarNoticeTest, TextComesOnlyOnceTheStripIsOpen) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  const double width = bar.frame().width();
  for (const char* message : {"正在发送…", "发送成功"}) {  // the second starts over
    SCOPED_TRACE(message);
    bar.showStatusMessage(message);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(bar.frame().width(), width);  // the model is open at once; the picture catches up
    step(milliseconds(98));
    EXPECT_EQ(text(), "") << "before the strip is open";
    clock_.advance(milliseconds(3));
    ASSERT_TRUE(spinUntil([] { return !text().empty(); }, kWait));
    EXPECT_EQ(text(), message);
  }
}

TEST_F(StatusBarNoticeTest, ShowOvertakingAnOpeningKeepsOnlyTheNewText) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  bar.showStatusMessage("第一条");
  clock_.advance(milliseconds(30));
  bar.showStatusMessage("第二条");
  clock_.advance(milliseconds(101));
  ASSERT_TRUE(spinUntil([] { return !text().empty(); }, kWait));
  EXPECT_EQ(text(), "第二条");
  step(milliseconds(200));
  EXPECT_EQ(text(), "第二条");
}

TEST_F(StatusBarNoticeTest, HideFadesOutAndLeavesItClean) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  bar.showStatusMessage("发送成功");
  clock_.advance(milliseconds(101));
  ASSERT_TRUE(spinUntil([] { return seen(text()) == "发送成功"; }, kWait));
  bar.hide();
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(text(), "发送成功");
  step(milliseconds(498));
  EXPECT_FALSE(bar.isHidden()) << "before the fade ended";
  EXPECT_EQ(text(), "发送成功");
  clock_.advance(milliseconds(3));
  ASSERT_TRUE(spinUntil([&] { return bar.isHidden(); }, kWait));
  EXPECT_EQ(text(), "");

  // A message shown while the notice fades out stays, past the time the fade would have ended.
  bar.showStatusMessage("第一条");
  clock_.advance(milliseconds(101));
  ASSERT_TRUE(spinUntil([] { return seen(text()) == "第一条"; }, kWait));
  bar.hide();
  clock_.advance(milliseconds(100));
  bar.showStatusMessage("第二条");
  clock_.advance(milliseconds(800));
  ASSERT_TRUE(spinUntil([] { return seen(text()) == "第二条"; }, kWait));
  step(milliseconds(100));
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.alpha(), 1.0);
  EXPECT_EQ(text(), "第二条");
}

}  // namespace

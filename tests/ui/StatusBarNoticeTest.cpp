// The status-bar notice in real time: the strip opens from width 0 over 0.1 s and only then shows
// its text; hiding fades it out over 0.5 s; a newer show or hide always wins over an older one.

#include <gtest/gtest.h>

#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "support/Spin.h"
#include "ui/CustomStatusBar.h"

namespace {

using std::chrono::milliseconds;
using testsupport::spinFor;
using testsupport::spinUntil;

class StatusBarNoticeTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    kit::View::setAnimationsInstant(false);
  }
  void TearDown() override {
    CustomStatusBar& bar = CustomStatusBar::sharedInstance();
    bar.removeAllAnimations();
    bar.setHidden(true);
    kit::View::setAnimationsInstant(true);
    uitest::UiTest::TearDown();
  }
  static std::string text() { return CustomStatusBar::sharedInstance().statusMsgLabel().text(); }
};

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
    const auto shown = std::chrono::steady_clock::now();
    bar.showStatusMessage(message);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(bar.frame().width(), width);  // the model is open at once; the picture catches up
    ASSERT_TRUE(spinUntil([] { return !text().empty(); }, milliseconds(1000)));
    EXPECT_EQ(text(), message);
    EXPECT_GE(std::chrono::steady_clock::now() - shown, milliseconds(90));
  }
}

TEST_F(StatusBarNoticeTest, ShowOvertakingAnOpeningKeepsOnlyTheNewText) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  bar.showStatusMessage("第一条");
  spinFor(milliseconds(30));
  bar.showStatusMessage("第二条");
  ASSERT_TRUE(spinUntil([] { return !text().empty(); }, milliseconds(1000)));
  EXPECT_EQ(text(), "第二条");
}

TEST_F(StatusBarNoticeTest, HideFadesOutAndLeavesItClean) {
  CustomStatusBar& bar = CustomStatusBar::sharedInstance();
  bar.showStatusMessage("发送成功");
  ASSERT_TRUE(spinUntil([] { return text() == "发送成功"; }, milliseconds(1000)));
  const auto hidden = std::chrono::steady_clock::now();
  bar.hide();
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(text(), "发送成功");
  ASSERT_TRUE(spinUntil([&] { return bar.isHidden(); }, milliseconds(1500)));
  EXPECT_GE(std::chrono::steady_clock::now() - hidden, milliseconds(450));
  EXPECT_EQ(text(), "");

  // A message shown while the notice fades out stays.
  bar.showStatusMessage("第一条");
  ASSERT_TRUE(spinUntil([] { return text() == "第一条"; }, milliseconds(1000)));
  bar.hide();
  spinFor(milliseconds(100));
  bar.showStatusMessage("第二条");
  spinFor(milliseconds(800));
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.alpha(), 1.0);
  EXPECT_EQ(text(), "第二条");
}

}  // namespace

// The first-run guide: pages, the end button's place per screen, and that it ends the guide only
// from the last page, once.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/EventLoop.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "support/Spin.h"
#include "ui/GuideViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

class GuideTest : public AppTest {
 protected:
  GuideViewController& guide() {
    auto* g = rootAs<GuideViewController>(*delegate);
    if (!g) throw std::runtime_error("the guide is not shown");
    return *g;
  }
  // The end button lies on the last page: from the first page no finger reaches it, and its action,
  // run all the same, does nothing before every page was seen (a tap on it is tested below).
  void pressEndButtonOffScreen() {
    ASSERT_NE(guide().endButton(), nullptr);
    EXPECT_FALSE(kit::simulate::tap(*guide().endButton()));
    guide().endButton()->sendActions(kit::ControlEvent::TouchUpInside);
    kit::processEvents();
  }
  // Pages with the finger, as a person does, and waits for the page to settle.
  void swipe(double dx) {
    ASSERT_TRUE(kit::simulate::dragView(guide().scrollView(), dx, 0, 10, 0.1));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return !guide().scrollView().isDecelerating() && !guide().scrollView().isDragging(); }));
  }
};

TEST_F(GuideTest, BothPagesAreMadeAtOnceAndOnlyTheLastCarriesTheEndButton) {
  launch();
  const auto& pages = guide().controllers();
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_TRUE(pages[0] && pages[1]);
  EXPECT_EQ(pages[1]->view().frame(), (kit::Rect{320, 0, 320, 480}));
  EXPECT_EQ(kit::imageName(pages[1]->contentImageView().image()), "guide2.jpg");
  ASSERT_NE(guide().endButton(), nullptr);
  EXPECT_EQ(guide().endButton()->superview(), &pages[1]->view());
  EXPECT_EQ(guide().endButton()->frame(), (kit::Rect{62, 400, 195, 40}));
  EXPECT_EQ(kit::imageName(guide().endButton()->imageForState(kit::ControlState::Normal)), "guidebtn.png");
  EXPECT_EQ(guide().scrollView().contentSize(), (kit::Size{640, 480}));
  EXPECT_TRUE(guide().pageControl().isHidden());
  EXPECT_EQ(guide().pageControl().superview(), nullptr);
}

TEST_F(GuideTest, TheEndButtonWorksOnlyOnTheLastPageAfterScrollingThere) {
  launch();
  pressEndButtonOffScreen();  // before any scrolling
  ASSERT_NE(rootAs<GuideViewController>(*delegate), nullptr);

  swipe(-200);
  EXPECT_EQ(guide().pageControl().currentPage(), 1);
  EXPECT_TRUE(guide().allPageViewed());
  swipe(200);  // back to the first page: the button is off screen and does nothing
  EXPECT_EQ(guide().pageControl().currentPage(), 0);
  pressEndButtonOffScreen();
  ASSERT_NE(rootAs<GuideViewController>(*delegate), nullptr);
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("showGuideView"));

  swipe(-200);
  ASSERT_TRUE(kit::simulate::tap(*guide().endButton()));
  kit::processEvents();
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  EXPECT_FALSE(application().isStatusBarHidden());
  home().restart();
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("showGuideView"));

  // The next start goes straight to the tabs.
  relaunch();
  EXPECT_NE(rootAs<PTTabBarController>(*delegate), nullptr);
}

TEST_F(GuideTest, TheGuideFollowsTheScreen) {
  struct Case {
    kit::ApplicationOptions options;
    kit::Rect button;
    const char* buttonPicture;
    const char* firstPicture;
  };
  const Case cases[] = {
      {{kit::Idiom::Phone, false}, {62, 400, 195, 40}, "guidebtn.png", "guide1.jpg"},
      {{kit::Idiom::Phone, true}, {62, 466, 195, 40}, "guidebtn.png", "guide1_ip5.jpg"},
      {{kit::Idiom::Tablet, false}, {343, 624, 334, 70}, "guidebtn_ipad.png", "guide1_ipad.jpg"},
  };
  for (const Case& c : cases) {
    application().setOptions(c.options);
    launch();
    SCOPED_TRACE(c.firstPicture);
    EXPECT_EQ(kit::imageName(guide().imageArray()[0]), c.firstPicture);
    ASSERT_NE(guide().endButton(), nullptr);
    EXPECT_EQ(guide().endButton()->frame(), c.button);
    EXPECT_EQ(kit::imageName(guide().endButton()->imageForState(kit::ControlState::Normal)), c.buttonPicture);
    EXPECT_EQ(guide().scrollView().frame().size, kit::Screen::bounds().size);
    endDelegate();
  }
}

}  // namespace
}  // namespace apptest

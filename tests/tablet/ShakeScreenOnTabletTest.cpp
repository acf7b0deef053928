// The phone's shake screen as the tablet shows it (the home's "摇一摇"), in the tablet shell: its
// navigation bar, with the way back, and the tab bar stay in sight, also when a recipe of its list
// was opened and closed.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ShakeViewController.h"
#include "support/Spin.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/shell/LeveyTabBar.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/MyBarButtonItem.h"

namespace tablettest {
namespace {

using testsupport::spinUntil;

class ShakeScreenOnTabletTest : public TabletTest {
 protected:
  void TearDown() override {
    window().setRootViewController(nullptr);
    shell_.reset();
    TabletTest::TearDown();
  }
  kit::NavigationController& homeStack() {
    return dynamic_cast<kit::NavigationController&>(*shell_->viewControllers().at(0));
  }
  // The left button of the screen on top of the home's stack ("摇一摇" on the home, "返回" above it).
  kit::Button* leftBarButton() {
    kit::simulate::layoutAll();
    auto* item = dynamic_cast<MyBarButtonItem*>(homeStack().topViewController()->navigationItem().leftBarButtonItem());
    return item ? item->button() : nullptr;
  }
  // What the user sees of the bars: the navigation bar's way back and a tab to tap.
  ::testing::AssertionResult barsShow() {
    kit::simulate::layoutAll();
    if (homeStack().isNavigationBarHidden()) return ::testing::AssertionFailure() << "no navigation bar";
    kit::Button* back = leftBarButton();
    if (!back || !kit::simulate::canTouch(*back, back->bounds().center()))
      return ::testing::AssertionFailure() << "no way back to tap";
    const kit::View& tab = *shell_->tabBar().buttons().at(1);
    if (!kit::simulate::canTouch(tab, tab.bounds().center())) return ::testing::AssertionFailure() << "no tab bar";
    return ::testing::AssertionSuccess();
  }
  std::shared_ptr<LeveyTabBarController> shell_;
};

TEST_F(ShakeScreenOnTabletTest, TheBarsAndTheWayBackShowWithTheListUpAndAfterARecipe) {
  shell_ = makeTabletRoot([] { return 0.0; });
  window().setRootViewController(shell_);
  kit::Button* shakeButton = leftBarButton();
  ASSERT_NE(shakeButton, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*shakeButton));
  auto* shake = dynamic_cast<ShakeViewController*>(homeStack().topViewController());
  ASSERT_NE(shake, nullptr);
  ASSERT_TRUE(spinUntil([&] {
    return shake->cookbookArray().size() == 7 && shake->coverView() && shake->coverView()->frame().y() == 0;
  }));
  EXPECT_TRUE(barsShow()) << "the list up";

  // A tap on the handle lowers the list and another raises it, the bar staying.
  ASSERT_TRUE(kit::simulate::tap(*shake->arrow()));
  EXPECT_GT(shake->coverView()->frame().y(), 0);
  ASSERT_TRUE(kit::simulate::tap(*shake->arrow()));
  EXPECT_EQ(shake->coverView()->frame().y(), 0);

  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(*shake->cookbookList()->cellForRow({0, 0})));
  ASSERT_NE(dynamic_cast<CookbookDetailViewController*>(homeStack().topViewController()), nullptr);
  kit::Button* detailBack = leftBarButton();
  ASSERT_NE(detailBack, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*detailBack));
  ASSERT_EQ(homeStack().topViewController(), shake);
  EXPECT_TRUE(barsShow()) << "back from the recipe";
  EXPECT_EQ(shake->coverView()->frame().y(), 0) << "the list as it was left";

  ASSERT_TRUE(kit::simulate::tap(*leftBarButton()));
  EXPECT_NE(dynamic_cast<MainViewController_iPad*>(homeStack().topViewController()), nullptr);
}

}  // namespace
}  // namespace tablettest

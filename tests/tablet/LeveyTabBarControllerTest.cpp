// The tablet shell: geometry at start-up, hiding the bar, tab selection and stacks, rotation, the
// bar following tab roots and pushed screens, and the process-wide reference.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/ScreenFactory.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "ui/ScreenSetup.h"
#include "tablet/TabletScreens.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/LeveyTabBarSupport.h"

namespace tablettest {
namespace {

// Drives the tablet shell through direct calls and simulated taps and reads back frames, stack
// sizes and the selected index. Each test begins with showShell, which builds a shell and makes it
// the window's root; stack and pushPlainScreen dereference shell_, so they work only after that.
// Tab contents are reached through the shell's own list of controllers, not through copies kept by
// the fixture. The shell is referred to from both the window and shell_, which matters to the test
// that checks what happens once it has been freed.
class LeveyTabBarControllerTest : public TabletTest {
 protected:
  LeveyTabBarController& showShell() {
    shell_ = makeTabletRoot([] { return 0.0; });
    window().setRootViewController(shell_);
    return *shell_;
  }
  kit::NavigationController& stack(unsigned index) {
    // Both steps fail loudly: at() throws for an index past the last tab, and the reference cast
    // throws if that tab's controller is not a navigation stack.
    return dynamic_cast<kit::NavigationController&>(*shell_->viewControllers().at(index));
  }
  // Pushed without animation, so callers can count the stack right after the call: one root plus
  // this screen makes 2.
  void pushPlainScreen(unsigned tab) { stack(tab).pushViewController(std::make_shared<kit::ViewController>(), false); }
  void TearDown() override {
    // The fixture's reference goes first, so it does not keep the shell alive while the base class
    // tears down.
    shell_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<LeveyTabBarController> shell_;
};

TEST_F(LeveyTabBarControllerTest, StartsLandscapeWithTheBarAlongTheBottomAndTabZeroShown) {
  LeveyTabBarController& shell = showShell();
  EXPECT_EQ(shell.view().frame().size, (kit::Size{1024, 748}));
  // The bar's top is 748 - 60 = 688, exactly where the transition view ends, so the two fill the
  // view without a gap or an overlap.
  EXPECT_EQ(shell.tabBar().frame(), (kit::Rect{0, 688, 1024, 60}));
  EXPECT_EQ(shell.transitionView().frame(), (kit::Rect{0, 0, 1024, 688}));
  const auto& buttons = shell.tabBar().buttons();
  ASSERT_EQ(buttons.size(), 5u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    // Five buttons of 138 take 690 of the 1024 points and the remaining 334 is split into two
    // margins of 167. The last button runs from 167 + 4 * 138 = 719 to 857, which leaves 167 on
    // the right as well.
    EXPECT_EQ(buttons[i]->frame(), (kit::Rect{167 + 138.0 * static_cast<double>(i), 0, 138, 60}));
    EXPECT_EQ(buttons[i]->isSelected(), i == 0);
  }
  EXPECT_EQ(shell.selectedIndex(), 0u);
  EXPECT_EQ(leveyTabBarController(), &shell);
  EXPECT_FALSE(shell.shouldAutorotateToInterfaceOrientation(kit::Orientation::Portrait));
  EXPECT_TRUE(shell.shouldAutorotateToInterfaceOrientation(kit::Orientation::LandscapeRight));
}

TEST_F(LeveyTabBarControllerTest, HidingTwiceMovesTheBarOnceAndShowingBringsItBack) {
  LeveyTabBarController& shell = showShell();
  // Hiding has to work from a fixed position. If each call added the bar's height to where it
  // stands, the second would put it at 688 + 60 + 60 = 808 instead of 748.
  shell.hidesTabBar(true, true);
  shell.hidesTabBar(true, true);
  EXPECT_TRUE(shell.tabBarHidden());
  EXPECT_EQ(shell.tabBar().frame().y(), 748);
  EXPECT_EQ(shell.transitionView().frame().height(), 748);
  EXPECT_EQ(stack(0).view().frame().height(), 748);  // the shown stack grows with it
  shell.hidesTabBar(false, false);
  EXPECT_EQ(shell.tabBar().frame().y(), 688);
  EXPECT_EQ(shell.transitionView().frame().height(), 688);
}

TEST_F(LeveyTabBarControllerTest, TappingTheShownTabPopsItsStackAnotherTabKeepsBoth) {
  LeveyTabBarController& shell = showShell();
  pushPlainScreen(0);
  pushPlainScreen(1);
  // Tab 0 is shown at this point, so this tap only switches tabs, and both stacks keep their
  // pushed screen.
  ASSERT_TRUE(kit::simulate::tap(*shell.tabBar().buttons()[1]));
  EXPECT_EQ(shell.selectedIndex(), 1u);
  EXPECT_EQ(stack(0).viewControllers().size(), 2u);
  EXPECT_EQ(stack(1).viewControllers().size(), 2u);
  // The transition view holds the selected tab's view alone; the one shown before is taken out,
  // not just covered.
  ASSERT_EQ(shell.transitionView().subviews().size(), 1u);
  EXPECT_EQ(shell.transitionView().subviews().front().get(), &stack(1).view());

  // The same button again, now for the tab that is already shown: this is the case that pops to
  // the root, and only in that tab's stack.
  ASSERT_TRUE(kit::simulate::tap(*shell.tabBar().buttons()[1]));
  EXPECT_EQ(stack(1).viewControllers().size(), 1u);
  EXPECT_EQ(stack(0).viewControllers().size(), 2u);
  // Selecting by code goes back to the root as well, as it always has.
  shell.setSelectedIndex(0);
  // Tab 0 was not the shown tab when it was selected, so selecting by code pops even on a switch,
  // where a tap would have kept the pushed screen.
  EXPECT_EQ(stack(0).viewControllers().size(), 1u);
}

TEST_F(LeveyTabBarControllerTest, RotationPostsFirstThenLaysOutOnlyForLandscape) {
  LeveyTabBarController& shell = showShell();
  shell.hidesTabBar(true, false);
  std::vector<std::pair<int, double>> posted;
  // Declared after the vector, so it is destroyed before it, and the vector the callback refers to
  // outlives the guard.
  kit::LifeGuard observer;
  kit::NotificationCenter::defaultCenter().addObserver(
      observer, LeveyTabBarController::kWillRotateNotification, [&](const kit::Notification& note) {
        // Both values are dereferenced without a check, so the notification has to carry the
        // orientation as an int and the duration as a double under exactly these keys.
        posted.emplace_back(*note.info<int>("toInterfaceOrientation"), *note.info<double>("duration"));
      });
  shell.tabBar().setFrame({0, 0, 1024, 60});  // somewhere a relayout would move it from
  shell.willRotateToInterfaceOrientation(kit::Orientation::Portrait, 0.4);
  // The bar stays where the test put it: turning to portrait is announced but moves nothing.
  EXPECT_EQ(shell.tabBar().frame().y(), 0);
  shell.willRotateToInterfaceOrientation(kit::Orientation::LandscapeLeft, 0.3);
  EXPECT_EQ(shell.tabBar().frame(), (kit::Rect{0, 748, 1024, 60}));  // still hidden, just below
  shell.willRotateToInterfaceOrientation(kit::Orientation::LandscapeRight, 0.3);
  // The portrait turn is in the list although it caused no layout. The first numbers are the
  // orientations as ints: 1 for portrait, 3 for landscape left and 4 for landscape right.
  EXPECT_EQ(posted, (std::vector<std::pair<int, double>>{{1, 0.4}, {3, 0.3}, {4, 0.3}}));
}

TEST_F(LeveyTabBarControllerTest, TabRootsShowTheBarAndPushedScreensHideIt) {
  LeveyTabBarController& shell = showShell();
  auto detail = kit::ScreenFactory::make("CookbookDetailViewController");
  // The factory hands back a general screen, so the recipe is passed through the CookItemScreen
  // interface, and that happens before the push brings the screen up.
  auto* setup = dynamic_cast<CookItemScreen*>(detail.get());
  ASSERT_TRUE(setup);
  setup->setupViewWithCookItem(testsupport::sampleRecipe());
  stack(0).pushViewController(detail, false);
  EXPECT_TRUE(shell.tabBarHidden());
  stack(0).popViewController(false);
  EXPECT_FALSE(shell.tabBarHidden());
  ASSERT_TRUE(kit::simulate::tap(*shell.tabBar().buttons()[1]));
  EXPECT_FALSE(shell.tabBarHidden());
}

TEST_F(LeveyTabBarControllerTest, OutOfRangeIndexesChangeNothingAndAFreedShellIsNeverReached) {
  LeveyTabBarController& shell = showShell();
  // Five tabs have indexes 0 to 4, so 5 is the first one past the end. The insertion at 7 lies
  // beyond even the append position, and -1 covers the signed side.
  shell.removeViewControllerAtIndex(5);
  shell.tabBar().removeTabAtIndex(5);
  shell.tabBar().removeTabAtIndex(-1);
  shell.tabBar().insertTabWithImageDic({}, 7);
  EXPECT_EQ(shell.viewControllers().size(), 5u);
  EXPECT_EQ(shell.tabBar().buttons().size(), 5u);
  // A real removal spreads the rest evenly over 1024 points.
  shell.removeViewControllerAtIndex(4);
  ASSERT_EQ(shell.tabBar().buttons().size(), 4u);
  // Four buttons share the width as 1024 / 4 = 256 each, so the last starts at 3 * 256 = 768. The
  // 167-point margins of the five-tab layout are gone.
  EXPECT_EQ(shell.tabBar().buttons()[3]->frame(), (kit::Rect{768, 0, 256, 60}));

  // The window's root is cleared as well as shell_, because a reference left in either place could
  // keep the shell alive and the lookup below would still find it.
  window().setRootViewController(nullptr);
  shell_.reset();
  EXPECT_EQ(leveyTabBarController(), nullptr);
  tabletShellHidesTabBar(true);  // nothing to reach: no effect, no crash
}

}  // namespace
}  // namespace tablettest

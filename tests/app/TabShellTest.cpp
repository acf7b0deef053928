// The phone's tab shell: its own bar of four picture buttons, selection, hiding the bar for pushed
// screens, and rotation asked of the top screen.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "screens/SearchViewController.h"
#include "support/Spin.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

// Each test gets a launch of its own whose root is the tab shell, already laid out, so frames can
// be read at once. The tests reach screens through the shell's selected navigation stack and run
// the layout again after a push or pop, before they measure the bar.
class TabShellTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Written before launch(): with the guide as root, rootAs would give null and the assertion
    // below would end the set-up.
    kit::UserDefaults::standard().set("showGuideView", false);
    launch();
    tabs = rootAs<PTTabBarController>(*delegate);
    ASSERT_NE(tabs, nullptr);
    kit::simulate::layoutAll();
  }
  // Starts from the view's own bounds and converts with no target view, so the result can be
  // compared with the whole screen, wherever the view sits among its parents.
  kit::Rect onScreen(kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); }
  PTTabBarController* tabs = nullptr;
};

// Allows landscape alone, so an answer taken from this screen can't be confused with the portrait
// that the shell gives over home.
class LandscapeScreen : public kit::ViewController {
 public:
  unsigned supportedInterfaceOrientations() override { return kit::OrientationMask::Landscape; }
};

TEST_F(TabShellTest, OwnBarOfFourPictureButtonsInPlaceOfThePlatformBar) {
  // The bar fills the bottom of a 320 by 480 screen: 431 + 49 = 480.
  EXPECT_EQ(onScreen(tabs->newTabBarView()), (kit::Rect{0, 431, 320, 49}));
  // The platform's bar still exists as an object, but it hangs in no view.
  EXPECT_EQ(tabs->tabBar().superview(), nullptr);
  const char* pictures[][2] = {{"tabbar_main.png", "tabbar_main_over.png"},
                               {"tabbar_search.png", "tabbar_search_over.png"},
                               {"tabbar_collect.png", "tabbar_collect_over.png"},
                               {"tabbar_shopping.png", "tabbar_shopping_over.png"}};
  for (int i = 0; i < 4; ++i) {
    kit::Button& b = tabs->tabButton(i);
    // Four buttons of 80 share the width of 320 without gaps; button 2, for example, starts at
    // 160.
    EXPECT_EQ(b.frame(), (kit::Rect{80.0 * i, 0, 80, 49}));
    EXPECT_EQ(b.tag(), i);
    EXPECT_EQ(kit::imageName(b.imageForState(kit::ControlState::Normal)), pictures[i][0]);
    EXPECT_EQ(kit::imageName(b.imageForState(kit::ControlState::Selected)), pictures[i][1]);
    EXPECT_EQ(kit::imageName(b.imageForState(kit::ControlState::Highlighted)), pictures[i][1]);
  }
  // The first mark comes a moment after the bar is made.
  EXPECT_TRUE(testsupport::spinUntil([&] { return tabs->tabButton(0).isSelected(); }));
  EXPECT_EQ(tabs->view().cornerRadius(), 4.0);
  // The content ends where the bar begins.
  EXPECT_EQ(tabs->contentView().frame().height(), tabs->view().bounds().height() - 49);
}

TEST_F(TabShellTest, TappingAButtonSelectsItsTabAndTappingItAgainKeepsIt) {
  // Indexed by tab. The first two stay empty because those tabs are recognised by their screen's
  // class below, and their titles are not compared.
  const std::vector<std::string> titles = {"", "", "我的收藏", "做菜购买清单"};
  // The repeated 2 taps a tab that is already selected; the rest visit the other tabs and end on
  // the one selected at launch.
  for (int i : {2, 2, 1, 3, 0}) {
    ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(i)));
    EXPECT_EQ(tabs->selectedIndex(), i);
    // Checks all four buttons, so a mark left behind on the previous tab fails as well as a
    // missing one.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(tabs->tabButton(j).isSelected(), j == i) << "after tapping " << i;
    auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
    ASSERT_NE(nav, nullptr);
    if (i == 0)
      EXPECT_NE(dynamic_cast<MainViewController*>(nav->topViewController()), nullptr);
    else if (i == 1)
      EXPECT_NE(dynamic_cast<SearchViewController*>(nav->topViewController()), nullptr);
    else
      EXPECT_EQ(nav->topViewController()->title(), titles[static_cast<std::size_t>(i)]);
  }
}

TEST_F(TabShellTest, TheBarHidesForAPushedScreenAndComesBackAfterThePop) {
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  ASSERT_NE(nav, nullptr);
  // A hidden bar is moved down rather than removed: its top sits at the view's full height, just
  // below the visible area, and 49 higher when shown.
  const double fullHeight = tabs->view().bounds().height();

  // The way the recipe screens ask: the shell itself, before pushing.
  PTTabBarController* shell = PTTabBarController::of(*nav->topViewController());
  ASSERT_EQ(shell, tabs);
  // The request is made on the shell, while the screen pushed next carries no flag itself, so the
  // hiding checked here can only come from the shell.
  shell->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(std::make_shared<kit::ViewController>(), false);
  kit::simulate::layoutAll();
  EXPECT_EQ(tabs->newTabBarView().frame().y(), fullHeight);
  EXPECT_EQ(tabs->contentView().frame().height(), fullHeight);
  nav->popViewController(false);
  shell->setHidesBottomBarWhenPushed(false);  // the home screen's viewWillAppear
  kit::simulate::layoutAll();
  EXPECT_EQ(tabs->newTabBarView().frame().y(), fullHeight - 49);
  EXPECT_EQ(tabs->contentView().frame().height(), fullHeight - 49);

  // A pushed screen that asks through the platform's flag hides the bar too, until it is popped.
  auto pushed = std::make_shared<kit::ViewController>();
  // The shell's own flag is false again by now, so this screen's flag alone hides the bar, and the
  // pop brings it back without any reset.
  pushed->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(pushed, false);
  kit::simulate::layoutAll();
  EXPECT_EQ(tabs->newTabBarView().frame().y(), fullHeight);
  nav->popViewController(false);
  kit::simulate::layoutAll();
  EXPECT_EQ(tabs->newTabBarView().frame().y(), fullHeight - 49);
}

TEST_F(TabShellTest, RotationIsWhatTheTopScreenOfTheSelectedStackAllows) {
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  EXPECT_EQ(tabs->supportedInterfaceOrientations(), kit::OrientationMask::Portrait);
  nav->pushViewController(std::make_shared<LandscapeScreen>(), false);
  EXPECT_EQ(tabs->supportedInterfaceOrientations(), kit::OrientationMask::Landscape);
  // The older yes-or-no question has to agree with the mask: portrait is refused while the
  // landscape screen is on top.
  EXPECT_FALSE(tabs->shouldAutorotateToInterfaceOrientation(kit::Orientation::Portrait));
  nav->popViewController(false);
}

TEST_F(TabShellTest, APlainScreenForATabAndACentreButton) {
  auto screen = PTTabBarController::viewControllerWithTabTitle("分类", kit::imageNamed("tabbar_main.png"));
  EXPECT_EQ(screen->tabBarItem().title, "分类");
  EXPECT_EQ(kit::imageName(screen->tabBarItem().image), "tabbar_main.png");
  auto centre = tabs->addCenterButtonWithImage(kit::imageNamed("guidebtn.png"), kit::imageNamed("guidebtn.png"));
  // Centred in the 320 by 49 bar: (320 - 100) / 2 = 110 and (49 - 30) / 2 = 9.5. The frame is in
  // the bar's coordinates, as the bar is its parent.
  EXPECT_EQ(centre->frame(), (kit::Rect{110, 9.5, 100, 30}));
  EXPECT_EQ(centre->superview(), &tabs->newTabBarView());
}

}  // namespace
}  // namespace apptest

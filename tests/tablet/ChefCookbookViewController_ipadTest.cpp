// The tablet category tab in the shell: no back button, its painted top bar, the bar shown when the
// tab comes back, tablet-sized pages, and a chosen recipe opening on the tab's own stack.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/ScreenSetup.h"

namespace tablettest {
namespace {

class ChefCookbookViewController_ipadTest : public TabletTest {
 protected:
  void TearDown() override {
    window().setRootViewController(nullptr);
    shell_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<LeveyTabBarController> shell_;
};

TEST_F(ChefCookbookViewController_ipadTest, TheTabShowsNoBackButtonAndOpensRecipesOnItsOwnStack) {
  shell_ = makeTabletRoot([] { return 0.0; });
  window().setRootViewController(shell_);
  auto& stack = dynamic_cast<kit::NavigationController&>(*shell_->viewControllers()[1]);
  auto& tab = dynamic_cast<ChefCookbookViewController_ipad&>(*stack.viewControllers().front());
  ASSERT_TRUE(kit::simulate::tap(*shell_->tabBar().buttons()[1]));
  EXPECT_EQ(tab.navigationItem().leftBarButtonItem(), nullptr);
  ASSERT_NE(tab.topBarView(), nullptr);
  EXPECT_EQ(tab.topBarView()->frame().width(), 1024);
  EXPECT_EQ(tab.menuBar().frame().width(), 1024);
  EXPECT_TRUE(tab.shouldAutorotateToInterfaceOrientation(kit::Orientation::LandscapeLeft));
  EXPECT_FALSE(tab.shouldAutorotateToInterfaceOrientation(kit::Orientation::Portrait));

  // The first category's page asks for 12 recipes at a time.
  ASSERT_TRUE(testsupport::spinUntil([&] { return requestsEnding("get_cookbook_by_chef.php") > 0; }));
  EXPECT_NE(standin().requests().withPathEnding("get_cookbook_by_chef.php").front().query.find("l=12"),
            std::string::npos);

  tab.didSelelctCookbook(testsupport::sampleRecipe());
  EXPECT_EQ(stack.viewControllers().size(), 2u);
  EXPECT_NE(dynamic_cast<CookItemScreen*>(stack.topViewController()), nullptr);
  EXPECT_TRUE(shell_->tabBarHidden());
  stack.popViewController(false);
  EXPECT_FALSE(shell_->tabBarHidden());
}

}  // namespace
}  // namespace tablettest

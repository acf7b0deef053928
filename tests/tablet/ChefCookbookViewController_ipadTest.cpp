// The tablet category tab in the shell: no back button, its painted top bar, the bar shown when the
// tab comes back, tablet-sized pages, a chosen recipe opening on the tab's own stack, and every
// recipe of a page brought into view above the tab bar by the wheel or a drag; a category chosen
// again opening at its top.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TabletFixture.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "screens/CookbookDetailViewController.h"
#include "support/OverlappingPages.h"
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
  // The category tab shown in the shell, on the page of `category` once its first page has come.
  ChefCookListViewController* showCategory(const std::string& category) {
    shell_ = makeTabletRoot([] { return 0.0; });
    window().setRootViewController(shell_);
    stack_ = dynamic_cast<kit::NavigationController*>(shell_->viewControllers()[1].get());
    if (!kit::simulate::tap(*shell_->tabBar().buttons()[1])) return nullptr;
    auto& tab = dynamic_cast<ChefCookbookViewController_ipad&>(*stack_->viewControllers().front());
    kit::simulate::layoutAll();
    const auto& items = tab.items();
    const auto index = static_cast<std::size_t>(std::find(items.begin(), items.end(), category) - items.begin());
    if (index >= items.size() || !kit::simulate::tap(*tab.menuBar().items()[index])) return nullptr;
    ChefCookListViewController* page = nullptr;
    const bool shown = testsupport::spinUntil([&] {
      page = tab.viewControllers()[index].get();
      return page && !page->items().empty() && !page->isLoadingNew() && !page->tableView().isDecelerating();
    });
    kit::simulate::layoutAll();
    return shown ? page : nullptr;
  }
  // The title label of the recipe named `name`, in whichever row of the list shows it.
  static kit::Label* titleLabel(kit::View& root, const std::string& name) {
    if (auto* label = dynamic_cast<kit::Label*>(&root); label && label->text() == name) return label;
    for (const auto& child : root.subviews())
      if (kit::Label* found = titleLabel(*child, name)) return found;
    return nullptr;
  }
  // Whether the whole of `label` shows: inside the list and above the tab bar, and a finger on its
  // top or bottom edge reaches its recipe (the picture around it takes the touches).
  bool wholeInView(const std::string& name, kit::TableView& list) {
    kit::simulate::layoutAll();
    const kit::Label* found = titleLabel(list, name);
    if (!found) return false;
    const kit::Label& label = *found;
    const kit::Rect own = label.convertRectTo(label.bounds(), nullptr);
    const kit::Rect shown = list.convertRectTo(list.bounds(), nullptr);
    const double barTop = shell_->tabBar().convertRectTo(shell_->tabBar().bounds(), nullptr).y();
    const kit::Rect inRecipe = label.frame();
    return own.y() >= shown.y() && own.maxY() <= shown.maxY() && own.maxY() <= barTop &&
           kit::simulate::canTouch(*label.superview(), {inRecipe.center().x, inRecipe.y() + 1}) &&
           kit::simulate::canTouch(*label.superview(), {inRecipe.center().x, inRecipe.maxY() - 1});
  }

  std::shared_ptr<LeveyTabBarController> shell_;
  kit::NavigationController* stack_ = nullptr;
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
  ASSERT_TRUE(
      testsupport::spinUntil([&] { return testsupport::seen(requestsEnding("get_cookbook_by_chef.php")) > 0; }));
  EXPECT_NE(standin().requests().withPathEnding("get_cookbook_by_chef.php").front().query.find("l=12"),
            std::string::npos);

  tab.didSelelctCookbook(testsupport::sampleRecipe());
  EXPECT_EQ(stack.viewControllers().size(), 2u);
  EXPECT_NE(dynamic_cast<CookItemScreen*>(stack.topViewController()), nullptr);
  EXPECT_TRUE(shell_->tabBarHidden());
  stack.popViewController(false);
  EXPECT_FALSE(shell_->tabBarHidden());
}

// The last row of a category sat under the tab bar and the list could not scroll to it. On 肉类 (nine
// recipes, three rows) and 全部 (a first page of twelve and the row that loads more), the last
// recipe's title comes fully into view above the tab bar with the wheel and with a drag, and a tap
// on it opens that recipe; before it was scrolled to, the title cannot be reached.
TEST_F(ChefCookbookViewController_ipadTest, TheLastRecipeOfAPageComesIntoViewAboveTheTabBar) {
  struct Case {
    std::string category;
    std::size_t recipes;
    bool byWheel;
  };
  for (const Case& c :
       {Case{"肉类", 9, true}, Case{"肉类", 9, false}, Case{"全部", 12, true}, Case{"全部", 12, false}}) {
    SCOPED_TRACE(c.category + (c.byWheel ? " by the wheel" : " by a drag"));
    ChefCookListViewController* page = showCategory(c.category);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->items().size(), c.recipes);
    const std::string last = page->items().back().cbName;
    kit::TableView& list = page->tableView();
    ASSERT_NE(titleLabel(list, last), nullptr);
    EXPECT_FALSE(wholeInView(last, list)) << "the page starts at its top";

    for (int move = 0; move < 6 && !wholeInView(last, list); ++move) {
      if (c.byWheel) {
        ASSERT_TRUE(kit::simulate::wheel(list, 1));
      } else {
        ASSERT_TRUE(kit::simulate::dragView(list, 0, -120));
        ASSERT_TRUE(testsupport::spinUntil([&] { return !list.isDecelerating(); }));
      }
    }
    ASSERT_TRUE(wholeInView(last, list)) << "scrolled to " << list.contentOffset().y;
    const kit::Label* title = titleLabel(list, last);
    ASSERT_TRUE(kit::simulate::tapAt(*title->superview(), title->frame().center()));
    auto* detail = dynamic_cast<CookbookDetailViewController*>(stack_->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->cookItem().cbName, last);
    window().setRootViewController(nullptr);
    shell_.reset();
  }
}

// A category scrolled to its end, then another, then the first chosen again from the menu: it opens
// at its top, its first row whole in view, not where it was left with its first row cut off. A swipe
// to a neighbour shows it where it was left.
// A pull and a next page under way at once on the tablet's all-recipes page, each held while the
// other ends (support/OverlappingPages.h): each reply tells its own page's ending.
TEST_F(ChefCookbookViewController_ipadTest, APullAndANextPageUnderWayTogetherEachTellTheirOwnEnding) {
  for (const testsupport::OverlappingPages& row : testsupport::kOverlappingPages) {
    SCOPED_TRACE(row.name);
    ChefCookListViewController* all = showCategory("全部");
    ASSERT_NE(all, nullptr);
    testsupport::overlapping_pages::run(row, *all, standin(), "get_cookbook_by_chef");
    window().setRootViewController(nullptr);
    shell_.reset();
  }
}

TEST_F(ChefCookbookViewController_ipadTest, ACategoryChosenAgainOpensAtItsTop) {
  ChefCookListViewController* meat = showCategory("肉类");
  ASSERT_NE(meat, nullptr);
  auto& tab = dynamic_cast<ChefCookbookViewController_ipad&>(*stack_->viewControllers().front());
  auto toItsEnd = [&](ChefCookListViewController& page) {
    kit::TableView& list = page.tableView();
    for (int move = 0; move < 8 && list.contentOffset().y < list.maxOffset().y; ++move)
      if (!kit::simulate::wheel(list, 1)) return false;
    return list.contentOffset().y > 0 && list.contentOffset().y == list.maxOffset().y;
  };
  auto choose = [&](const std::string& category) -> ChefCookListViewController* {
    const auto& items = tab.items();
    const auto index = static_cast<std::size_t>(std::find(items.begin(), items.end(), category) - items.begin());
    if (!kit::simulate::tap(*tab.menuBar().items()[index])) return nullptr;
    ChefCookListViewController* page = tab.viewControllers()[index].get();
    const bool settled = testsupport::spinUntil([&] {
      return page && !page->items().empty() && !page->isLoadingNew() &&
             !tab.scrollPageView().scrollView().isDecelerating();
    });
    kit::simulate::layoutAll();
    return settled ? page : nullptr;
  };
  // The first row's top edge lies in the list's shown part.
  auto firstRowWhole = [](kit::TableView& list) { return list.rectForRow({0, 0}).minY() >= list.contentOffset().y; };
  ASSERT_TRUE(toItsEnd(*meat));
  EXPECT_FALSE(firstRowWhole(meat->tableView()));

  ChefCookListViewController* seafood = choose("海鲜类");
  ASSERT_NE(seafood, nullptr);
  EXPECT_TRUE(firstRowWhole(seafood->tableView()));
  ASSERT_TRUE(toItsEnd(*seafood));

  ASSERT_EQ(choose("肉类"), meat);
  EXPECT_TRUE(firstRowWhole(meat->tableView())) << "opened at " << meat->tableView().contentOffset().y;
  EXPECT_TRUE(wholeInView(meat->items().front().cbName, meat->tableView()));

  ASSERT_TRUE(kit::simulate::dragView(tab.scrollPageView().scrollView(), -600, 0));
  ASSERT_TRUE(testsupport::spinUntil([&] { return !tab.scrollPageView().scrollView().isDecelerating(); }));
  ASSERT_EQ(tab.menuBar().selectedIndex(), 4) << "swiped to 海鲜类";
  EXPECT_EQ(seafood->tableView().contentOffset().y, seafood->tableView().maxOffset().y) << "a swipe keeps its place";
}

}  // namespace
}  // namespace tablettest

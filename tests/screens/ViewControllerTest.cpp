// The early launcher screen that no flow opens: each button pushes its screen; the detail button
// opens a random recipe, and a request that fails ends in one alert and can be tried again.

#include <gtest/gtest.h>

#include "BrowseFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Simulate.h"
#include "screens/MoreViewController.h"
#include "screens/SearchCookStoreViewController.h"
#include "screens/ShakeViewController.h"
#include "screens/ViewController.h"
#include "ui/MainViewController.h"

namespace browsetest {
namespace {

// The fault, the request count and the lookup of the last request all match on this one path
// ending, so they speak of the same call.
constexpr const char* kRandomPath = "get_a_random_cookbook.php";

class ViewControllerTest : public BrowseTest {
 protected:
  ViewController& open() { return show(std::make_shared<ViewController>()); }
  // Taps the button with this title; false when there is none or the tap misses.
  [[nodiscard]] bool tapButton(ViewController& screen, const std::string& title) {
    // Lays the screens out first, so that the buttons have their frames when the tap looks for one
    // to hit.
    kit::simulate::layoutAll();
    for (const auto& button : screen.buttons()) {
      // The first button with the title decides. A missed tap returns false without a failure of
      // its own, so callers must assert the result.
      if (button->currentTitle() == title) return kit::simulate::tap(*button);
    }
    ADD_FAILURE() << "no button " << title;
    return false;
  }
};

TEST_F(ViewControllerTest, EachButtonPushesItsScreen) {
  struct Case {
    const char* title;
    std::function<bool(kit::ViewController*)> isExpected;
  };
  const Case cases[] = {
      {"更多", [](kit::ViewController* top) { return dynamic_cast<MoreViewController*>(top) != nullptr; }},
      {"搜索", [](kit::ViewController* top) { return dynamic_cast<SearchCookStoreViewController*>(top) != nullptr; }},
      {"首页", [](kit::ViewController* top) { return dynamic_cast<MainViewController*>(top) != nullptr; }},
      {"摇一摇", [](kit::ViewController* top) { return dynamic_cast<ShakeViewController*>(top) != nullptr; }},
  };
  ViewController& screen = open();
  // Each round starts with the launcher alone on the stack: the tap takes it from 1 controller to
  // 2, and the pop brings it back to 1. Without the pop the next wait for exactly 2 could be met
  // by the previous screen.
  for (const Case& c : cases) {
    ASSERT_TRUE(tapButton(screen, c.title)) << c.title;
    ASSERT_TRUE(waitUntil([&] { return stack().viewControllers().size() == 2; })) << c.title;
    EXPECT_TRUE(c.isExpected(stack().topViewController())) << c.title;
    stack().popToRootViewController(false);
    kit::processEvents();
  }
  ASSERT_TRUE(tapButton(screen, "微博"));
  kit::processEvents();
  EXPECT_EQ(stack().viewControllers().size(), 1u) << "the microblog button does nothing";
}

TEST_F(ViewControllerTest, DetailButtonOpensARandomRecipeAndAFailureCanBeTriedAgain) {
  // Set before the first tap, so that the first request meets the fault; the later try has to get
  // through.
  standin().misbehaviour().add({standins::Fault::Status, {}, kRandomPath, 1});
  ViewController& screen = open();
  // The log belongs to the class, not to this screen, so alerts are counted from where it stood
  // here.
  const std::size_t alertsBefore = kit::AlertView::shownLog().size();
  // Queued before the tap, so that the answer is ready when the alert comes up.
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(tapButton(screen, "菜谱详情"));
  ASSERT_TRUE(tapButton(screen, "菜谱详情"));  // while it runs: the same request answers
  ASSERT_TRUE(waitUntil([&] { return kit::AlertView::shownLog().size() == alertsBefore + 1; }));
  EXPECT_EQ(kit::AlertView::shownLog().back().title, ViewController::kLoadFailedTitle);
  EXPECT_EQ(requestsEnding(kRandomPath), 1u);
  EXPECT_EQ(openedDetail(), nullptr);

  // The answered alert has to be gone before the button is tapped again.
  ASSERT_TRUE(waitUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  ASSERT_TRUE(tapButton(screen, "菜谱详情"));
  ASSERT_TRUE(waitUntil([&] { return openedDetail() != nullptr; }));
  EXPECT_FALSE(openedDetail()->shown.cbId.empty());
  // The last matching request is the successful retry, not the one that failed.
  const auto request = standin().requests().withPathEnding(kRandomPath).back();
  EXPECT_EQ(request.service, "recipe-wwan") << "the mobile-data host, whatever the network";
  EXPECT_EQ(request.param("l"), "10");
  // The success added no alert: the count is still one above the start.
  EXPECT_EQ(kit::AlertView::shownLog().size(), alertsBefore + 1);
}

}  // namespace
}  // namespace browsetest

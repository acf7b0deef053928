// Every list that loads from the recipe service, its first load meeting what a user cannot tell from
// "nothing found": a reply held back, and every way a load fails (a captive portal's page among
// them). A load under way shows only its spinner; one that failed says so and loads again on a tap.

#include <gtest/gtest.h>

#include <functional>

#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "screens/SearchCookListViewController.h"
#include "SearchScreensFixture.h"
#include "screens/SearchViewController.h"
#include "support/ForgetKeptReplies.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/ChefCookListViewController.h"
#include "ui/ChefUserViewController.h"
#include "ui/CookbookListViewController.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

// Shown on screen: in a window, and neither it nor a view around it hidden.
bool onScreen(const kit::View& view) {
  for (const kit::View* v = &view; v; v = v->superview())
    if (v->isHidden()) return false;
  return view.window() != nullptr;
}

kit::Label* shownLabel(kit::View& root, const std::string& text) {
  return uitest::findView<kit::Label>(root, [&](kit::Label& l) { return l.text() == text && onScreen(l); });
}

void dismissAlerts() {
  for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
}

class ListLoadTest : public SearchScreensTest {
 public:
  using SearchScreensTest::nav;
  using SearchScreensTest::showInSearchTab;
};

// One list: how it opens, the route its first load asks, and what it shows.
struct ListCase {
  const char* name;
  const char* path;
  std::function<kit::ViewController&(ListLoadTest&)> open;
  std::function<bool(kit::ViewController&)> spinning;
  const char* failedText;
  // Texts that must not show while the load is under way.
  std::vector<std::string> notWhileLoading;
};

kit::ViewController& openHotKeywords(ListLoadTest& test, std::shared_ptr<SearchViewController> screen) {
  kit::NavigationController& nav = test.showInSearchTab(screen);
  return *nav.topViewController();
}

// A recipe grid pushed in the search tab, its first page started by `start` once its view is loaded
// (as the paging view asks for a page's view before its first page).
template <class List>
ListCase recipeGrid(const char* name, const char* path, std::function<void(List&)> start) {
  return {name,
          path,
          [start](ListLoadTest& t) -> kit::ViewController& {
            t.showInSearchTab(std::make_shared<kit::ViewController>());
            auto list = std::make_shared<List>();
            t.nav().pushViewController(list, false);
            (void)list->viewPtr();
            start(*list);
            kit::simulate::layoutAll();
            return *list;
          },
          [](kit::ViewController& vc) { return dynamic_cast<CookbookListViewController&>(vc).spinner().isAnimating(); },
          CookbookListViewController::kLoadFailedText,
          {CookbookListViewController::kEmptyResultText, CookbookListViewController::kLoadFailedText}};
}

std::vector<ListCase> lists() {
  return {
      {"最爱搜索",
       "get_cookbook_hotkey.php",
       [](ListLoadTest& t) -> kit::ViewController& {
         return openHotKeywords(t, std::make_shared<SearchViewController>());
       },
       [](kit::ViewController& vc) { return dynamic_cast<SearchViewController&>(vc).hotSpinner().isAnimating(); },
       SearchViewController::kHotLoadFailedText,
       {SearchViewController::kHotLoadFailedText}},
      recipeGrid<ChefCookListViewController>("a category", "get_cookbook_by_chef.php",
                                             [](ChefCookListViewController& l) { l.setupWithChefType("家常菜"); }),
      recipeGrid<SearchCookListViewController>("keyword results", "get_cookbook_list_by_keyword.php",
                                               [](SearchCookListViewController& l) { l.setupWithKeyword("红烧肉"); }),
      recipeGrid<ChefUserViewController>("an author page", "get_cookbook_by_uid.php",
                                         [](ChefUserViewController& l) { l.setupWithUid("1001"); }),
  };
}

TEST_F(ListLoadTest, AHeldLoadShowsOnlyThatItIsUnderWay) {
  for (const ListCase& list : lists()) {
    SCOPED_TRACE(list.name);
    standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = list.path});
    const std::size_t before = requestsEnding(list.path);
    kit::ViewController& screen = list.open(*this);
    ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(list.path)) == before + 1; }));
    kit::simulate::layoutAll();
    EXPECT_TRUE(list.spinning(screen));
    for (const std::string& text : list.notWhileLoading)
      EXPECT_EQ(shownLabel(screen.view(), text), nullptr) << text << " under the spinner";
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil([&] { return !list.spinning(screen); })) << "the held reply, once answered, ends the load";
    closeShell();
  }
}

// A first load that ends without its list, whatever the way (no network, no answer, an error
// status, a reply that does not read, a result the service marks failed, an answer held past its
// time-out), says so where the list would be, with nothing turning; a tap there turns the spinner,
// asks once, and shows what the service answers.
TEST_F(ListLoadTest, EveryFailedFirstLoadSaysSoAndATapLoadsAgain) {
  testsupport::SteppedTimeouts timeouts;
  const auto tryRow = [&](const ListCase& list, const testsupport::RequestFailure& failure) {
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = list.path, .times = -1});
    } else {
      setNetwork("none");
    }
    kit::ViewController& screen = list.open(*this);
    const auto failedShown = [&] {
      kit::simulate::layoutAll();
      return shownLabel(screen.view(), list.failedText);
    };
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() >= 1; }));
      ASSERT_TRUE(timeouts.stepUntil([&] { return failedShown() != nullptr; }, std::chrono::seconds(10), 12));
    }
    kit::Label* failed = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (failed = failedShown()) != nullptr; }))
        << "the failure is told where the list would be";
    EXPECT_FALSE(list.spinning(screen));
    dismissAlerts();

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 0; }));
    const std::size_t before = requestsEnding(list.path);
    ASSERT_TRUE(kit::simulate::tap(*failed));
    EXPECT_TRUE(list.spinning(screen)) << "the retry shows its load";
    ASSERT_TRUE(spinUntil([&] { return !list.spinning(screen) && !failedShown(); }))
        << "the good reply replaces the failure";
    EXPECT_EQ(requestsEnding(list.path), before + 1) << "one tap asks once";
  };
  for (const ListCase& list : lists()) {
    for (const testsupport::RequestFailure& failure : testsupport::kEveryRequestFailure) {
      SCOPED_TRACE(std::string(failure.name) + " on " + list.name);
      tryRow(list, failure);
      dismissAlerts();
      setNetwork("wifi");
      standin().misbehaviour().clear();
      closeShell();
      testsupport::forgetKeptReplies(standin());
    }
  }
}

// The tab shown again after a failed load asks again: a captive portal is often gone by then.
TEST_F(ListLoadTest, TheHotKeywordsLoadAgainWhenTheTabIsShownAgain) {
  standin().misbehaviour().add({.fault = standins::Fault::NotXml, .match = "get_cookbook_hotkey.php"});
  auto screen = std::make_shared<SearchViewController>();
  showInSearchTab(screen);
  ASSERT_TRUE(spinUntil([&] { return !screen->hotRetryView().isHidden(); }));
  const std::size_t before = requestsEnding("get_cookbook_hotkey.php");
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(tabs().tabButton(0)));  // another tab, then the search tab again
  ASSERT_TRUE(kit::simulate::tap(tabs().tabButton(1)));
  ASSERT_TRUE(spinUntil([&] { return !screen->hotKeywords().empty(); }));
  EXPECT_EQ(requestsEnding("get_cookbook_hotkey.php"), before + 1);
  EXPECT_TRUE(screen->hotRetryView().isHidden());
}

}  // namespace
}  // namespace searchtest

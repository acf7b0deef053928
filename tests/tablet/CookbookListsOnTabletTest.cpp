// The tablet's lists that load from the recipe service (an author page, the keyword results, a
// category page, the search tab's hot keywords) opened with nothing kept while their first load
// cannot be had: the list says so where it would be, never an empty page, and a tap there, with the
// service answering again, brings the list.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TabletFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "support/ForgetKeptReplies.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "tablet/screens/ChefCookbookViewController_ipad.h"
#include "tablet/screens/ChefUserViewController_ipad.h"
#include "tablet/screens/SearchViewController_ipad.h"

namespace tablettest {
namespace {

using namespace std::chrono_literals;
using testsupport::spinUntil;

// Shown on screen: in a window, and neither it nor a view around it hidden.
bool onScreen(const kit::View& view) {
  for (const kit::View* v = &view; v; v = v->superview())
    if (v->isHidden()) return false;
  return view.window() != nullptr;
}

kit::Label* shownLabel(kit::View& root, const std::string& text) {
  kit::simulate::layoutAll();
  return uitest::findView<kit::Label>(root, [&](kit::Label& l) { return l.text() == text && onScreen(l); });
}

class CookbookListsOnTabletTest : public TabletTest {
 public:
  template <class T>
  T& show(std::shared_ptr<T> screen) {
    stack_ = std::make_shared<kit::NavigationController>(screen);
    window().setRootViewController(stack_);
    kit::processEvents();
    return *screen;
  }
  void closeStack() {
    window().setRootViewController(nullptr);
    stack_.reset();
    kit::processEvents();
  }
  void TearDown() override {
    closeStack();
    TabletTest::TearDown();
  }
  static void dismissAlerts() {
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
  }
  static kit::Label* rowSaying(CookbookListViewController& list, const std::string& text) {
    return shownLabel(list.tableView(), text);
  }
  ChefUserViewController_ipad& openAuthor() {
    auto page = std::make_shared<ChefUserViewController_ipad>();
    show(page);
    page->setupWithUid("1001");
    return *page;
  }

 protected:
  std::shared_ptr<kit::NavigationController> stack_;
};

// One list: how it opens, what its first load asks, and how it shows its load, its failure and
// what it loaded.
struct ListCase {
  const char* name;
  const char* path;   // what its first load asks the service
  const char* query;  // and with what (a screen may load other lists beside it)
  std::function<kit::ViewController&(CookbookListsOnTabletTest&)> open;
  std::function<bool(kit::ViewController&)> spinning;
  std::function<bool(kit::ViewController&)> loaded;
  std::function<kit::View&(kit::ViewController&)> failureArea;  // where the failure is told
  const char* failedText;
};

CookbookListViewController& recipeList(kit::ViewController& vc) {
  return dynamic_cast<CookbookListViewController&>(vc);
}

ListCase recipeGrid(const char* name, const char* path, const char* query,
                    std::function<kit::ViewController&(CookbookListsOnTabletTest&)> open) {
  return {name,
          path,
          query,
          std::move(open),
          [](kit::ViewController& vc) { return recipeList(vc).spinner().isAnimating(); },
          [](kit::ViewController& vc) { return !recipeList(vc).items().empty() && !recipeList(vc).isLoadingNew(); },
          [](kit::ViewController& vc) -> kit::View& { return recipeList(vc).tableView(); },
          CookbookListViewController::kLoadFailedText};
}

std::vector<ListCase> lists() {
  return {
      recipeGrid("the author page", "get_cookbook_by_uid.php", "uid=1001&s=0&l=12",
                 [](CookbookListsOnTabletTest& t) -> kit::ViewController& { return t.openAuthor(); }),
      recipeGrid("the keyword results", "get_cookbook_list_by_keyword.php", "keyword=%E9%B8%A1&s=0&l=12",
                 [](CookbookListsOnTabletTest& t) -> kit::ViewController& {
                   auto results = std::make_shared<SearchCookListViewController>("CookbookListViewController_ipad");
                   t.show(results);
                   results->setupWithKeyword("鸡");
                   return *results;
                 }),
      recipeGrid("a category page", "get_cookbook_by_chef.php", "chef=&s=0&l=12",
                 [](CookbookListsOnTabletTest& t) -> kit::ViewController& {
                   auto& screen = t.show(std::make_shared<ChefCookbookViewController_ipad>());
                   return *screen.viewControllers()[0];
                 }),
      {"the search tab's hot keywords", "get_cookbook_hotkey.php", "s=1&l=10",
       [](CookbookListsOnTabletTest& t) -> kit::ViewController& {
         return t.show(std::make_shared<SearchViewController_ipad>());
       },
       [](kit::ViewController& vc) {
         return dynamic_cast<SearchViewController_ipad&>(vc).hotKeywordsSpinner().isAnimating();
       },
       [](kit::ViewController& vc) { return !dynamic_cast<SearchViewController_ipad&>(vc).hotKeywords().empty(); },
       [](kit::ViewController& vc) -> kit::View& {
         return dynamic_cast<SearchViewController_ipad&>(vc).hotKeywordsView();
       },
       SearchViewController::kHotLoadFailedText},
  };
}

// Every tablet list whose first load ends without its content, whatever the way (no network, no
// answer, an error status, a reply that does not read, a result the service marks failed, an answer
// held past the request's time-out): it says the load failed where the list would be, not "nothing
// found" and not an empty page, and nothing turns; a tap there turns the spinner, sends one
// request, and shows what the service answers.
TEST_F(CookbookListsOnTabletTest, EveryListTellsAFailedFirstLoadAndATapLoadsIt) {
  testsupport::SteppedTimeouts timeouts;
  using Failure = testsupport::RequestFailure;
  const auto failureShown = [](const ListCase& which, kit::ViewController& screen) {
    return shownLabel(which.failureArea(screen), which.failedText);
  };

  // One list and one failure on a screen of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const ListCase& which, const Failure& failure) {
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = which.path, .times = -1});
    } else {
      setNetwork("none");
    }
    kit::ViewController& screen = which.open(*this);
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return requestsEnding(which.path) >= 1 && standin().requests().inFlight() >= 1; }));
      EXPECT_TRUE(which.spinning(screen)) << "held, the list shows its load";
      EXPECT_EQ(failureShown(which, screen), nullptr) << "held, the list shows only its load";
      ASSERT_TRUE(timeouts.stepUntil([&] { return failureShown(which, screen) != nullptr; }, 10s, 12));
    }
    ASSERT_TRUE(spinUntil([&] { return failureShown(which, screen) != nullptr; })) << screen.view().dumpTree();
    EXPECT_FALSE(which.loaded(screen));
    EXPECT_EQ(shownLabel(which.failureArea(screen), CookbookListViewController::kEmptyResultText), nullptr);
    EXPECT_FALSE(which.spinning(screen)) << "nothing turns under the failure";
    dismissAlerts();  // what a list alerts once a screen, it still does

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 0; }));
    const auto firstLoads = [&] {
      std::size_t n = 0;
      for (const auto& request : standin().requests().withPathEnding(which.path)) n += request.query == which.query;
      return n;
    };
    const std::size_t asked = firstLoads();
    kit::Label* failed = failureShown(which, screen);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(kit::simulate::tap(*failed));
    EXPECT_TRUE(which.spinning(screen)) << "the retry shows its load";
    EXPECT_EQ(failureShown(which, screen), nullptr);
    ASSERT_TRUE(spinUntil([&] { return which.loaded(screen) && !which.spinning(screen); })) << "the list came";
    EXPECT_EQ(firstLoads(), asked + 1) << "one tap sends once";
    EXPECT_EQ(failureShown(which, screen), nullptr);
  };
  for (const ListCase& which : lists()) {
    for (const Failure& failure : testsupport::kEveryRequestFailure) {
      SCOPED_TRACE(std::string(failure.name) + " on " + which.name);
      tryRow(which, failure);
      dismissAlerts();
      setNetwork("wifi");
      standin().misbehaviour().clear();
      closeStack();
      testsupport::forgetKeptReplies(standin());
    }
  }
}

// An author the service lists no recipe for: the page says nothing was found, keeps the author's
// profile, and offers no retry.
TEST_F(CookbookListsOnTabletTest, AnAuthorWithNoRecipeIsToldAsNothingFound) {
  standin().misbehaviour().add({.fault = standins::Fault::Status,
                                .match = "get_cookbook_by_uid",
                                .times = -1,
                                .status = 200,
                                .body = "<xml><result>0000</result><total>0</total></xml>",
                                .type = "text/xml"});
  ChefUserViewController_ipad& page = openAuthor();
  ASSERT_TRUE(spinUntil([&] {
    return page.infoRequestFinish() && !page.isLoadingNew() &&
           rowSaying(page, CookbookListViewController::kEmptyResultText) != nullptr;
  })) << page.view().dumpTree();
  EXPECT_EQ(page.nameLabel().text(), "王大厨");
  EXPECT_EQ(rowSaying(page, CookbookListViewController::kLoadFailedText), nullptr);
  const std::size_t asked = requestsEnding("get_cookbook_by_uid.php");
  ASSERT_TRUE(kit::simulate::tap(*rowSaying(page, CookbookListViewController::kEmptyResultText)));
  EXPECT_FALSE(page.isLoadingNew());
  EXPECT_EQ(requestsEnding("get_cookbook_by_uid.php"), asked);
}

}  // namespace
}  // namespace tablettest

// The load-more row of the phone's recipe lists (a category page, an author page, the keyword
// results) when the next page cannot be had, against the recipe stand-in: the row says so, the
// recipes shown stay, and a tap on the row loads the page. A pull and a next page under way at once
// each tell their own ending, in whichever order they end.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "../screens/BrowseFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "screens/SearchCookListViewController.h"
#include "support/OverlappingPages.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/ChefUserViewController.h"
#include "ui/MoreTableCell.h"

namespace browsetest {
namespace {

using namespace std::chrono_literals;

class CookbookListMoreRowTest : public BrowseTest {
 protected:
  // The list's load-more row showing `title` in the list's view, or nullptr.
  static kit::Label* moreRowSaying(CookbookListViewController& list, const std::string& title) {
    kit::simulate::layoutAll();
    kit::Label* label = uitest::findLabel(list.tableView(), title);
    return label && label->isShownInWindow() ? label : nullptr;
  }
  // Turns the wheel over the list until its load-more row is in view, as it says `title`.
  static kit::Label* scrollToMoreRow(CookbookListViewController& list, const std::string& title) {
    kit::TableView& table = list.tableView();
    for (int turn = 0; turn < 40; ++turn) {
      kit::Label* row = moreRowSaying(list, title);
      if (row) {
        const kit::Rect onScreen = row->convertRectTo(row->bounds(), &table);
        if (onScreen.maxY() <= table.contentOffset().y + table.bounds().height()) return row;
      }
      if (!kit::simulate::wheelAt(table, table.bounds().center(), 2)) return nullptr;
    }
    return nullptr;
  }
};

// Every phone list whose next page ends without one, whatever the way (no network, no answer, an
// error status, a reply that does not read, a result the service marks failed, an answer held past
// the request's time-out): the recipes shown stay and the load-more row says the load failed, not
// "加载更多菜谱" as if nothing had been tried; a tap on it, with the service answering again, shows
// the next recipes and the row offers more again.
TEST_F(CookbookListMoreRowTest, EveryListTellsAFailedNextPageAndATapLoadsIt) {
  testsupport::SteppedTimeouts timeouts;
  struct List {
    const char* name;
    const char* path;  // what its pages ask the service
    std::function<CookbookListViewController&()> open;
  };
  const List lists[] = {
      {"a category page", "get_cookbook_by_chef",
       [this]() -> CookbookListViewController& {
         auto& screen = show(std::make_shared<ChefCookbookViewController>());
         return *screen.viewControllers()[0];
       }},
      {"an author page", "get_cookbook_by_uid",
       [this]() -> CookbookListViewController& {
         auto& page = show(std::make_shared<ChefUserViewController>());
         page.setupWithUid("1001");
         return page;
       }},
      {"the keyword results", "get_cookbook_list_by_keyword",
       [this]() -> CookbookListViewController& {
         auto results = std::make_shared<SearchCookListViewController>();
         results->setupWithKeyword("鸡");
         return show(results);
       }},
  };
  using Failure = testsupport::RequestFailure;
  const auto& failures = testsupport::kEveryRequestFailure;

  // One list and one failure on a screen of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const List& which, const Failure& failure) {
    CookbookListViewController& list = which.open();
    ASSERT_TRUE(waitUntil([&] {
      return list.items().size() == 10 && !list.isLoadingNew() && !kit::ProgressHud::isVisible() &&
             standin().requests().inFlight() == 0;
    })) << list.view().dumpTree();
    ASSERT_GT(list.total(), 10) << "the sample data needs a second page";
    const auto shown = list.items();

    kit::Label* more = scrollToMoreRow(list, MoreTableCell::kMoreTitle);
    ASSERT_NE(more, nullptr) << list.view().dumpTree();
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = which.path, .times = -1});
    } else {
      setNetwork("none");
    }
    ASSERT_TRUE(kit::simulate::tap(*more));
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(waitUntil([&] { return standin().requests().inFlight() == 1; }));
      EXPECT_TRUE(list.isLoadingMore()) << "held, the row shows its load";
      ASSERT_TRUE(timeouts.stepUntil([&] { return !list.isLoadingMore(); }, 10s, 10));
    }
    ASSERT_TRUE(waitUntil([&] { return !list.isLoadingMore(); }));
    EXPECT_NE(moreRowSaying(list, MoreTableCell::kLoadFailedTitle), nullptr) << list.view().dumpTree();
    EXPECT_EQ(moreRowSaying(list, MoreTableCell::kMoreTitle), nullptr);
    EXPECT_EQ(list.items(), shown) << "the recipes shown stay";
    dismissAlerts();  // what a list alerts once a screen, it still does

    setNetwork("wifi");
    standin().misbehaviour().clear();
    kit::Label* failed = scrollToMoreRow(list, MoreTableCell::kLoadFailedTitle);
    ASSERT_NE(failed, nullptr) << list.view().dumpTree();
    ASSERT_TRUE(kit::simulate::tap(*failed));
    ASSERT_TRUE(waitUntil([&] { return list.items().size() > shown.size() && !list.isLoadingMore(); }))
        << "the next page came";
    EXPECT_EQ(standin().requests().withPathEnding(std::string(which.path) + ".php").back().param("s"), "10");
    EXPECT_EQ(moreRowSaying(list, MoreTableCell::kLoadFailedTitle), nullptr);
  };
  for (const List& which : lists) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(failure.name) + " on " + which.name);
      tryRow(which, failure);
      dismissAlerts();
      setNetwork("wifi");
      standin().misbehaviour().clear();
      closeStack();
    }
  }
}

// A pull and a next page under way at once on a category page, each held while the other ends
// (support/OverlappingPages.h): each reply tells its own page's ending.
TEST_F(CookbookListMoreRowTest, APullAndANextPageUnderWayTogetherEachTellTheirOwnEnding) {
  for (const testsupport::OverlappingPages& row : testsupport::kOverlappingPages) {
    SCOPED_TRACE(row.name);
    auto& screen = show(std::make_shared<ChefCookbookViewController>());
    testsupport::overlapping_pages::run(row, *screen.viewControllers()[0], standin(), "get_cookbook_by_chef");
    standin().misbehaviour().clear();
    closeStack();
  }
}

}  // namespace
}  // namespace browsetest

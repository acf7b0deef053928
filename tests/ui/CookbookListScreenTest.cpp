// The recipe list screen base: its rows for each list state, the merge of pages, what it caches,
// the silent refresh, the pull gestures and the pictures, against the recipe stand-in.

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/Timer.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/LogCapture.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/CookbookListViewController.h"

namespace hometest {
namespace {

using testsupport::holds;
using testsupport::seen;
using testsupport::spinUntil;

// The base with its hooks counted, shown at the root of a navigation stack.
class CountingList : public CookbookListViewController {
 public:
  explicit CountingList(bool refreshHeader = true) {
    setHasRefreshHeader(refreshHeader);
    setHasSpinner(true);
  }
  void pullDownToRefresh() override { ++pullDowns; }
  void pullUpToRefresh() override { ++pullUps; }
  int pullDowns = 0;
  int pullUps = 0;
};

std::vector<CookItem> records(int from, int count) {
  std::vector<CookItem> out;
  for (int i = from; i < from + count; ++i) {
    CookItem item;
    item.cbId = "cb" + std::to_string(i);
    item.cbName = "菜" + std::to_string(i);
    out.push_back(item);
  }
  return out;
}

class CookbookListScreenTest : public HomeTest {
 protected:
  CountingList& show(bool refreshHeader = true) {
    list_ = std::make_shared<CountingList>(refreshHeader);
    nav_ = std::make_shared<kit::NavigationController>(list_);
    window().setRootViewController(nav_);
    kit::simulate::layoutAll();
    return *list_;
  }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    list_.reset();
    HomeTest::TearDown();
  }
  std::string keywordUrl(const std::string& keyword, int start) {
    return standin().url("API/vanu_cookbook/get_cookbook_list_by_keyword.php?keyword=" + URLEncodedString(keyword) +
                         "&s=" + std::to_string(start) + "&l=10");
  }
  // The first page of a keyword's results as the stand-in gives them.
  std::vector<CookItem> servicePage(const std::string& keyword) {
    auto request = kit::HttpRequest::create(keywordUrl(keyword, 0));
    auto reply = request->startSynchronous();
    std::vector<CookItem> out;
    int total = 0;
    if (reply) CookbookListViewController::parseBlogList(reply->body, out, total);
    return out;
  }

  std::shared_ptr<CountingList> list_;
  std::shared_ptr<kit::NavigationController> nav_;
};

// Rows for each list state: recipes two a row, the load-more row only under a full page with more
// to come, the one empty row (as tall as the table) when the service has nothing.
TEST_F(CookbookListScreenTest, RowsFollowTheListAndTheServiceTotal) {
  struct Case {
    int listed, total;
    bool loadingNew;
    int rows;
    std::string lastRow;
  };
  const Case cases[] = {
      {0, 0, false, 1, "none"},   {0, 0, true, 0, ""},        {9, 30, false, 5, "Cell"},
      {10, 30, false, 6, "more"}, {10, 10, false, 5, "Cell"}, {11, 30, false, 7, "more"},
  };
  CountingList& list = show();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.listed) + " of " + std::to_string(c.total));
    list.setIsLoadingNew(true);
    list.showPage(records(0, c.listed), c.total);
    list.setIsLoadingNew(c.loadingNew);
    kit::TableView& table = list.tableView();
    table.reloadData();
    ASSERT_EQ(table.numberOfRows(0), c.rows);
    if (c.rows == 0) continue;
    const kit::IndexPath last{0, c.rows - 1};
    table.scrollToRow(last, kit::TableViewScrollPosition::Bottom, false);
    kit::simulate::layoutAll();
    ASSERT_NE(table.cellForRow(last), nullptr);
    EXPECT_EQ(table.cellForRow(last)->reuseIdentifier(), c.lastRow);
    if (c.lastRow == "none") {
      EXPECT_EQ(table.rectForRow(last).height(), table.frame().height());
      EXPECT_NE(uitest::findLabel(*table.cellForRow(last), CookbookListViewController::kEmptyResultText), nullptr);
    }
  }
  // An odd recipe leaves the second grid of its row hidden.
  list.setIsLoadingNew(true);
  list.showPage(records(0, 3), 3);
  auto* secondRow = list.tableView().cellForRow({0, 1});
  ASSERT_NE(secondRow, nullptr);
  EXPECT_FALSE(secondRow->contentView().viewWithTag(1001)->isHidden());
  EXPECT_TRUE(secondRow->contentView().viewWithTag(1002)->isHidden());
}

// A further page appends only the recipes not listed yet and takes the reply's total; a first page
// replaces the list. Both flags are clear once a page ends.
TEST_F(CookbookListScreenTest, PagesMergeWithoutDuplicates) {
  CountingList& list = show();
  list.setIsLoadingNew(true);
  list.showPage(records(0, 10), 30);
  list.setIsLoadingMore(true);
  list.showPage(records(6, 10), 25);  // 6..9 are listed already
  ASSERT_EQ(list.items().size(), 16u);
  EXPECT_EQ(list.items()[10].cbId, "cb10");
  EXPECT_EQ(list.total(), 25);
  EXPECT_FALSE(list.isLoadingMore());
  EXPECT_EQ(list.removeDuplicate(records(14, 4)).size(), 2u);

  list.setIsLoadingNew(true);
  list.showPage(records(100, 2), 2);
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[0].cbId, "cb100");
  EXPECT_FALSE(list.isLoadingNew());
}

// A good page is shown and cached under the MD5 of its URL; a bad one leaves the list as it was and
// is not cached; a failed request shows "网络请求失败!" once per screen.
TEST_F(CookbookListScreenTest, GoodPagesAreCachedBadOnesChangeNothing) {
  CountingList& list = show();
  list.setIsLoadingNew(true);
  list.requestCookBook(keywordUrl("鸡", 0), true);
  EXPECT_TRUE(list.spinner().isAnimating());
  ASSERT_TRUE(spinUntil([&] { return !list.items().empty(); }));
  EXPECT_FALSE(list.spinner().isAnimating());
  EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(md5(keywordUrl("鸡", 0))));
  const auto shown = list.items();

  for (auto fault : {standins::Fault::ResultFail, standins::Fault::NotXml, standins::Fault::Status}) {
    standin().misbehaviour().add({fault, {}, "by_keyword", 1});
    list.setIsLoadingMore(true);
    const auto pageAsks = [&] {
      return standin().requests().withPathEnding("get_cookbook_list_by_keyword.php").size();
    };
    const std::size_t before = pageAsks();
    list.requestCookBook(keywordUrl("鸡", 10), false);
    ASSERT_TRUE(spinUntil([&] {
      return holds(!list.isLoadingMore() && pageAsks() == before + 1)
             << pageAsks() - before << " pages asked, loading more " << list.isLoadingMore();
    }));
    EXPECT_EQ(list.items(), shown);
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(keywordUrl("鸡", 10))));
  }
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 0);

  for (int i = 0; i < 2; ++i) {
    standin().misbehaviour().add({standins::Fault::CloseEarly, {}, "by_keyword", 1});
    list.setIsLoadingMore(true);
    list.requestCookBook(keywordUrl("鸡", 10), false);
    ASSERT_TRUE(spinUntil([&] { return !list.isLoadingMore(); }));
  }
  EXPECT_EQ(list.items(), shown);
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 1);
}

// A silent refresh always refreshes the cache, but replaces the list only when its first recipe is
// new and no page is loading.
TEST_F(CookbookListScreenTest, SilentRefreshReplacesOnlyAChangedList) {
  const std::vector<CookItem> fresh = servicePage("鸡");
  ASSERT_GE(fresh.size(), 2u);
  const std::string url = keywordUrl("鸡", 0);
  CountingList& list = show();

  // Same first recipe: nothing changes on screen.
  std::vector<CookItem> same = {fresh.front()};
  list.setIsLoadingNew(true);
  list.showPage(same, 1);
  list.requestAndCacheInbackground(url);
  ASSERT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(md5(url)); }));
  ASSERT_TRUE(spinUntil(testsupport::appSettled));  // the reply read and all it set going landed
  EXPECT_EQ(list.items().size(), 1u) << "the list was replaced";

  // A page loading: the list is left to it.
  DiskCache::sharedCache().removeCacheForKey(md5(url));
  list.setIsLoadingNew(true);
  list.showPage(records(0, 3), 3);
  list.setIsLoadingMore(true);
  list.requestAndCacheInbackground(url);
  ASSERT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(md5(url)); }));
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(list.items().front().cbId, "cb0") << "the list was replaced under its loading page";

  // A new first recipe: the list is replaced, without alert or spinner.
  list.setIsLoadingMore(false);
  list.requestAndCacheInbackground(url);
  ASSERT_TRUE(spinUntil([&] { return seen(list.items().front().cbId) == fresh.front().cbId; }));
  EXPECT_EQ(list.items().size(), fresh.size());
  EXPECT_FALSE(list.spinner().isAnimating());

  // A bad silent reply is not cached and never alerts.
  DiskCache::sharedCache().removeCacheForKey(md5(url));
  standin().misbehaviour().add({standins::Fault::NotXml, {}, "by_keyword", 1});
  const testsupport::LogCapture log;
  list.requestAndCacheInbackground(url);
  ASSERT_TRUE(spinUntil([&] { return log.contains("parse err"); }));  // the reply handled
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(url)));
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

// Letting go at -65 or beyond refreshes (the header loads and holds the table open); at -64 it does
// not. A drag past the end asks for more. hiddenRefreshHeader(true) closes the table up again.
TEST_F(CookbookListScreenTest, PullGesturesAtTheirThresholds) {
  CountingList& list = show();
  list.setIsLoadingNew(true);
  list.showPage(records(0, 10), 30);
  kit::TableView& table = list.tableView();
  kit::RefreshTableHeaderView* header = list.refreshHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->frame().maxY(), 0);

  table.setContentOffset({0, -70}, false);
  list.scrollViewDidScroll(table);
  EXPECT_EQ(header->state(), kit::RefreshState::Pulling);
  table.setContentOffset({0, -30}, false);
  list.scrollViewDidScroll(table);
  EXPECT_EQ(header->state(), kit::RefreshState::Normal);

  table.setContentOffset({0, -64}, false);
  list.scrollViewDidEndDragging(table, false);
  EXPECT_EQ(list.pullDowns, 0);
  table.setContentOffset({0, -65}, false);
  list.scrollViewDidEndDragging(table, false);
  EXPECT_EQ(list.pullDowns, 1);
  EXPECT_EQ(header->state(), kit::RefreshState::Loading);
  EXPECT_EQ(table.contentInset().top, kit::RefreshTableHeaderView::kTriggerHeight);

  list.hiddenRefreshHeader(true);
  EXPECT_EQ(header->state(), kit::RefreshState::Normal);
  EXPECT_EQ(table.contentInset().top, 0);
  EXPECT_NE(header->lastUpdatedLabel().text().find("最后更新"), std::string::npos);

  table.setContentOffset({0, table.contentSize().height - table.frame().height() + 1}, false);
  list.scrollViewDidEndDragging(table, false);
  EXPECT_EQ(list.pullUps, 1);
  // The load-more row asks too.
  list.didSelectRow(table, {0, list.gridRowCount()});
  EXPECT_EQ(list.pullUps, 2);
}

// Pictures come from the service once, only when they are pictures; a picture served as anything
// else stays the placeholder and is never cached nor asked for again.
TEST_F(CookbookListScreenTest, PicturesShowOnlyWhenServedAsPictures) {
  std::vector<CookItem> page = servicePage("鸡");
  ASSERT_GE(page.size(), 2u);
  page.resize(2);
  const std::string good = page[0].cbSmallPic;
  const std::string bad = page[1].cbSmallPic;
  const std::string badFile = bad.substr(bad.rfind('/') + 1);
  standin().misbehaviour().add({standins::Fault::NotXml, {}, badFile, -1});

  CountingList& list = show();
  list.setIsLoadingNew(true);
  list.showPage(page, 2);
  ASSERT_TRUE(spinUntil([&] { return list.icons().contains(md5(good)); }));
  ASSERT_TRUE(spinUntil([&] { return !standin().requests().withPathEnding(badFile).empty(); }));
  ASSERT_TRUE(
      spinUntil([&] { return seen(list.queueArray().front()->requestsCount()) == 0; }));  // both replies handled
  // Every reply read and every decode landed: a picture taken from the bad one would be shown and
  // cached by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_FALSE(list.icons().contains(md5(bad)));
  EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(md5(good)));
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(bad)));

  auto* row = list.tableView().cellForRow({0, 0});
  ASSERT_NE(row, nullptr);
  auto* shown = dynamic_cast<ImageTextGrid*>(row->contentView().viewWithTag(1001));
  auto* placeholder = dynamic_cast<ImageTextGrid*>(row->contentView().viewWithTag(1002));
  EXPECT_EQ(kit::imageName(shown->imageView().image()), "");
  EXPECT_FALSE(shown->activityView().isAnimating());
  EXPECT_EQ(kit::imageName(placeholder->imageView().image()), CookbookListViewController::kPlaceholderPicture);

  // More pages and reloads ask for no picture again.
  list.setIsLoadingMore(true);
  list.showPage(records(0, 2), 4);
  list.tableView().reloadData();
  kit::simulate::layoutAll();
  // A picture asked again would have been answered by the stand-in, and so counted there, by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(standin().requests().withPathEnding(badFile).size(), 1u);
  EXPECT_EQ(standin().requests().withPathEnding(good.substr(good.rfind('/') + 1)).size(), 1u);

  // A second screen finds the good picture in the disk cache and asks the service for nothing.
  const std::size_t before = standin().requests().count();
  CountingList& again = show();
  again.setIsLoadingNew(true);
  again.showPage({page[0]}, 1);
  again.tableView().reloadData();
  kit::simulate::layoutAll();
  ASSERT_TRUE(spinUntil([&] { return again.icons().contains(md5(good)); }));
  EXPECT_EQ(standin().requests().count(), before);
}

// A picture whose load ends without one, answered 404 or held past its time (asked twice), shows
// the placeholder with its ring still, so no timer runs for it; the next visit asks for it again.
TEST_F(CookbookListScreenTest, AFailedPictureStopsItsRingUntilTheNextVisit) {
  struct Case {
    const char* what;
    standins::Fault fault;
    std::size_t recipe;  // of the page: each case a picture of its own, none cached by the one before
  };
  for (const Case c : {Case{"answered 404", standins::Fault::Status, 0}, Case{"held", standins::Fault::Hold, 1}}) {
    SCOPED_TRACE(c.what);
    std::vector<CookItem> page = servicePage("鱼");
    ASSERT_GT(page.size(), c.recipe);
    page = {page[c.recipe]};
    const std::string file = page[0].cbSmallPic.substr(page[0].cbSmallPic.rfind('/') + 1);
    standin().misbehaviour().clear();
    standin().requests().clear();
    standin().misbehaviour().add({.fault = c.fault, .match = file, .times = -1, .status = 404});
    std::optional<testsupport::SteppedTimeouts> timeouts;
    if (c.fault == standins::Fault::Hold) timeouts.emplace();

    CountingList& list = show();
    list.setIsLoadingNew(true);
    list.showPage(page, 1);
    auto grid = [&] {
      auto* row = list.tableView().cellForRow({0, 0});
      return row ? dynamic_cast<ImageTextGrid*>(row->contentView().viewWithTag(1001)) : nullptr;
    };
    // Before the loop turns again no answer can have reached the screen: the ring turns while the
    // picture may come (a 404 may be back by the time the stand-in is seen to have the request).
    kit::simulate::layoutAll();
    ASSERT_NE(grid(), nullptr);
    EXPECT_TRUE(grid()->activityView().isAnimating()) << "the ring turns while the picture may come";
    ASSERT_TRUE(spinUntil([&] { return !standin().requests().withPathEnding(file).empty(); }));

    const auto asks = [&] { return standin().requests().withPathEnding(file).size(); };
    const auto ended = [&] { return list.queueArray().front()->requestsCount() == 0; };
    if (timeouts) {
      // Each attempt is timed out only once the stand-in holds it: one given up on its way there
      // would reach it late (after the count below), or never.
      timeouts->clock().advance(std::chrono::seconds(static_cast<int>(CountingList::kRequestTimeoutSeconds)) +
                                std::chrono::milliseconds(1));
      ASSERT_TRUE(spinUntil([&] { return seen(asks()) == 2; })) << "the attempt after the time-out";
      ASSERT_TRUE(timeouts->stepUntil(ended, std::chrono::seconds(5), 60)) << "the held picture never ended";
    } else {
      ASSERT_TRUE(spinUntil(ended));
    }
    kit::processEvents();
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(kit::imageName(grid()->imageView().image()), CookbookListViewController::kPlaceholderPicture);
    EXPECT_FALSE(grid()->activityView().isAnimating());
    // A turning ring never lets its timer go; what else moved (the tab coming in) comes to rest.
    EXPECT_TRUE(spinUntil([] { return kit::runningTimers().empty(); }))
        << kit::runningTimers().size() << " timers run after the load ended";
    timeouts.reset();

    // Visited again (a screen pushed over it, then gone back from), it asks for the picture again,
    // once.
    standin().misbehaviour().clear();
    const std::size_t asked = asks();
    EXPECT_EQ(asked, c.fault == standins::Fault::Hold ? 2u : 1u) << "the attempts before the visit";
    nav_->pushViewController(std::make_shared<kit::ViewController>(), false);
    nav_->popViewController(false);
    kit::simulate::layoutAll();
    ASSERT_TRUE(spinUntil([&] {
      const bool shown = list.icons().contains(md5(page[0].cbSmallPic));
      return holds(asks() == asked + 1 && shown)
             << asks() - asked << " asks since the visit, the picture " << (shown ? "shown" : "not shown");
    }));
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
    EXPECT_EQ(asks(), asked + 1) << "asked again more than once";
  }
}

}  // namespace
}  // namespace hometest

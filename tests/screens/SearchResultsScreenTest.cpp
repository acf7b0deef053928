// The keyword results: pages asked with s and l, the load-more row only while more remain, pull to
// refresh, the empty result, the keyword escaped in the request and shown as typed, offline, a
// misbehaving service, and a tapped recipe opening the detail screen.

#include <gtest/gtest.h>

#include <set>

#include "SearchScreensFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "screens/SearchCookListViewController.h"
#include "support/Spin.h"
#include "ui/ScreenSetup.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kListPath = "get_cookbook_list_by_keyword.php";

class SearchResultsScreenTest : public SearchScreensTest {
 protected:
  SearchCookListViewController& search(const std::string& keyword) {
    // As the search screen does: set up, then shown.
    results_ = std::make_shared<SearchCookListViewController>();
    results_->setupWithKeyword(keyword);
    showInSearchTab(results_);
    return *results_;
  }
  bool waitForPage() {
    return spinUntil([&] { return !results_->isLoadingNew() && !results_->isLoadingMore(); });
  }
  std::vector<standins::RecordedRequest> listRequests() { return standin().requests().withPathEnding(kListPath); }
  void TearDown() override {
    closeShell();
    results_.reset();
    SearchScreensTest::TearDown();
  }

  std::shared_ptr<SearchCookListViewController> results_;
};

// Page after page with s = the recipes listed and l = 10, no duplicates, until the total is
// reached; then pulling up asks for nothing more and the load-more row is gone.
TEST_F(SearchResultsScreenTest, PagesUntilTheTotalIsListed) {
  SearchCookListViewController& list = search("鸡");
  EXPECT_TRUE(list.spinner().isAnimating());
  ASSERT_TRUE(spinUntil([&] { return seen(list.items().size()) == 10; }));
  const int total = list.total();
  ASSERT_GT(total, 10) << "the sample data needs more than one page of 鸡";
  ASSERT_LE(total, 60);
  EXPECT_FALSE(list.spinner().isAnimating());
  EXPECT_EQ(list.tableView().numberOfRows(0), 6);  // five grid rows and the load-more row

  int pages = 1;
  while (static_cast<int>(list.items().size()) < total) {
    const std::size_t listed = list.items().size();
    list.pullUpToRefresh();
    EXPECT_TRUE(list.isLoadingMore());
    ASSERT_TRUE(waitForPage());
    ASSERT_GT(list.items().size(), listed);
    const auto asked = listRequests().back();
    EXPECT_EQ(asked.param("s"), std::to_string(listed));
    EXPECT_EQ(asked.param("l"), "10");
    ++pages;
  }
  std::set<std::string> ids;
  for (const auto& item : list.items()) ids.insert(item.cbId);
  EXPECT_EQ(static_cast<int>(ids.size()), total);
  EXPECT_EQ(list.tableView().numberOfRows(0), (total + 1) / 2);

  list.pullUpToRefresh();
  // A page asked for is marked loading at once; none marked means none was asked.
  EXPECT_FALSE(list.isLoadingMore());
  EXPECT_EQ(static_cast<int>(listRequests().size()), pages);
  EXPECT_EQ(listRequests().front().param("s"), "0");
}

// A short first page shows no load-more row; a keyword that finds nothing shows the one empty row.
TEST_F(SearchResultsScreenTest, ShortAndEmptyResults) {
  SearchCookListViewController& list = search("红烧肉");
  ASSERT_TRUE(waitForPage());
  ASSERT_GT(list.items().size(), 0u);
  ASSERT_LT(list.items().size(), 10u);
  EXPECT_EQ(list.tableView().numberOfRows(0), static_cast<int>(list.items().size() + 1) / 2);

  SearchCookListViewController& none = search("没有这道菜");
  ASSERT_TRUE(waitForPage());
  EXPECT_EQ(none.tableView().numberOfRows(0), 1);
  kit::simulate::layoutAll();
  EXPECT_NE(uitest::findLabel(none.tableView(), CookbookListViewController::kEmptyResultText), nullptr);
}

// Pulling down empties the list and asks for the first page again.
TEST_F(SearchResultsScreenTest, PullDownStartsAgainFromTheFirstPage) {
  SearchCookListViewController& list = search("鸡");
  ASSERT_TRUE(waitForPage());
  list.pullUpToRefresh();
  ASSERT_TRUE(waitForPage());
  ASSERT_GT(list.items().size(), 10u);

  list.pullDownToRefresh();
  EXPECT_TRUE(list.items().empty());
  EXPECT_FALSE(list.spinner().isAnimating());
  ASSERT_TRUE(waitForPage());
  EXPECT_EQ(list.items().size(), 10u);
  EXPECT_EQ(listRequests().back().param("s"), "0");
}

// Offline, a pull-down empties the list and shows the no-network alert (once per screen); the page
// ends there, so that the screen loads again once the network is back.
TEST_F(SearchResultsScreenTest, PullDownOfflineEmptiesTheListAndAlerts) {
  SearchCookListViewController& list = search("鸡");
  ASSERT_TRUE(waitForPage());
  setNetwork("none");
  list.pullDownToRefresh();
  list.pullDownToRefresh();
  EXPECT_TRUE(list.items().empty());
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  EXPECT_FALSE(list.isLoadingNew());
  EXPECT_EQ(list.refreshHeader()->state(), kit::RefreshState::Normal);

  setNetwork("wifi");
  list.pullDownToRefresh();
  ASSERT_TRUE(spinUntil([&] { return seen(list.items().size()) == 10; }));
}

// A failed search says so rather than "nothing found", and a tap on that row asks again; offline
// the same, with the pull-down as the other way to try again.
TEST_F(SearchResultsScreenTest, AFailedSearchSaysSoAndATapTriesAgain) {
  standin().misbehaviour().add({standins::Fault::CloseEarly, {}, kListPath, 1});
  kit::AlertView::queueAnswer(0);  // the user closes the alert first
  SearchCookListViewController& list = search("鸡");
  ASSERT_TRUE(waitForPage());
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 1);
  kit::simulate::layoutAll();
  EXPECT_EQ(uitest::findLabel(list.tableView(), CookbookListViewController::kEmptyResultText), nullptr);
  kit::Label* failed = uitest::findLabel(list.tableView(), CookbookListViewController::kLoadFailedText);
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*failed));
  ASSERT_TRUE(spinUntil([&] { return seen(list.items().size()) == 10; }));
  EXPECT_EQ(listRequests().size(), 2u);

  setNetwork("none");
  kit::AlertView::queueAnswer(0);
  list.pullDownToRefresh();
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  kit::simulate::layoutAll();
  EXPECT_NE(uitest::findLabel(list.tableView(), CookbookListViewController::kLoadFailedText), nullptr);
  setNetwork("wifi");
  failed = uitest::findLabel(list.tableView(), CookbookListViewController::kLoadFailedText);
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*failed));
  ASSERT_TRUE(spinUntil([&] { return seen(list.items().size()) == 10; }));
}

// A pull far enough down refreshes the first page; when it is in, the header closes by itself.
TEST_F(SearchResultsScreenTest, PullToRefreshClosesItsHeaderWhenThePageIsIn) {
  SearchCookListViewController& list = search("鸡");
  ASSERT_TRUE(waitForPage());
  kit::simulate::layoutAll();
  const std::size_t before = listRequests().size();
  kit::TableView& table = list.tableView();
  const kit::Point top = table.convertPointTo({160, 40}, nullptr);
  ASSERT_TRUE(kit::simulate::drag(top, {top.x, top.y + 200}, 20, 0.4));
  ASSERT_TRUE(spinUntil([&] { return seen(listRequests().size()) == before + 1; }));
  ASSERT_TRUE(spinUntil([&] { return list.items().size() == 10 && !list.isLoadingNew(); }));
  kit::simulate::layoutAll();
  EXPECT_EQ(list.refreshHeader()->state(), kit::RefreshState::Normal);
  EXPECT_EQ(table.contentInset().top, 0);
  EXPECT_EQ(table.contentOffset().y, 0) << "the header is out of sight";
}

// The keyword goes escaped, so that nothing in it adds a query key, and shows as typed.
TEST_F(SearchResultsScreenTest, KeywordIsEscapedInTheRequestAndShownAsTyped) {
  const std::string keyword = "红烧 肉&s=5";
  SearchCookListViewController& list = search(keyword);
  ASSERT_TRUE(waitForPage());
  ASSERT_EQ(listRequests().size(), 1u);
  const auto asked = listRequests().back();
  EXPECT_EQ(asked.query, "keyword=%E7%BA%A2%E7%83%A7%20%E8%82%89%26s%3D5&s=0&l=10");
  EXPECT_EQ(asked.param("keyword"), keyword);
  auto* title = dynamic_cast<kit::Label*>(list.navigationItem().titleView());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), keyword);
  EXPECT_TRUE(tabs().isOwnBarHidden());
}

class OpenedDetail : public kit::ViewController, public CookItemScreen {
 public:
  explicit OpenedDetail(const std::string& nib) : kit::ViewController(nib) {}
  void setupViewWithCookItem(const CookItem& item) override { shown = item; }
  CookItem shown;
};

// A tapped recipe opens the detail screen with that recipe.
TEST_F(SearchResultsScreenTest, TappedRecipeOpensTheDetailScreen) {
  SearchCookListViewController& list = search("鸡");
  ASSERT_TRUE(waitForPage());
  kit::simulate::layoutAll();
  auto* row = list.tableView().cellForRow({0, 1});
  ASSERT_NE(row, nullptr);
  kit::View* second = row->contentView().viewWithTag(1002);

  kit::ScreenFactory::add("CookbookDetailViewController",
                          [](const std::string& nib) { return std::make_shared<OpenedDetail>(nib); });
  ASSERT_TRUE(kit::simulate::tap(*second));
  kit::ScreenFactory::remove("CookbookDetailViewController");
  ASSERT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; }));
  auto* detail = dynamic_cast<OpenedDetail*>(nav().topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->nibName(), "CookbookDetailViewController");
  EXPECT_EQ(detail->shown.cbId, list.items()[3].cbId);
}

// Garbage, a "0001" reply or a server error end the page without alert or crash; a screen that goes
// while its request hangs hears nothing more of it.
TEST_F(SearchResultsScreenTest, MisbehavingServiceEndsThePageQuietly) {
  for (auto fault : {standins::Fault::NotXml, standins::Fault::ResultFail, standins::Fault::Status}) {
    standin().misbehaviour().add({fault, {}, kListPath, 1});
    SearchCookListViewController& list = search("鸡");
    ASSERT_TRUE(waitForPage());
    EXPECT_TRUE(list.items().empty());
    EXPECT_FALSE(list.spinner().isAnimating());
    kit::simulate::layoutAll();
    EXPECT_NE(uitest::findLabel(list.tableView(), CookbookListViewController::kLoadFailedText), nullptr);
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty());

  standin().misbehaviour().add({standins::Fault::Hang, {}, kListPath, 1});
  search("鸡");
  ASSERT_TRUE(spinUntil([&] { return seen(listRequests().size()) == 4; }));
  EXPECT_TRUE(results_->isLoadingNew());
  closeShell();
  results_.reset();
  standin().misbehaviour().clear();
  // Its request ended and reported on the main thread: a gone screen that heard of it would have
  // failed under the sanitizer by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
}

}  // namespace
}  // namespace searchtest

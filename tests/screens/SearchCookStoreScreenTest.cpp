// The older search screen: topics kept in their file once received, the shared history, tips with
// their next page and their status rows; a row only fills the search field.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "SearchScreensFixture.h"
#include "kit/Paths.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "model/DateStr.h"
#include "screens/SearchCookStoreCell.h"
#include "screens/SearchCookStoreViewController.h"
#include "store/ShopRecordDao.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "ui/MoreTableCell.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kTopicPath = "topic_list_utf8.xml";

class SearchCookStoreScreenTest : public SearchScreensTest {
 protected:
  SearchCookStoreViewController& open() {
    screen_ = std::make_shared<SearchCookStoreViewController>();
    showInSearchTab(screen_);
    return *screen_;
  }
  std::filesystem::path topicFile() { return kit::Paths::tmp() / SearchCookStoreViewController::kTopicFile; }
  void TearDown() override {
    closeShell();
    screen_.reset();
    SearchScreensTest::TearDown();
  }
  std::shared_ptr<SearchCookStoreViewController> screen_;
};

// The first good topic reply is kept in its file and used from then on, whatever the service says;
// without the file a bad reply shows nothing. A topic row fills the search field.
TEST_F(SearchCookStoreScreenTest, TopicsAreKeptInTheirFile) {
  standin().misbehaviour().add({standins::Fault::NotXml, {}, kTopicPath, 1});
  SearchCookStoreViewController& bad = open();
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(kTopicPath)) == 1; }));
  ASSERT_TRUE(spinUntil([&] { return !bad.topicsPending(); }));
  EXPECT_TRUE(bad.infoKeywords().empty());
  EXPECT_FALSE(std::filesystem::exists(topicFile()));

  SearchCookStoreViewController& screen = open();
  ASSERT_TRUE(spinUntil([&] { return !screen.infoKeywords().empty(); }));
  EXPECT_TRUE(std::filesystem::exists(topicFile()));
  const auto topics = screen.infoKeywords();
  EXPECT_EQ(topics.front().keyword, standin().service().data().topics.front().keyword);
  EXPECT_EQ(topics.front().detail, standin().service().data().topics.front().intro);
  kit::simulate::layoutAll();
  auto* row = dynamic_cast<SearchCookStoreCell*>(screen.tableView().cellForRow({0, 0}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->textLab().text(), topics.front().detail);
  screen.didSelectRow(screen.tableView(), {0, 0});
  EXPECT_EQ(screen.searchBar().text(), topics.front().keyword);

  standin().misbehaviour().add({standins::Fault::ResultFail, {}, kTopicPath, 1});
  SearchCookStoreViewController& later = open();
  ASSERT_TRUE(spinUntil([&] { return !later.infoKeywords().empty(); }));
  EXPECT_EQ(later.infoKeywords(), topics);
}

// The search key asks for tips, records the keyword (with its day, for the search tab too) and ends
// editing; an empty keyword does nothing. The history tab lists it; clearing needs "确定".
TEST_F(SearchCookStoreScreenTest, SearchKeyRecordsTheSharedHistory) {
  SearchCookStoreViewController& screen = open();
  ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
  EXPECT_NE(screen.custScroll(), nullptr);
  EXPECT_EQ(screen.tableView().frame().y(), 44);
  kit::simulate::pressReturn();
  // A search switches to the tips list and ends editing at once: neither happened, so none went.
  EXPECT_EQ(screen.tableViewDataMode(), SearchCookStoreViewController::kNormalMode);
  EXPECT_NE(screen.custScroll(), nullptr);
  EXPECT_EQ(requestsEnding(kTipsPath), 0u);

  kit::simulate::typeText("鱼");
  kit::simulate::pressReturn();
  ASSERT_TRUE(spinUntil([&] { return !screen.searRecordArr().empty(); }));
  EXPECT_EQ(screen.tableView().frame().y(), 77);
  EXPECT_EQ(screen.custScroll(), nullptr);
  ShopRecordDao store;
  ASSERT_TRUE(store.createDatabase());
  ASSERT_EQ(store.selectSearchRecord().size(), 1u);
  EXPECT_EQ(store.selectSearchRecord().front(), (SearchRecord{"鱼", DateStr::dateTimeNow("yyyy-MM-dd")}));

  ASSERT_TRUE(kit::simulate::tapAt(screen.buttonBar(), {200, 20}));
  EXPECT_EQ(screen.tableViewDataModeNormalMode(), SearchCookStoreViewController::kHistoryList);
  EXPECT_EQ(screen.searRecordHistory(), (std::vector<std::string>{"鱼"}));
  kit::simulate::layoutAll();
  EXPECT_NE(uitest::findLabel(screen.tableView(), SearchCookStoreViewController::kClearHistoryText), nullptr);
  kit::AlertView::queueAnswer(1);
  screen.didSelectRow(screen.tableView(), {0, 1});
  ASSERT_TRUE(spinUntil([&] { return screen.searRecordHistory().empty(); }));
  EXPECT_TRUE(store.selectSearchRecord().empty());
  kit::simulate::layoutAll();
  EXPECT_NE(uitest::findLabel(screen.tableView(), SearchCookStoreViewController::kNoHistoryText), nullptr);
}

// Tips page on with s; an empty answer shows "暂无结果", a failed one the failure text.
TEST_F(SearchCookStoreScreenTest, TipsPagesAndStatusRows) {
  SearchCookStoreViewController& screen = open();
  ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
  kit::simulate::typeText("鸡");
  ASSERT_TRUE(spinUntil([&] { return seen(screen.searRecordArr().size()) == 10; }));
  ASSERT_GT(screen.searRecordTotal(), 10);
  screen.didSelectRow(screen.tableView(), {0, 10});
  ASSERT_TRUE(spinUntil([&] { return seen(screen.searRecordArr().size()) > 10; }));
  EXPECT_EQ(standin().requests().withPathEnding(kTipsPath).back().param("s"), "10");
  EXPECT_FALSE(screen.isLoadingMore());
  screen.didSelectRow(screen.tableView(), {0, 3});
  EXPECT_EQ(screen.searchBar().text(), screen.searRecordArr()[3]);

  screen.keywordSearch("没有这道菜", 0);
  ASSERT_TRUE(
      spinUntil([&] { return uitest::findLabel(screen.tableView(), SearchCookStoreViewController::kNoResultTitle); }));

  standin().misbehaviour().add({standins::Fault::CloseEarly, {}, kTipsPath, 1});
  screen.keywordSearch("鸡", 0);
  ASSERT_TRUE(spinUntil([&] {
    kit::simulate::layoutAll();
    return uitest::findLabel(screen.tableView(), SearchCookStoreViewController::kFailureText) != nullptr;
  }));
}

// Further tips that do not come (no network, an error status, a reply that does not read) leave the
// tips shown and the more row saying the load failed, never loading on; a tap on it, with the
// service answering again, appends the next tips.
TEST_F(SearchCookStoreScreenTest, FailedFurtherTipsAreToldOnTheMoreRowAndATapLoadsThem) {
  using Failure = testsupport::RequestFailure;
  const Failure failures[] = {testsupport::kOffline, testsupport::kErrorStatus, testsupport::kUnreadableReply};
  const auto moreRow = [&]() -> kit::Label* {
    kit::TableView& list = screen_->tableView();
    list.scrollToRow({0, 10}, kit::TableViewScrollPosition::Bottom, false);
    kit::simulate::layoutAll();
    auto* cell = dynamic_cast<MoreTableCell*>(list.cellForRow({0, 10}));
    return cell ? &cell->title() : nullptr;
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    SearchCookStoreViewController& screen = open();
    ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
    kit::simulate::typeText("鸡");
    ASSERT_TRUE(
        spinUntil([&] { return screen.searRecordArr().size() == 10u && standin().requests().inFlight() == 0; }));
    const auto shown = screen.searRecordArr();
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = kTipsPath, .times = -1});
    } else {
      setNetwork("none");
    }
    ASSERT_NE(moreRow(), nullptr);
    ASSERT_TRUE(kit::simulate::tap(*moreRow()));
    ASSERT_TRUE(spinUntil([&] { return !screen.isLoadingMore(); }));
    ASSERT_NE(moreRow(), nullptr);
    EXPECT_EQ(moreRow()->text(), MoreTableCell::kLoadFailedTitle);
    EXPECT_EQ(screen.searRecordArr(), shown) << "the tips shown stay";
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(kit::simulate::tap(*moreRow()));
    ASSERT_TRUE(spinUntil([&] { return screen.searRecordArr().size() > 10u && !screen.isLoadingMore(); }));
    EXPECT_EQ(standin().requests().withPathEnding(kTipsPath).back().param("s"), "10");
    screen.searchBar().textField().resignFirstResponder();
  }
}

}  // namespace
}  // namespace searchtest

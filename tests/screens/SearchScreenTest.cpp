// The search tab: hot keywords (laid out, cached a day, bad replies dropped, a bad cached copy
// fetched again, offline alert once), tips while typing (each keystroke cancelling the last request,
// further tips paged, drawn over page 0 alone, gone with their text, offline without a spinner left
// turning), the history (dates, duplicates, quotes, clearing after the confirmation), the search
// key and the overlay.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "SearchScreensFixture.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "model/DateStr.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "store/DiskCache.h"
#include "store/ShopRecordDao.h"
#include "ui/ImageTextGrid.h"
#include "ui/MoreTableCell.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kHotPath = "get_cookbook_hotkey.php";

class SearchScreenTest : public SearchScreensTest {
 protected:
  SearchViewController& open() {
    screen_ = std::make_shared<SearchViewController>();
    showInSearchTab(screen_);
    return *screen_;
  }
  std::vector<kit::Button*> keywordButtons() {
    std::vector<kit::Button*> out;
    for (auto& child : screen_->hotKeywordsView().subviews())
      if (auto* button = dynamic_cast<kit::Button*>(child.get())) out.push_back(button);
    return out;
  }
  // The label texts of the list's visible rows, top to bottom.
  std::vector<std::string> rowTexts() {
    kit::simulate::layoutAll();
    std::vector<std::string> out;
    kit::TableView& list = screen_->keywordTipsTableView();
    for (int row = 0; row < list.numberOfRows(0); ++row) {
      list.scrollToRow({0, row}, kit::TableViewScrollPosition::None, false);
      kit::simulate::layoutAll();
      auto* cell = list.cellForRow({0, row});
      auto* label = cell ? uitest::findView<kit::Label>(*cell) : nullptr;
      out.push_back(label ? label->text() : "?");
    }
    return out;
  }
  void type(const std::string& text) {
    ASSERT_TRUE(screen_->searchBar().becomeFirstResponderOfField());
    kit::simulate::typeText(text);
  }
  std::string hotKey() { return md5(NetworkUtils::creatRequestWIFI(SearchViewController::kHotKeywordsPath)); }
  void TearDown() override {
    kit::Clock::install(nullptr);  // before the last events run: nothing may read a clock that is gone
    closeShell();
    screen_.reset();
    SearchScreensTest::TearDown();
  }

  std::shared_ptr<SearchViewController> screen_;
  kit::TestClock clock_;
};

// Ten hot keywords, three to a row at x 20, 120, 220 and y 10, 48, 86, 124; one request a day.
TEST_F(SearchScreenTest, HotKeywordsAreLaidOutAndFetchedOnceADay) {
  kit::TestClock& clock = clock_;
  kit::Clock::install(&clock);
  SearchViewController& screen = open();
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  EXPECT_EQ(requestsEnding(kHotPath), 1u);
  EXPECT_EQ(standin().requests().withPathEnding(kHotPath).front().query, "s=1&l=10");
  const auto buttons = keywordButtons();
  const double xs[] = {20, 120, 220};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i]->frame(), (kit::Rect{xs[i % 3], 10 + 38.0 * static_cast<double>(i / 3), 90, 28}));
    EXPECT_EQ(buttons[i]->currentTitle(), screen.hotKeywords()[i]);
  }
  EXPECT_EQ(screen.searchMode(), SearchViewController::kModeHistory);
  kit::Screen::snapshot(outputPath("search.png"));

  // Another visit within the day, online: from the cache, no request.
  clock.advance(std::chrono::hours(23));
  SearchViewController& again = open();
  EXPECT_EQ(again.hotKeywords().size(), 10u);
  // Opening sends the request at once: none pending now means none went.
  EXPECT_FALSE(again.hotKeywordsPending());
  EXPECT_EQ(requestsEnding(kHotPath), 1u);

  clock.advance(std::chrono::hours(2));
  open();
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(kHotPath)) == 2; }));
}

// A bad reply leaves page 0 empty and is not cached. Nothing alerts.
TEST_F(SearchScreenTest, BadHotKeywordRepliesShowAndKeepNothing) {
  for (auto fault :
       {standins::Fault::ResultFail, standins::Fault::NotXml, standins::Fault::Status, standins::Fault::CloseEarly}) {
    standin().misbehaviour().add({fault, {}, kHotPath, 1});
    const std::size_t before = requestsEnding(kHotPath);
    SearchViewController& screen = open();
    ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(kHotPath)) == before + 1; }));
    ASSERT_TRUE(spinUntil([&] { return !screen.hotKeywordsPending(); }));
    EXPECT_TRUE(screen.hotKeywords().empty());
    EXPECT_TRUE(keywordButtons().empty());
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(hotKey()));
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

// A cached entry that does not parse is no copy of the keywords: they are fetched as on a first
// start, shown, and the fresh reply is cached in its place. Nothing alerts.
TEST_F(SearchScreenTest, ACachedEntryThatDoesNotParseIsFetchedAgain) {
  open();
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  const std::optional<std::string> good = DiskCache::sharedCache().stringForKey(hotKey());
  ASSERT_TRUE(good);
  const std::string entries[] = {
      "\x1f\x8b\x08 garbage \xff\xfe",                          // garbage
      good->substr(0, good->size() / 2),                        // cut short
      "<xml><result>0000</result></xml>",                       // the wrong shape: no keywords
      "<xml><result>0001</result><keyword>鱼</keyword></xml>",  // a refusal kept by mistake
      R"({"keyword": ["鱼"]})",                                 // not XML at all
  };
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(DiskCache::sharedCache().setString(hotKey(), entry));
    const std::size_t before = requestsEnding(kHotPath);
    open();
    ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
    EXPECT_EQ(requestsEnding(kHotPath), before + 1);
    EXPECT_EQ(DiskCache::sharedCache().stringForKey(hotKey()), good);
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

// Offline: the cached keywords without alert; with none cached, the alert once per screen.
TEST_F(SearchScreenTest, OfflineUsesTheCacheOrAlertsOnce) {
  open();
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  setNetwork("none");
  SearchViewController& cached = open();
  EXPECT_EQ(cached.hotKeywords().size(), 10u);
  EXPECT_TRUE(kit::AlertView::shownLog().empty());

  DiskCache::sharedCache().removeCacheForKey(hotKey());
  SearchViewController& screen = open();
  screen.loadhotKeywords();
  screen.moveToViewAtIndex(0, false);
  EXPECT_EQ(alertsTitled(SearchViewController::kNoNetworkTitle), 1);
  EXPECT_TRUE(screen.hotKeywords().empty());
}

// Typing asks for tips of the text; a total above ten offers "显示更多", which asks for the next
// tips (s = the tips shown) and appends only new ones; a tip opens its results.
TEST_F(SearchScreenTest, TipsWhileTypingAndTheirNextPage) {
  SearchViewController& screen = open();
  type("鸡");
  EXPECT_EQ(screen.searchMode(), SearchViewController::kModeTips);
  ASSERT_TRUE(spinUntil([&] { return !screen.keywordTips().empty(); }));
  auto asked = standin().requests().withPathEnding(kTipsPath).back();
  EXPECT_EQ(asked.query, "keyword=%E9%B8%A1&l=10");
  ASSERT_EQ(screen.keywordTips().size(), 10u);
  ASSERT_GT(screen.keywordTipsTotal(), 10) << "the sample data needs more than ten tips for 鸡";
  auto rows = rowTexts();
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows.front(), screen.keywordTips().front());
  EXPECT_EQ(rows.back(), SearchViewController::kShowMoreTitle);

  const std::vector<std::string> first = screen.keywordTips();
  screen.didSelectRow(screen.keywordTipsTableView(), {0, 10});
  EXPECT_TRUE(screen.isLoadingMore());
  EXPECT_EQ(rowTexts().back(), "正在载入");
  ASSERT_TRUE(spinUntil([&] { return !screen.isLoadingMore(); }));
  asked = standin().requests().withPathEnding(kTipsPath).back();
  EXPECT_EQ(asked.param("s"), "10");
  ASSERT_GT(screen.keywordTips().size(), 10u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), screen.keywordTips().begin()));
  const std::set<std::string> unique(screen.keywordTips().begin(), screen.keywordTips().end());
  EXPECT_EQ(unique.size(), screen.keywordTips().size());

  const std::string tip = screen.keywordTips()[1];
  screen.didSelectRow(screen.keywordTipsTableView(), {0, 1});
  ASSERT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; }));
  auto* results = dynamic_cast<SearchCookListViewController*>(nav().topViewController());
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->keyword(), tip);
  EXPECT_EQ(screen.historyKeywords().front(), tip);
  EXPECT_EQ(screen.searchMode(), SearchViewController::kModeHistory);  // editing ended, as with the search key
}

// A total of ten or less never offers more; a failed or bad tips reply keeps the list and stops
// the spinner.
TEST_F(SearchScreenTest, FewTipsAndBadTipsReplies) {
  SearchViewController& screen = open();
  type("红烧肉");
  ASSERT_TRUE(spinUntil([&] { return !screen.spinner().isAnimating() && !screen.keywordTips().empty(); }));
  ASSERT_LE(screen.keywordTipsTotal(), 10);
  EXPECT_EQ(static_cast<int>(rowTexts().size()), static_cast<int>(screen.keywordTips().size()));

  const auto shown = screen.keywordTips();
  for (auto fault : {standins::Fault::NotXml, standins::Fault::ResultFail, standins::Fault::CloseEarly}) {
    standin().misbehaviour().add({fault, {}, kTipsPath, 1});
    const std::size_t before = requestsEnding(kTipsPath);
    screen.keywordSearch("红烧肉", 0);
    ASSERT_TRUE(spinUntil([&] { return requestsEnding(kTipsPath) == before + 1 && !screen.searchRequestPending(); }));
    EXPECT_FALSE(screen.spinner().isAnimating());
    EXPECT_EQ(screen.keywordTips(), shown);
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty());

  setNetwork("none");
  screen.keywordSearch("红烧肉", 0);
  screen.keywordSearch("红烧肉", 0);
  EXPECT_EQ(alertsTitled(SearchViewController::kNoNetworkTitle), 1);  // once while the screen shows
  EXPECT_FALSE(screen.spinner().isAnimating());
}

// Tips that could not be had, from a reply that does not read or from no reply, are told in their
// place, not shown as an empty list under the grey overlay; a tap on the line asks again.
TEST_F(SearchScreenTest, FailedTipsSaySoAndATapAsksAgain) {
  for (auto fault : {standins::Fault::NotXml, standins::Fault::CloseEarly}) {
    SCOPED_TRACE(static_cast<int>(fault));
    SearchViewController& screen = open();
    standin().misbehaviour().add({fault, {}, kTipsPath, 1});
    const std::size_t before = requestsEnding(kTipsPath);
    type("鱼");
    ASSERT_TRUE(spinUntil([&] { return requestsEnding(kTipsPath) == before + 1 && !screen.searchRequestPending(); }));
    EXPECT_TRUE(screen.tipsFailed());
    EXPECT_FALSE(screen.spinner().isAnimating());
    ASSERT_NE(screen.custScroll(), nullptr);
    EXPECT_TRUE(screen.custScroll()->isHidden()) << "the overlay of an empty list would hide the line";
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{SearchViewController::kTipsFailedText}));

    kit::TableView& list = screen.keywordTipsTableView();
    ASSERT_NE(list.cellForRow({0, 0}), nullptr);
    ASSERT_TRUE(kit::simulate::tap(*list.cellForRow({0, 0})));
    ASSERT_TRUE(spinUntil([&] { return !screen.keywordTips().empty(); }));
    EXPECT_FALSE(screen.tipsFailed());
    EXPECT_EQ(rowTexts().front(), screen.keywordTips().front());
    screen.searchBar().textField().resignFirstResponder();
  }
}

// Further tips that do not come, whatever the way (no network, no answer, an error status, a reply
// that does not read, a failed result, an answer held past its deadline): the tips shown stay and
// the load-more row says the load failed, not "显示更多" as if nothing had been tried; a tap on it,
// with the service answering again, appends the next tips.
TEST_F(SearchScreenTest, FailedFurtherTipsAreToldOnTheMoreRowAndATapLoadsThem) {
  testsupport::SteppedTimeouts timeouts;
  using Failure = testsupport::RequestFailure;
  const auto& failures = testsupport::kEveryRequestFailure;
  const auto tapMoreRow = [&] {
    kit::TableView& list = screen_->keywordTipsTableView();
    list.scrollToRow({0, 10}, kit::TableViewScrollPosition::Bottom, false);
    kit::simulate::layoutAll();
    return list.cellForRow({0, 10}) && kit::simulate::tap(*list.cellForRow({0, 10}));
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    SearchViewController& screen = open();
    type("鸡");
    ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() == 10u && !screen.searchRequestPending(); }));
    const auto shown = screen.keywordTips();
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = kTipsPath, .times = -1});
    } else {
      setNetwork("none");
    }
    ASSERT_TRUE(tapMoreRow());
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 1; }));
      EXPECT_EQ(rowTexts().back(), MoreTableCell::kLoadingTitle);
      ASSERT_TRUE(timeouts.stepUntil([&] { return !screen.isLoadingMore(); }, std::chrono::seconds(30), 20));
    }
    ASSERT_TRUE(spinUntil([&] { return !screen.isLoadingMore() && !screen.searchRequestPending(); }));
    EXPECT_EQ(rowTexts().back(), MoreTableCell::kLoadFailedTitle);
    EXPECT_EQ(screen.keywordTips(), shown) << "the tips shown stay";
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(tapMoreRow());
    ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() > 10u && !screen.isLoadingMore(); }));
    EXPECT_EQ(standin().requests().withPathEnding(kTipsPath).back().param("s"), "10");
    const auto rows = rowTexts();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), MoreTableCell::kLoadFailedTitle), 0);
    screen.searchBar().textField().resignFirstResponder();
  }
}

// Offline, typing asks for tips at every keystroke: one alert while the screen shows, no spinner
// left turning, and a load-more row that can be tapped again. Coming back to the screen alerts again.
TEST_F(SearchScreenTest, OfflineTypingAlertsOnceAndLeavesNothingLoading) {
  SearchViewController& screen = open();
  type("鸡");
  ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() == 10u && !screen.spinner().isAnimating(); }));
  setNetwork("none");
  kit::TableView& list = screen.keywordTipsTableView();
  list.scrollToRow({0, 10}, kit::TableViewScrollPosition::Bottom, false);
  kit::simulate::layoutAll();
  ASSERT_NE(list.cellForRow({0, 10}), nullptr);
  ASSERT_TRUE(kit::simulate::tap(*list.cellForRow({0, 10})));
  EXPECT_FALSE(screen.isLoadingMore());
  EXPECT_EQ(rowTexts().back(), MoreTableCell::kLoadFailedTitle) << "the row says so, to be tapped again";
  EXPECT_EQ(alertsTitled(SearchViewController::kNoNetworkTitle), 1);
  // Keys go to the alert while it is up: the user closes it first.
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));

  kit::simulate::typeText("abc");
  EXPECT_EQ(screen.searchBar().text(), "鸡abc");
  EXPECT_EQ(alertsTitled(SearchViewController::kNoNetworkTitle), 1);
  EXPECT_FALSE(screen.spinner().isAnimating());
  EXPECT_FALSE(screen.searchRequestPending());

  // Another screen over this one and back: the screen comes into view again.
  screen.searchBar().textField().resignFirstResponder();
  nav().pushViewController(std::make_shared<kit::ViewController>(), false);
  nav().popViewController(false);
  type("d");
  EXPECT_EQ(alertsTitled(SearchViewController::kNoNetworkTitle), 2);
  EXPECT_FALSE(screen.spinner().isAnimating());
}

// The tips cover the hot keywords (nothing of page 0 can be seen or touched through them); emptying
// the field takes the tips away; a tip's results lead back to a screen whose tabs work.
TEST_F(SearchScreenTest, TipsCoverTheHotKeywordsAndGoWithTheirText) {
  SearchViewController& screen = open();
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  kit::Button& firstKeyword = *keywordButtons().front();
  const kit::Point keywordPoint = firstKeyword.convertPointTo({45, 14}, nullptr);
  type("鸡");
  ASSERT_TRUE(spinUntil([&] { return !screen.keywordTips().empty() && !screen.spinner().isAnimating(); }));
  kit::simulate::layoutAll();
  kit::View* hit = window().hitTest(keywordPoint);
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit->isDescendantOf(&screen.keywordTipsTableView())) << "a tip lies where the hot keyword was";
  EXPECT_TRUE(screen.hotKeywordsView().isHidden()) << "the hot keywords are out of sight";
  EXPECT_NE(screen.keywordTipsTableView().backgroundColor(), kit::Color::clear());

  kit::simulate::pressBackspace();
  EXPECT_EQ(screen.searchBar().text(), "");
  EXPECT_TRUE(screen.keywordTips().empty());
  EXPECT_EQ(screen.searchMode(), SearchViewController::kModeHistory);
  ASSERT_NE(screen.custScroll(), nullptr);
  EXPECT_FALSE(screen.custScroll()->isHidden());
  EXPECT_FALSE(screen.hotKeywordsView().isHidden());

  kit::simulate::typeText("鸡");
  ASSERT_TRUE(spinUntil([&] { return !screen.keywordTips().empty() && !screen.spinner().isAnimating(); }));
  kit::simulate::layoutAll();
  const std::string tip = screen.keywordTips()[1];
  ASSERT_NE(screen.keywordTipsTableView().cellForRow({0, 1}), nullptr);
  ASSERT_TRUE(kit::simulate::tap(*screen.keywordTipsTableView().cellForRow({0, 1})));
  ASSERT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; }));
  auto* results = dynamic_cast<SearchCookListViewController*>(nav().topViewController());
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->keyword(), tip);
  EXPECT_EQ(screen.searchBar().text(), tip) << "the field shows the tip searched, not the text typed";
  nav().popViewController(false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(screen.tabButton(1)));
  EXPECT_EQ(nav().viewControllers().size(), 1u) << "the tab row takes the tap, not a tip";
  EXPECT_EQ(screen.currentPageIndex(), 1);
  EXPECT_EQ(rowTexts().front(), tip) << "the history lists the tip searched";
}

// While the field is edited the microphone leaves it, so a tap on the field's clear button clears
// the text; when editing ends it comes back.
TEST_F(SearchScreenTest, TheMicrophoneLeavesTheFieldWhileTyping) {
  SearchViewController& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.searchBar()));
  ASSERT_TRUE(screen.searchBar().textField().isFirstResponder());
  kit::simulate::typeText("鸡蛋");
  kit::simulate::layoutAll();
  EXPECT_EQ(screen.voiceButton().alpha(), 0);
  EXPECT_GE(screen.voiceButton().frame().x(), screen.searchBar().frame().maxX());
  kit::TextField& field = screen.searchBar().textField();
  // The clear button sits at the field's right end.
  ASSERT_TRUE(kit::simulate::tapAt(field, {field.bounds().width() - 16, field.bounds().height() / 2}));
  EXPECT_EQ(screen.searchBar().text(), "");
  EXPECT_EQ(nav().viewControllers().size(), 1u) << "no voice search opened";

  ASSERT_NE(screen.custScroll(), nullptr);
  ASSERT_TRUE(kit::simulate::tap(*screen.custScroll()));
  EXPECT_EQ(screen.voiceButton().alpha(), 1);
  EXPECT_EQ(screen.voiceButton().frame().x(), 320 - 49);
  EXPECT_GE(screen.voiceButton().frame().x(), screen.searchBar().frame().maxX());
}

// Twenty characters typed quickly: every request but the last is cancelled, so at most one answer
// reaches the screen (the stand-in counts the answers that found the client still waiting). The
// stand-in holds every answer until the earlier requests have ended, however slowly the typing ran.
TEST_F(SearchScreenTest, QuickTypingLeavesOneTipsRequestStanding) {
  SearchViewController& screen = open();
  standin().misbehaviour().add({standins::Fault::Hold, {}, kTipsPath, -1});
  ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
  const std::string text = "鸡蛋豆腐排骨南瓜土豆茄子面条蛋糕红烧肉鱼汤";
  std::size_t offset = 0;
  for (int i = 0; i < 20; ++i) {
    const std::size_t next = offset + 3;  // each of these characters is three bytes in UTF-8
    kit::simulate::typeText(text.substr(offset, 3));
    offset = next;
    kit::processEvents();
  }
  EXPECT_EQ(screen.searchBar().text(), text.substr(0, 60));
  auto& log = standin().requests();
  const auto askedForAll = [&] {
    const auto sent = log.withPathEnding(kTipsPath);
    return std::any_of(sent.begin(), sent.end(),
                       [&](const auto& r) { return r.param("keyword") == text.substr(0, 60); });
  };
  // Only the last request is left: every earlier one ended (its connection closed) with no answer.
  ASSERT_TRUE(spinUntil(askedForAll));
  ASSERT_TRUE(spinUntil([&] { return seen(kit::httpRequestsUnderway()) == 1; }));
  standin().misbehaviour().clear();  // the held answers go now
  ASSERT_TRUE(spinUntil([&] { return !screen.spinner().isAnimating(); }));
  ASSERT_TRUE(spinUntil([&] { return seen(log.delayedAnswersDelivered()) == 1; }));
  // Cancelled requests may still reach the stand-in late; none of them finds the client waiting.
  EXPECT_EQ(log.delayedAnswersDelivered(), 1u);
}

// The history lists keywords newest first with their first day; a keyword searched again keeps its
// row; quotes and SQL are kept as typed; clearing asks first and "取消" keeps everything.
TEST_F(SearchScreenTest, HistoryRowsDatesAndClearing) {
  SearchViewController& screen = open();
  screen.moveToViewAtIndex(1, false);
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{SearchViewController::kNoHistoryText}));
  EXPECT_EQ(screen.keywordTipsTableView().rectForRow({0, 0}).height(), screen.keywordTipsTableView().frame().height());

  const std::string tricky = "妈妈's 菜'); delete from searchRecord; --";
  for (const std::string& keyword : {std::string("鱼"), tricky, std::string("鱼")}) {
    screen.cookSearchByKeyword(keyword);
    nav().popToRootViewController(false);
  }
  const std::string today = DateStr::dateTimeNow("yyyy-MM-dd");
  EXPECT_EQ(screen.historyKeywords(), (std::vector<std::string>{tricky, "鱼"}));
  EXPECT_EQ(screen.historyDate(), (std::vector<std::string>{today, today}));
  ShopRecordDao store;
  ASSERT_TRUE(store.createDatabase());
  EXPECT_EQ(store.selectSearchRecord().front().shopName, tricky);

  screen.loadHistoryKeywords();
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{tricky, "鱼", SearchViewController::kClearHistoryText}));
  auto* dateLabel = uitest::findLabel(*screen.keywordTipsTableView().cellForRow({0, 0}), today);
  ASSERT_NE(dateLabel, nullptr);
  EXPECT_EQ(dateLabel->frame().x(), 250);

  kit::AlertView::queueAnswer(0);
  screen.didSelectRow(screen.keywordTipsTableView(), {0, 2});
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, SearchViewController::kClearQuestion);
  EXPECT_EQ(kit::AlertView::shownLog().back().buttons, (std::vector<std::string>{"取消", "确定"}));
  EXPECT_EQ(screen.historyKeywords().size(), 2u);

  kit::AlertView::queueAnswer(1);
  screen.didSelectRow(screen.keywordTipsTableView(), {0, 2});
  ASSERT_TRUE(spinUntil([&] { return screen.historyKeywords().empty(); }));
  EXPECT_TRUE(store.selectSearchRecord().empty());
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{SearchViewController::kNoHistoryText}));
}

// The search key searches the text typed, but not an empty one; the overlay dims the list while the
// field is empty and a touch on it ends the editing, back to the history.
TEST_F(SearchScreenTest, SearchKeyAndOverlay) {
  SearchViewController& screen = open();
  ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
  ASSERT_NE(screen.custScroll(), nullptr);
  EXPECT_EQ(screen.custScroll()->frame().y(), 44);
  EXPECT_EQ(screen.searchBar().frame().width(), 320);

  kit::simulate::typeText("   ");
  kit::simulate::pressReturn();
  // A search ends the editing and opens its results at once: the overlay stays, nothing opened.
  EXPECT_NE(screen.custScroll(), nullptr);
  EXPECT_EQ(nav().viewControllers().size(), 1u);
  EXPECT_TRUE(screen.historyKeywords().empty());

  kit::simulate::pressBackspace();
  kit::simulate::pressBackspace();
  kit::simulate::pressBackspace();
  ASSERT_NE(screen.custScroll(), nullptr);
  EXPECT_FALSE(screen.custScroll()->isHidden());
  ASSERT_TRUE(kit::simulate::tap(*screen.custScroll()));
  EXPECT_EQ(screen.custScroll(), nullptr);
  EXPECT_EQ(screen.searchMode(), SearchViewController::kModeHistory);
  EXPECT_EQ(screen.searchBar().frame().width(), 320 - 52);

  ASSERT_TRUE(screen.searchBar().becomeFirstResponderOfField());
  kit::simulate::typeText("排骨");
  kit::simulate::pressReturn();
  ASSERT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; }));
  auto* results = dynamic_cast<SearchCookListViewController*>(nav().topViewController());
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->keyword(), "排骨");
  EXPECT_TRUE(tabs().isOwnBarHidden());
  EXPECT_EQ(screen.historyKeywords(), (std::vector<std::string>{"排骨"}));
  ASSERT_TRUE(spinUntil([&] { return !results->items().empty(); }));
  kit::simulate::layoutAll();
  kit::Screen::snapshot(outputPath("results.png"));
  nav().popViewController(false);
  EXPECT_FALSE(tabs().isOwnBarHidden());
}

// Escape in the field ends the editing as a touch on the overlay does, whether the overlay dims the
// pages (nothing typed) or tips cover them; the tab's root screen then keeps the key.
TEST_F(SearchScreenTest, EscapeInTheFieldEndsTheEditing) {
  SearchViewController& screen = open();
  for (const std::string typed : {"", "鸡"}) {
    SCOPED_TRACE("typed: " + typed);
    ASSERT_TRUE(kit::simulate::tap(screen.searchBar()));
    kit::simulate::typeText(typed);
    ASSERT_NE(screen.custScroll(), nullptr);
    kit::simulate::pressEscape();
    EXPECT_EQ(screen.custScroll(), nullptr);
    EXPECT_FALSE(screen.searchBar().textField().isEditing());
    EXPECT_EQ(screen.searchMode(), SearchViewController::kModeHistory);
    EXPECT_EQ(screen.searchBar().frame().width(), 320 - 52);
  }
  kit::simulate::pressEscape();
  EXPECT_EQ(nav().viewControllers().size(), 1u);
  EXPECT_EQ(screen.custScroll(), nullptr);
}

// Once a search's pages have loaded with pictures that had to be fetched, the results ask for no
// frame while nobody touches them: no loading mark keeps turning in a recycled cell, an empty place
// of the last row or a row scrolled away. Counted as the redraws asked for (offscreen too) and, in a
// real window, as the paints of the desktop window.
TEST_F(SearchScreenTest, IdleResultsDrawNothing) {
  // The status bar's clock stands still: its minute turning during the idle check is a frame.
  kit::Clock::install(&clock_);
  open();
  type("鸡");
  kit::simulate::pressReturn();
  ASSERT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; }));
  auto* results = dynamic_cast<SearchCookListViewController*>(nav().topViewController());
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(spinUntil([&] { return seen(results->items().size()) == 10; }));

  // Down to the load-more row with the mouse wheel (a drag past the end would load the page by
  // itself), and a tap on it.
  kit::TableView& table = results->tableView();
  kit::Label* more = nullptr;
  for (int turns = 0; turns < 20 && !more; ++turns) {
    kit::simulate::layoutAll();
    more = uitest::findLabel(table, MoreTableCell::kMoreTitle);
    if (more && kit::simulate::canTouch(*more, more->bounds().center())) break;
    more = nullptr;
    ASSERT_TRUE(kit::simulate::wheel(table, 3));
  }
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*more));
  ASSERT_TRUE(spinUntil([&] { return results->items().size() > 10 && !results->isLoadingMore(); }));

  // Every picture on screen in place: nothing is waiting any more.
  auto picturesPending = [&] {
    kit::simulate::layoutAll();
    for (kit::TableViewCell* cell : table.visibleCells())
      for (const auto& child : cell->contentView().subviews())
        if (auto* grid = dynamic_cast<ImageTextGrid*>(child.get()); grid && !grid->isHidden())
          if (grid->activityView().isAnimating()) return true;
    return false;
  };
  ASSERT_TRUE(spinUntil([&] { return !picturesPending(); }));
  // What the last moves leave settles first (the last picture's frame, a scroll indicator going,
  // the desktop window taking the focus): the screen goes quiet, which a turning mark never lets it.
  unsigned lastAsked = kit::ui::redrawRequestCount();
  auto quietSince = std::chrono::steady_clock::now();
  ASSERT_TRUE(spinUntil([&] {
    if (kit::ui::redrawRequestCount() != lastAsked) {
      lastAsked = kit::ui::redrawRequestCount();
      quietSince = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(300);
  }));

  const unsigned asked = kit::ui::redrawRequestCount();
  const unsigned painted = kit::ui::screenPaintCount();
  ASSERT_TRUE(testsupport::timersTurned());  // an idle screen asks for no frame, whatever timer ran
  EXPECT_EQ(kit::ui::redrawRequestCount() - asked, 0u);
  EXPECT_EQ(kit::ui::screenPaintCount() - painted, 0u);
}

// The tab buttons move between the hot keywords and the history.
TEST_F(SearchScreenTest, TabButtonsSwitchPages) {
  SearchViewController& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.tabButton(1)));
  EXPECT_EQ(screen.currentPageIndex(), 1);
  EXPECT_EQ(screen.oldPageIndex(), 1);
  EXPECT_EQ(screen.scrollView().contentOffset().x, screen.scrollView().frame().width());
  ASSERT_TRUE(kit::simulate::tap(screen.tabButton(0)));
  EXPECT_EQ(screen.currentPageIndex(), 0);
  EXPECT_EQ(screen.scrollView().contentOffset().x, 0);
}

}  // namespace
}  // namespace searchtest

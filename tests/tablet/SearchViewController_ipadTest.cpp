// The tablet search tab: hot keywords in rows of five from the cache or the stand-in, the history
// with its clearing, tips while typing with the "显示更多" rule and their failures told with a retry,
// the search button and return key,
// and the voice panel's opening, turning and closing, and the voice screen in it posting its phrases.

#include <gtest/gtest.h>

#include <map>

#include <optional>
#include <set>

#include "TabletFixture.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchLists.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceRecognize.h"
#include "screens/VoiceViewController.h"
#include "store/KeywordDataBase.h"
#include "store/DiskCache.h"
#include "support/ColourContrast.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "tablet/screens/SearchViewController_ipad.h"
#include "ui/MoreTableCell.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kHotPath = "get_cookbook_hotkey.php";
constexpr const char* kTipsPath = "get_cookbook_tips.php";

class SearchViewController_ipadTest : public TabletTest {
 protected:
  SearchViewController_ipad& open() {
    screen_ = std::make_shared<SearchViewController_ipad>();
    nav_ = std::make_shared<kit::NavigationController>(screen_);
    window().setRootViewController(nav_);
    screen_->view().layoutIfNeeded();
    return *screen_;
  }
  std::vector<kit::Button*> keywordButtons() {
    std::vector<kit::Button*> out;
    for (const auto& container : screen_->hotKeywordsView().subviews())
      for (const auto& b : container->subviews())
        if (auto* button = dynamic_cast<kit::Button*>(b.get())) out.push_back(button);
    return out;
  }
  std::string hotKey(bool wwan = false) {
    return md5(standin().url(SearchViewController_ipad::kHotKeywordsPath, wwan));
  }
  void type(const std::string& text) {
    ASSERT_TRUE(screen_->searchBar().becomeFirstResponder());
    kit::simulate::typeText(text);
  }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    screen_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<SearchViewController_ipad> screen_;
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(SearchViewController_ipadTest, TenHotKeywordsMakeTwoRowsOfFiveAndAReloadNeverStacksThem) {
  SearchViewController_ipad& screen = open();
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  EXPECT_EQ(standin().requests().withPathEnding(kHotPath).front().query, "s=1&l=10");
  const auto buttons = keywordButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i]->frame(), (kit::Rect{60 + 100.0 * static_cast<double>(i % 5), 10 + 38.0 * (i / 5), 90, 28}));
    EXPECT_EQ(buttons[i]->currentTitle(), screen.hotKeywords()[i]);
  }
  EXPECT_EQ(buttons[0]->superview()->frame().y(), 15);
  kit::Screen::snapshot(outputPath("tablet-search-test.png"));

  // Page 0 again: from the cache, one set of buttons, no second request.
  screen.loadhotKeywords();
  EXPECT_EQ(keywordButtons().size(), 10u);
  EXPECT_EQ(requestsEnding(kHotPath), 1u);
}

// A cached list that does not parse is dropped under both keys and fetched as on a first start.
TEST_F(SearchViewController_ipadTest, ACorruptCachedListIsDroppedUnderBothKeysAndFetched) {
  DiskCache& cache = DiskCache::sharedCache();
  ASSERT_TRUE(cache.setString(hotKey(), "<xml><result>0000</result></xml>"));
  ASSERT_TRUE(cache.setString(hotKey(true), "garbage"));
  SearchViewController_ipad& screen = open();
  EXPECT_FALSE(cache.hasCacheForKey(hotKey(true)));
  ASSERT_TRUE(spinUntil([&] { return seen(keywordButtons().size()) == 10; }));
  EXPECT_EQ(screen.hotKeywords().size(), 10u);
  EXPECT_EQ(requestsEnding(kHotPath), 1u);
  std::vector<std::string> cached;
  ASSERT_EQ(search_lists::readCachedHotKeywords(SearchViewController_ipad::kHotKeywordsPath, cached),
            search_lists::CachedHotKeywords::kFound)
      << "the fetched reply is cached in place of the bad one";
  EXPECT_EQ(cached, screen.hotKeywords());
}

TEST_F(SearchViewController_ipadTest, HistoryIsNewestFirstKeepsQuotesAndClearsAfterTheQuestion) {
  SearchViewController_ipad& screen = open();
  kit::TableView& list = screen.keywordTipsTableView();
  EXPECT_EQ(screen.numberOfRows(list, 0), 1);  // "暂无历史记录"
  EXPECT_EQ(screen.heightForRow(list, {0, 0}), list.frame().height());
  screen.cookSearchByKeyword("鸡");
  screen.cookSearchByKeyword("it's 鱼");
  screen.cookSearchByKeyword("鸡");  // already there: keeps its place
  nav_->popToRootViewController(false);
  screen.loadHistoryKeywords();
  EXPECT_EQ(screen.historyKeywords(), (std::vector<std::string>{"it's 鱼", "鸡"}));
  EXPECT_EQ(screen.historyDate().size(), 2u);
  EXPECT_EQ(screen.numberOfRows(list, 0), 3);

  kit::AlertView::queueAnswer(0);  // "取消"
  screen.didSelectRow(list, {0, 2});
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, SearchViewController_ipad::kClearQuestion);
  EXPECT_EQ(screen.historyKeywords().size(), 2u);
  kit::AlertView::queueAnswer(1);  // "确定"
  screen.didSelectRow(list, {0, 2});
  ASSERT_TRUE(spinUntil([&] { return screen.historyKeywords().empty(); }));
  EXPECT_TRUE(screen.historyDate().empty());
  screen.loadHistoryKeywords();
  EXPECT_TRUE(screen.historyKeywords().empty());
}

TEST_F(SearchViewController_ipadTest, TipsWhileTypingOfferMoreOnlyAboveTenAndAskForTheNextOnes) {
  SearchViewController_ipad& screen = open();
  type("鸡");
  EXPECT_EQ(screen.searchMode(), SearchViewController_ipad::kModeTips);
  ASSERT_TRUE(spinUntil([&] { return seen(screen.keywordTips().size()) == 10; }));
  kit::TableView& list = screen.keywordTipsTableView();
  EXPECT_EQ(screen.numberOfRows(list, 0), 11);
  const std::size_t asked = requestsEnding(kTipsPath);
  screen.didSelectRow(list, {0, 10});
  EXPECT_TRUE(screen.isLoadingMore());
  screen.didSelectRow(list, {0, 10});  // "正在载入": not asked twice
  ASSERT_TRUE(spinUntil([&] { return !screen.isLoadingMore(); }));
  EXPECT_EQ(requestsEnding(kTipsPath), asked + 1);
  EXPECT_GT(screen.keywordTips().size(), 10u);
  const std::set<std::string> unique(screen.keywordTips().begin(), screen.keywordTips().end());
  EXPECT_EQ(unique.size(), screen.keywordTips().size());

  // Ending the edit goes back to the history.
  screen.searchBarCancelButtonClicked();
  EXPECT_EQ(screen.searchMode(), SearchViewController_ipad::kModeHistory);
}

// Further tips that do not come, whatever the way (no network, no answer, an error status, a reply
// that does not read, a failed result, an answer held past its deadline): the tips shown stay and
// the more row says the load failed; a tap on it, with the service answering again, appends the
// next tips.
TEST_F(SearchViewController_ipadTest, FailedFurtherTipsAreToldOnTheMoreRowAndATapLoadsThem) {
  testsupport::SteppedTimeouts timeouts;
  using Failure = testsupport::RequestFailure;
  const auto& failures = testsupport::kEveryRequestFailure;
  const auto moreRow = [&]() -> kit::Label* {
    kit::TableView& list = screen_->keywordTipsTableView();
    list.scrollToRow({0, 10}, kit::TableViewScrollPosition::Bottom, false);
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = list.cellForRow({0, 10});
    return cell ? &dynamic_cast<MoreTableCell&>(*cell).title() : nullptr;
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    SearchViewController_ipad& screen = open();
    type("鸡");
    ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() == 10u && standin().requests().inFlight() == 0; }));
    const auto shown = screen.keywordTips();
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = kTipsPath, .times = -1});
    } else {
      setNetwork("none");
    }
    ASSERT_NE(moreRow(), nullptr);
    ASSERT_TRUE(kit::simulate::tap(*moreRow()));
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 1; }));
      EXPECT_EQ(moreRow()->text(), MoreTableCell::kLoadingTitle);
      ASSERT_TRUE(timeouts.stepUntil([&] { return !screen.isLoadingMore(); }, std::chrono::seconds(30), 20));
    }
    ASSERT_TRUE(spinUntil([&] { return !screen.isLoadingMore(); }));
    ASSERT_NE(moreRow(), nullptr);
    EXPECT_EQ(moreRow()->text(), MoreTableCell::kLoadFailedTitle);
    EXPECT_EQ(screen.keywordTips(), shown) << "the tips shown stay";
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(kit::simulate::tap(*moreRow()));
    ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() > 10u && !screen.isLoadingMore(); }));
    EXPECT_EQ(standin().requests().withPathEnding(kTipsPath).back().param("s"), "10");
    screen.searchBarCancelButtonClicked();
  }
}

// The typed text's tips that do not come, whatever the way (no network, no answer, an error status,
// a reply that does not read, a failed result, an answer held past its deadline): the pane says so
// in the phone's words, with nothing left turning; one tap on the line, with the service answering
// again, asks once and shows the tips.
TEST_F(SearchViewController_ipadTest, FailedTipsAreToldInThePaneAndATapAsksOnceAndShowsThem) {
  testsupport::SteppedTimeouts timeouts;
  const auto firstRow = [&]() -> kit::Label* {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = screen_->keywordTipsTableView().cellForRow({0, 0});
    return cell ? uitest::findView<kit::Label>(*cell) : nullptr;
  };
  for (const testsupport::RequestFailure& failure : testsupport::kEveryRequestFailure) {
    SCOPED_TRACE(failure.name);
    SearchViewController_ipad& screen = open();
    ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 0 && !screen.hotKeywordsPending(); }));
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = kTipsPath, .times = -1});
    } else {
      setNetwork("none");
    }
    type("鸡");
    if (failure.fault == standins::Fault::Hold) {
      ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 1; }));
      EXPECT_TRUE(screen.tipsSpinner().isAnimating()) << "held, the tips show their load";
      ASSERT_TRUE(timeouts.stepUntil([&] { return !screen.tipsPending(); }, std::chrono::seconds(30), 20));
    }
    ASSERT_TRUE(spinUntil([&] { return screen.tipsFailed() && !screen.tipsPending(); }));
    EXPECT_FALSE(screen.tipsSpinner().isAnimating());
    ASSERT_NE(firstRow(), nullptr);
    EXPECT_EQ(firstRow()->text(), SearchViewController::kTipsFailedText);
    EXPECT_TRUE(firstRow()->isShownInWindow());
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil([&] { return standin().requests().inFlight() == 0; }));
    const std::size_t asked = requestsEnding(kTipsPath);
    ASSERT_TRUE(kit::simulate::tap(*firstRow()));
    ASSERT_TRUE(spinUntil([&] { return screen.keywordTips().size() == 10u && !screen.tipsPending(); }));
    EXPECT_EQ(requestsEnding(kTipsPath), asked + 1) << "one tap, one request";
    EXPECT_FALSE(screen.tipsFailed());
    EXPECT_EQ(firstRow()->text(), screen.keywordTips().front());
    screen.searchBarCancelButtonClicked();
  }
}

// Typed text reads in the tablet's type, and its tips hang under the field, as wide as the field's
// picture, each tip starting where the typed text starts; the hot keywords are out of the way. A tip
// picked is searched as the return key searches: the field shows it, and the tips go.
TEST_F(SearchViewController_ipadTest, TipsHangUnderTheFieldAlignedWithItsText) {
  SearchViewController_ipad& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.searchBar()));
  kit::simulate::typeText("鸡");
  ASSERT_TRUE(spinUntil([&] { return seen(screen.keywordTips().size()) == 10; }));
  kit::simulate::layoutAll();
  auto onScreen = [](const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
  EXPECT_GE(screen.searchBar().font().size, 18);
  auto* fieldPicture = uitest::findView<kit::ImageView>(
      screen.view(), [](kit::ImageView& v) { return kit::imageName(v.image()) == "search-bg_ipad.png"; });
  ASSERT_NE(fieldPicture, nullptr);
  const kit::Rect field = onScreen(*fieldPicture);
  const kit::Rect list = onScreen(screen.keywordTipsTableView());
  EXPECT_EQ(list.minX(), field.minX());
  EXPECT_EQ(list.maxX(), field.maxX());
  EXPECT_NEAR(list.minY(), field.maxY(), 0.5);
  kit::TableViewCell* first = screen.keywordTipsTableView().cellForRow({0, 0});
  ASSERT_NE(first, nullptr);
  auto* tip = uitest::findLabel(*first, screen.keywordTips().front());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(onScreen(*tip).minX(), onScreen(screen.searchBar()).minX());
  EXPECT_GE(tip->font().size, 18);
  EXPECT_LE(onScreen(*tip).maxX(), field.maxX());
  EXPECT_TRUE(screen.hotKeywordsView().isHidden());
  (void)kit::Screen::snapshot(outputPath("tablet-search-tips-test.png"));

  const std::string chosen = screen.keywordTips().front();
  ASSERT_TRUE(kit::simulate::tap(*tip));
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  EXPECT_EQ(screen.historyKeywords().front(), chosen);
  EXPECT_EQ(screen.searchBar().text(), chosen) << "the field shows the tip searched, not the text typed";
  nav_->popViewController(false);
  EXPECT_EQ(screen.searchMode(), SearchViewController_ipad::kModeHistory) << "no tips of 鸡 under the tip";
  EXPECT_FALSE(screen.hotKeywordsView().isHidden());
}

TEST_F(SearchViewController_ipadTest, OfflineTypingAlertsOnceAnEmptyFieldCannotBeSearched) {
  SearchViewController_ipad& screen = open();
  setNetwork("none");
  type("鸡蛋");
  EXPECT_EQ(alertsTitled(SearchViewController_ipad::kNoNetworkTitle), 1);
  setNetwork("wifi");

  screen.searchBar().setText("   ");
  screen.searchBtn();
  EXPECT_EQ(alertsTitled("搜索关键字不能为空"), 1);
  EXPECT_FALSE(screen.textFieldShouldReturn(screen.searchBar()));
  EXPECT_EQ(alertsTitled("搜索关键字不能为空"), 2);
  EXPECT_EQ(nav_->viewControllers().size(), 1u);

  screen.searchBar().setText("  豆腐 ");
  screen.searchBtn();
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  EXPECT_EQ(screen.historyKeywords().front(), "豆腐");
}

// A stand-in voice screen: the real one posts "getVoiceResult" with the chosen phrase.
class VoicePanel : public kit::ViewController {};

TEST_F(SearchViewController_ipadTest, TheVoicePanelOpensTurnsAndClosesThreeWays) {
  SearchViewController_ipad& screen = open();
  kit::ScreenFactory::remove("VoiceViewController");  // the app's own; set-up registers it again
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  EXPECT_EQ(screen.voiceScreen(), nullptr);  // no voice screen registered: nothing opens

  kit::ScreenFactory::add("VoiceViewController", [](const std::string&) { return std::make_shared<VoicePanel>(); });
  auto& centre = kit::NotificationCenter::defaultCenter();
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  ASSERT_NE(screen.voiceScreen(), nullptr);
  EXPECT_EQ(screen.voiceScreen()->view().frame(), (kit::Rect{242, 114, 540, 540}));
  ASSERT_TRUE(spinUntil([&] { return seen(screen.voiceCover()->alpha()) == 0.5; }));
  centre.post("willRotateToInterfaceOrientation", {}, {{"toInterfaceOrientation", 4}, {"duration", 0.3}});
  EXPECT_EQ(screen.voicePanelOrientation(), 4);
  ASSERT_TRUE(kit::simulate::tap(*screen.voiceCloseButton()));
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  EXPECT_EQ(window().dumpTree().find("VoicePanel"), std::string::npos);

  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  ASSERT_TRUE(spinUntil([&] { return screen.voiceCover() && screen.voiceCover()->alpha() == 0.5; }));
  kit::simulate::tapScreen({10, 760});
  EXPECT_EQ(screen.voiceScreen(), nullptr);

  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  centre.post("getVoiceResult", std::string("红烧肉"));
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  EXPECT_NE(dynamic_cast<SearchCookListViewController*>(nav_->topViewController()), nullptr);
  EXPECT_EQ(screen.historyKeywords().front(), "红烧肉");
  // Closed: the panel no longer hears either notification.
  centre.post("getVoiceResult", std::string("鱼"));
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
}

TEST_F(SearchViewController_ipadTest, TheVoiceScreenInThePanelWaitsThenPostsAPhraseOrASuggestionToSearch) {
  KeywordDataBase::create_keyword_db();
  SearchViewController_ipad& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  auto* voice = dynamic_cast<VoiceViewController*>(screen.voiceScreen());
  ASSERT_NE(voice, nullptr);
  auto dialog = VoiceRecognize::sharedRecognize();
  EXPECT_EQ(dialog->superview(), &voice->view());
  EXPECT_EQ(dialog->center(), (kit::Point{270, 270}));
  EXPECT_EQ(dialog->imp().currentState(), nullptr) << "the panel waits for its speak button";
  EXPECT_LE(voice->hotKeywords().size(), 15u);
  ASSERT_NE(voice->resultPanel(), nullptr);
  EXPECT_EQ(voice->resultPanel()->superview(), nullptr);

  // Phrases are listed in the panel (one-character phrases dropped, the last character cut);
  // "取消" takes the list away again.
  voice->onResult(*dialog, {{"红烧肉。", "100"}, {"鱼", "90"}});
  VoiceTabletPanel& panel = *voice->resultPanel();
  EXPECT_EQ(panel.superview(), &voice->view());
  EXPECT_EQ(panel.phrases(), std::vector<std::string>{"红烧肉"});
  // The panel fades in a moment after it opens: until then a finger cannot find its buttons.
  ASSERT_TRUE(spinUntil([&] { return seen(voice->view().alpha()) == 1; }));
  ASSERT_TRUE(kit::simulate::tap(panel.cancelButton()));
  EXPECT_EQ(panel.superview(), nullptr);

  // A chosen phrase goes to the search screen, which closes the panel and searches it.
  voice->onResult(*dialog, {{"红烧肉。", "100"}});
  panel.didSelectRow(panel.tableView(), {0, 0});
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  EXPECT_NE(dynamic_cast<SearchCookListViewController*>(nav_->topViewController()), nullptr);
  EXPECT_EQ(screen.historyKeywords().front(), "红烧肉");
  EXPECT_EQ(dialog->delegate().get(), nullptr) << "the closed voice screen hears nothing more";

  // So does a suggestion.
  nav_->popToRootViewController(false);
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  voice = dynamic_cast<VoiceViewController*>(screen.voiceScreen());
  ASSERT_NE(voice, nullptr);
  ASSERT_FALSE(voice->hotKeywords().empty());
  const std::string word = voice->hotKeywords().front();
  voice->hotKeywordAction(0);
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  EXPECT_EQ(screen.historyKeywords().front(), word);
}

// One back key, one step: over the panel's listening dialog a burst of Escape closes the dialog
// alone, as its 取消 does; the next burst closes the panel.
TEST_F(SearchViewController_ipadTest, OneEscapeOverTheListeningDialogClosesItAlone) {
  SearchViewController_ipad& screen = open();
  setNetwork("none");  // the dialog shows its error at once, waiting for the user
  for (const int presses : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(presses) + " Escapes 100 ms apart");
    ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
    auto* voice = dynamic_cast<VoiceViewController*>(screen.voiceScreen());
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(spinUntil([&] { return voice->view().alpha() == 1; }));
    ASSERT_TRUE(kit::simulate::tap(voice->speakButton()));
    auto dialog = VoiceRecognize::sharedRecognize();
    ASSERT_TRUE(spinUntil([&] {
      return dialog->imp().finishState() && dialog->imp().currentState() == dialog->imp().finishState() &&
             dialog->isShownInWindow();
    }));
    ASSERT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no alert takes the keys";
    // The presses' time is the test's from here, past the bursts of the rows before.
    testsupport::InstalledTestClock clock(std::max<kit::Clock::TimePoint>(
        std::chrono::system_clock::now(),
        kit::keys::lastBackPress(kit::keys::Key::Escape) + kit::doubleClickInterval() + std::chrono::milliseconds(1)));
    for (int i = 0; i < presses; ++i) {
      if (i > 0) clock.advance(std::chrono::milliseconds(100));
      kit::simulate::pressEscape();
      kit::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return dialog->isHidden(); })) << "the dialog closed";
    EXPECT_EQ(screen.voiceScreen(), voice) << "the panel stays";
    testsupport::stepPastDoubleClick(clock);
    kit::simulate::pressEscape();
    EXPECT_EQ(screen.voiceScreen(), nullptr) << "a later Escape closes the panel";
  }
}

// The voice panel as the tablet draws it: a grey halo 10 points past each edge, the "语音搜索" bar,
// the large speak button under the dialog. Once phrases are listed over it, its close button is
// still there to tap, and the list's "再说一次" and "取消" read clearly on their beige pictures.
TEST_F(SearchViewController_ipadTest, TheVoicePanelKeepsItsFramesAndItsCloseButtonOverThePhrases) {
  SearchViewController_ipad& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  auto* voice = dynamic_cast<VoiceViewController*>(screen.voiceScreen());
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(spinUntil([&] { return seen(voice->view().alpha()) == 1; }));
  kit::simulate::layoutAll();
  kit::View& face = voice->view();
  auto inPanel = [&](const kit::View& v) { return v.convertRectTo(v.bounds(), &face); };
  EXPECT_NE(uitest::findView<kit::View>(face,
                                        [&](kit::View& v) {
                                          return inPanel(v) == kit::Rect{-10, -10, 560, 560};
                                        }),
            nullptr)
      << "the halo";
  auto* title = uitest::findView<kit::Label>(face, [](kit::Label& l) { return l.text() == "语音搜索"; });
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(inPanel(*title->superview()), (kit::Rect{0, 0, 540, 44}));
  EXPECT_EQ(inPanel(*title).center(), (kit::Point{270, 22}));
  EXPECT_EQ(voice->speakButton().frame(), (kit::Rect{205, 380, 130, 130}));
  EXPECT_TRUE(kit::simulate::canTouch(voice->speakButton(), voice->speakButton().bounds().center()));

  voice->onResult(*VoiceRecognize::sharedRecognize(), {{"红烧肉。", "100"}});
  VoiceTabletPanel& phrases = *voice->resultPanel();
  ASSERT_EQ(phrases.superview(), &face);
  kit::simulate::layoutAll();
  for (kit::Button* button : {&phrases.speakAgainButton(), &phrases.cancelButton()}) {
    for (unsigned state : {kit::ControlState::Normal, kit::ControlState::Highlighted}) {
      const char* picture = state == kit::ControlState::Normal ? "voice_button_bg.png" : "voice_button_bg_over.png";
      EXPECT_GE(
          testsupport::contrastRatio(button->titleColorForState(state), testsupport::meanColourOfPicture(picture)), 4.5)
          << button->currentTitle() << " on " << picture;
    }
  }
  ASSERT_TRUE(kit::simulate::tap(*screen.voiceCloseButton()));
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  EXPECT_EQ(screen.voiceCloseButton(), nullptr);
}

// The panel is drawn upright in the landscape the interface shows, before and after a turn: its
// close button stays at its top right, the suggestions read across in lines centred in the panel,
// and a tap on one searches it.
TEST_F(SearchViewController_ipadTest, TheVoicePanelStandsUprightWithItsSuggestionsCentredThroughTurns) {
  KeywordDataBase::create_keyword_db();
  SearchViewController_ipad& screen = open();
  ASSERT_TRUE(kit::simulate::tap(screen.voiceButton()));
  auto* voice = dynamic_cast<VoiceViewController*>(screen.voiceScreen());
  ASSERT_NE(voice, nullptr);
  std::vector<kit::Button*> words;
  for (const auto& v : voice->view().subviews())
    if (auto* b = dynamic_cast<kit::Button*>(v.get());
        b && b->tag() >= 0 && b->tag() < 15 && !b->currentTitle().empty())
      words.push_back(b);
  ASSERT_EQ(words.size(), voice->hotKeywords().size());
  ASSERT_FALSE(words.empty());

  auto onScreen = [](const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
  auto expectUpright = [&] {
    kit::simulate::layoutAll();
    const kit::Rect panel = onScreen(voice->view());
    EXPECT_EQ(panel, (kit::Rect{242, 114, 540, 540}));
    const kit::Rect close = onScreen(*screen.voiceCloseButton());
    EXPECT_NEAR(close.maxX(), panel.maxX(), 1.5);
    EXPECT_NEAR(close.minY(), panel.minY(), 0.5);
    EXPECT_NEAR(onScreen(*words.front()).minY(), panel.minY() + 120, 0.5);
    for (kit::Button* word : words) EXPECT_GT(onScreen(*word).width(), onScreen(*word).height() - 10);
  };
  expectUpright();
  // Each line is centred in the panel's 540 points, in the tablet's type.
  std::map<double, std::pair<double, double>> lines;  // y -> (left, right)
  for (kit::Button* word : words) {
    EXPECT_EQ(word->titleLabel().font().size, 20);
    const kit::Rect f = word->frame();
    auto [it, fresh] = lines.try_emplace(f.minY(), f.minX(), f.maxX());
    if (!fresh) it->second = {std::min(it->second.first, f.minX()), std::max(it->second.second, f.maxX())};
  }
  for (const auto& [y, edges] : lines) EXPECT_NEAR((edges.first + edges.second) / 2, 270, 1) << y;

  auto& centre = kit::NotificationCenter::defaultCenter();
  for (int to : {4, 3}) {
    centre.post("willRotateToInterfaceOrientation", {}, {{"toInterfaceOrientation", to}, {"duration", 0.3}});
    SCOPED_TRACE(to);
    expectUpright();
  }
  const std::string word = words.front()->currentTitle();
  ASSERT_TRUE(spinUntil([&] { return seen(voice->view().alpha()) == 1.0; }));  // faded in
  ASSERT_TRUE(kit::simulate::tap(*words.front()));
  EXPECT_EQ(screen.voiceScreen(), nullptr);
  ASSERT_FALSE(screen.historyKeywords().empty());
  EXPECT_EQ(screen.historyKeywords().front(), word);
}

}  // namespace
}  // namespace tablettest

// The voice search: the search tab's microphone, the voice screen with its dialog and suggestions,
// the phrase list (never an empty one), and the keyword results and history a phrase or a
// suggestion leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "support/ColourContrast.h"
#include "SearchScreensFixture.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "screens/PhoneScreens.h"
#include "screens/SearchCookListViewController.h"
#include "screens/SearchViewController.h"
#include "screens/VoiceRecognize.h"
#include "speech/frontend/adverts/AdvertiseControl.h"
#include "speech/frontend/adverts/RegulateAdversiteControl.h"
#include "speech/frontend/support/SpeechErrors.h"
#include "screens/VoiceResultViewController.h"
#include "screens/VoiceViewController.h"
#include "store/KeywordDataBase.h"
#include "store/ShopRecordDao.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"

namespace searchtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class VoiceSearchScreenTest : public SearchScreensTest {
 protected:
  void SetUp() override {
    SearchScreensTest::SetUp();
    registerPhoneScreens();
    kit::Settings::setOverride("audio.input", "wav");
    KeywordDataBase::create_keyword_db();
  }
  void TearDown() override {
    closeShell();
    SearchScreensTest::TearDown();
  }

  // The search tab, its alerts answered.
  SearchViewController& openSearchTab() {
    search_ = std::make_shared<SearchViewController>();
    showInSearchTab(search_);
    answerAlerts();
    return *search_;
  }
  // Offline, the search tab's alert covers the screen: it is answered before the microphone can be
  // touched, as on a device, once it takes presses.
  static void answerAlerts() {
    if (!kit::AlertView::visibleAlerts().empty()) {
      EXPECT_TRUE(testsupport::pastDoubleClick());
    }
    for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) {
      const auto views = alert->subviews();
      const auto button = std::find_if(views.begin(), views.end(),
                                       [](const auto& v) { return dynamic_cast<kit::Button*>(v.get()) != nullptr; });
      EXPECT_TRUE(button != views.end() && kit::simulate::tap(**button));
    }
  }
  // A new search tab with the voice screen pushed by its microphone.
  VoiceViewController& openVoice() {
    openSearchTab();
    return tapMicrophone();
  }
  // The voice screen, pushed by a tap on the search tab's microphone.
  VoiceViewController& tapMicrophone() {
    EXPECT_TRUE(kit::simulate::tap(search_->voiceButton()));
    EXPECT_TRUE(spinUntil([&] { return dynamic_cast<VoiceViewController*>(nav().topViewController()) != nullptr; }));
    return *dynamic_cast<VoiceViewController*>(nav().topViewController());
  }
  static std::vector<std::string> history() {
    ShopRecordDao store;
    store.createDatabase();
    std::vector<std::string> names;
    for (const auto& record : store.selectSearchRecord()) names.push_back(record.shopName);
    return names;
  }

  // Back to the screen below by a tap on the top screen's back button.
  bool tapBack() {
    kit::ViewController* top = nav().topViewController();
    kit::BarButtonItem* back = top ? top->navigationItem().leftBarButtonItem() : nullptr;
    return back && back->customView() && kit::simulate::tap(*back->customView()) &&
           spinUntil([&] { return seen(nav().topViewController()) != top; });
  }
  // The text of the search tab's first history row (its keyword, or the empty history's word).
  std::string firstHistoryRow() {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = search_->keywordTipsTableView().cellForRow({0, 0});
    kit::Label* label = cell ? uitest::findView<kit::Label>(*cell) : nullptr;
    return label ? label->text() : "?";
  }

  std::shared_ptr<SearchViewController> search_;
};

TEST_F(VoiceSearchScreenTest, TheMicrophoneOpensTheVoiceScreenWhichListensAtOnce) {
  setNetwork("none");
  VoiceViewController& voice = openVoice();
  auto dialog = VoiceRecognize::sharedRecognize();
  EXPECT_EQ(dialog->superview(), &voice.view());
  EXPECT_EQ(dialog->frame(), (kit::Rect{20, 70, 282, 210}));
  // Listening at once: without a network the dialog shows its error straight away.
  ASSERT_TRUE(spinUntil([&] { return dialog->imp().finishState() && !dialog->isHidden(); }));
  EXPECT_EQ(dialog->imp().finishState()->message1(), "错误码:101");

  const auto& words = voice.hotKeywords();
  EXPECT_FALSE(words.empty());
  EXPECT_LE(words.size(), 20u);
  for (const auto& word : words) {
    const auto& seed = KeywordDataBase::seedKeywords();
    EXPECT_NE(std::find(seed.begin(), seed.end(), word), seed.end()) << word;
  }

  nav().popViewController(false);
  ASSERT_TRUE(spinUntil([&] { return seen(dialog->superview()) == nullptr; }));
  EXPECT_EQ(dialog->delegate().get(), nullptr) << "a screen that is gone hears nothing";
  EXPECT_EQ(dialog->imp().currentState(), nullptr) << "leaving ends the waiting error: the dialog is free";
}

// One back key, one step: over the listening dialog a burst of Escape or the back key closes the
// dialog as its 取消 does and leaves the voice screen up; the next burst leaves it.
TEST_F(VoiceSearchScreenTest, OneBackKeyClosesTheDialogAloneAndTheNextLeaves) {
  setNetwork("none");  // the dialog shows its error at once, waiting for the user
  auto dialog = VoiceRecognize::sharedRecognize();
  const struct {
    const char* name;
    void (*key)();
    int presses;
  } bursts[] = {{"Escape once", &kit::simulate::pressEscape, 1},
                {"Escape twice at 100 ms", &kit::simulate::pressEscape, 2},
                {"the back key twice at 100 ms", &kit::simulate::pressBack, 2}};
  openSearchTab();
  for (const auto& b : bursts) {
    SCOPED_TRACE(b.name);
    answerAlerts();  // the search tab's offline alert, at each return to it
    VoiceViewController& voice = tapMicrophone();
    ASSERT_TRUE(spinUntil([&] {
      return dialog->imp().finishState() && dialog->imp().currentState() == dialog->imp().finishState() &&
             dialog->isShownInWindow();
    }));
    ASSERT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no alert takes the keys";
    // The presses' time is the test's from here, past the bursts of the rows before.
    auto start = std::chrono::system_clock::now();
    for (kit::keys::Key key : {kit::keys::Key::Escape, kit::keys::Key::Back})
      start =
          std::max(start, kit::keys::lastBackPress(key) + kit::doubleClickInterval() + std::chrono::milliseconds(1));
    testsupport::InstalledTestClock clock(start);
    for (int i = 0; i < b.presses; ++i) {
      if (i > 0) clock.advance(std::chrono::milliseconds(100));
      b.key();
      kit::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return dialog->isHidden(); })) << "the dialog closed";
    EXPECT_EQ(nav().topViewController(), &voice) << "the voice screen stays";
    testsupport::stepPastDoubleClick(clock);
    b.key();
    ASSERT_TRUE(spinUntil([&] { return nav().topViewController() == search_.get(); })) << "a later press leaves";
  }
}

// The dialog's hint line (the slogan and tips under the microphone) ends above the buttons of
// every state, which are drawn over it, and below the advert line.
TEST_F(VoiceSearchScreenTest, TheDialogsHintLineEndsAboveItsButtons) {
  setNetwork("none");
  openVoice();
  auto dialog = VoiceRecognize::sharedRecognize();
  ASSERT_TRUE(spinUntil([&] { return dialog->imp().finishState() && !dialog->isHidden(); }));
  auto* line = uitest::findView<AdvertiseControl>(*dialog);
  ASSERT_NE(line, nullptr);
  const kit::Rect hint = line->convertRectTo(line->bounds(), nullptr);
  std::vector<kit::Button*> buttons;
  uitest::findView<kit::Button>(*dialog, [&](kit::Button& b) {
    buttons.push_back(&b);
    return false;
  });
  int below = 0;
  for (kit::Button* button : buttons) {
    const kit::Rect frame = button->convertRectTo(button->bounds(), nullptr);
    if (frame.y() < hint.y()) continue;  // the pause button, up beside the title
    ++below;
    EXPECT_LE(hint.maxY(), frame.y()) << button->currentTitle();
  }
  EXPECT_GT(below, 0);
  // Nor does it reach up into the advert line's text above it (a fraction of a point aside).
  auto* advert = uitest::findView<RegulateAdversiteControl>(*dialog);
  ASSERT_NE(advert, nullptr);
  EXPECT_LE(advert->convertRectTo(advert->bounds(), nullptr).maxY(), hint.y() + 0.5);
}

using testsupport::contrastRatio;
using testsupport::meanColourOfPicture;

TEST_F(VoiceSearchScreenTest, APickedPhraseOpensItsRecipesAndEntersTheHistory) {
  setNetwork("none");
  VoiceViewController& voice = openVoice();
  setNetwork("wifi");
  auto dialog = VoiceRecognize::sharedRecognize();
  voice.onResult(*dialog, {{"红烧肉。", "100"}, {"鱼", "100"}, {"糖醋排骨。", "100"}});
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<VoiceResultViewController*>(nav().topViewController()) != nullptr; }));
  auto& list = *dynamic_cast<VoiceResultViewController*>(nav().topViewController());
  EXPECT_EQ(list.resultArray(), (std::vector<std::string>{"红烧肉", "糖醋排骨"}));
  EXPECT_EQ(dialog->superview(), &list.tableView()) << "the list hosts the dialog now";
  // Both buttons' titles read clearly on their beige picture (at least 4.5 : 1, as for body text).
  for (const char* title : {"再说一次", "取消"}) {
    kit::Button* button = uitest::findView<kit::Button>(
        list.view(), [&](kit::Button& b) { return b.currentTitle() == title && b.superview() == &list.view(); });
    ASSERT_NE(button, nullptr) << title;
    for (unsigned state : {kit::ControlState::Normal, kit::ControlState::Highlighted}) {
      const char* picture = state == kit::ControlState::Normal ? "voice_button_bg.png" : "voice_button_bg_over.png";
      EXPECT_GE(contrastRatio(button->titleColorForState(state), meanColourOfPicture(picture)), 4.5)
          << title << " on " << picture;
    }
  }

  list.onResult(*dialog, {});
  EXPECT_EQ(list.resultArray().size(), 2u) << "an empty result keeps the phrases";
  list.didSelectRow(list.tableView(), {0, 0});
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<SearchCookListViewController*>(nav().topViewController()) != nullptr; }));
  EXPECT_EQ(dynamic_cast<SearchCookListViewController*>(nav().topViewController())->keyword(), "红烧肉");
  EXPECT_EQ(history(), (std::vector<std::string>{"红烧肉"}));
}

// Results with nothing to search for (a lone character) open no empty list: the dialog says no
// result matched, and its 重新说话 listens again.
TEST_F(VoiceSearchScreenTest, ResultsWithNothingToSearchForSayNoResultAndOfferToSpeakAgain) {
  setNetwork("none");  // the first attempt ends at once on its error, waiting for the user
  VoiceViewController& voice = openVoice();
  auto dialog = VoiceRecognize::sharedRecognize();
  VoiceRecognizeControlImp& imp = dialog->imp();
  ASSERT_TRUE(spinUntil([&] { return imp.finishState() && imp.currentState() == imp.finishState(); }));
  // The recognizer's reports for a lone "鱼": its results, then its end.
  imp.onVoiceRecognizerResult({{"鱼", "90"}});
  imp.onVoiceRecognizerISREndState(kSpeechSuccess);
  kit::processEvents();
  EXPECT_EQ(nav().topViewController(), &voice) << "no empty list";
  ASSERT_TRUE(dialog->isShownInWindow());
  ASSERT_EQ(imp.currentState(), imp.finishState());
  EXPECT_EQ(imp.finishState()->message2(), "错误原因:" + speech_error_description(kSpeechNoResult));

  kit::Button* again = uitest::findView<kit::Button>(
      *imp.finishState(), [](kit::Button& b) { return b.currentTitle() == "重新说话" && b.isShownInWindow(); });
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*again));
  // Offline, the new attempt ends on its own error.
  ASSERT_TRUE(spinUntil([&] { return seen(imp.finishState()->message1()) == "错误码:101"; }));
  EXPECT_EQ(nav().topViewController(), &voice);
}

// On the tall phone screen the phrases take the extra room and the two buttons stay as far above
// the screen's bottom as on the small one.
TEST_F(VoiceSearchScreenTest, TheResultButtonsKeepToTheBottomOfEveryScreen) {
  struct RestoreScreen {
    ~RestoreScreen() { kit::Application::shared()->setOptions({}); }
  } restore;
  for (const bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "tall" : "small");
    kit::Application::shared()->setOptions({.tall = tall});
    window().setFrame(kit::Screen::bounds());  // the app's window on this screen
    setNetwork("none");
    VoiceViewController& voice = openVoice();
    auto dialog = VoiceRecognize::sharedRecognize();
    voice.onResult(*dialog, {{"红烧肉。", "100"}});
    ASSERT_TRUE(
        spinUntil([&] { return dynamic_cast<VoiceResultViewController*>(nav().topViewController()) != nullptr; }));
    auto& list = *dynamic_cast<VoiceResultViewController*>(nav().topViewController());
    kit::simulate::layoutAll();
    const double height = list.view().bounds().height();
    EXPECT_EQ(height, tall ? 416 + 88 : 416);
    for (const char* title : {"再说一次", "取消"}) {
      kit::Button* button = uitest::findView<kit::Button>(
          list.view(), [&](kit::Button& b) { return b.currentTitle() == title && b.superview() == &list.view(); });
      ASSERT_NE(button, nullptr) << title;
      EXPECT_EQ(height - button->frame().maxY(), 26) << title;
      EXPECT_TRUE(kit::simulate::canTouch(*button, button->bounds().center())) << title;
    }
    EXPECT_EQ(list.tableView().frame().maxY(), height - 86);
    closeShell();
  }
}

TEST_F(VoiceSearchScreenTest, ASuggestionOpensItsRecipesAndItsKeywordIsStoredAsItIs) {
  setNetwork("none");
  VoiceViewController& voice = openVoice();
  setNetwork("wifi");
  ASSERT_FALSE(voice.hotKeywords().empty());
  const std::string word = voice.hotKeywords().front();
  voice.hotKeywordAction(0);
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<SearchCookListViewController*>(nav().topViewController()) != nullptr; }));
  nav().popViewController(false);
  voice.cookSearchByKeyword("妈妈's 红烧肉");
  EXPECT_EQ(history(), (std::vector<std::string>{"妈妈's 红烧肉", word})) << "newest first";
}

// Started from the history page, a voice search's keyword is listed there as soon as the user is back;
// the phrase row picked on the way lets go of its highlight once its recipes are left.
TEST_F(VoiceSearchScreenTest, BackFromAVoiceSearchTheHistoryListsItsKeywordAndNoPhraseStaysPicked) {
  setNetwork("none");
  SearchViewController& search = openSearchTab();
  ASSERT_TRUE(kit::simulate::tap(search.tabButton(1)));
  ASSERT_EQ(firstHistoryRow(), SearchViewController::kNoHistoryText);
  VoiceViewController& voice = tapMicrophone();
  setNetwork("wifi");
  voice.onResult(*VoiceRecognize::sharedRecognize(), {{"红烧肉。", "100"}, {"糖醋排骨。", "100"}});
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<VoiceResultViewController*>(nav().topViewController()) != nullptr; }));
  auto& list = *dynamic_cast<VoiceResultViewController*>(nav().topViewController());
  kit::simulate::layoutAll();
  kit::TableViewCell* row = list.tableView().cellForRow({0, 0});
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*row));
  ASSERT_TRUE(
      spinUntil([&] { return dynamic_cast<SearchCookListViewController*>(nav().topViewController()) != nullptr; }));

  ASSERT_TRUE(tapBack());
  ASSERT_EQ(nav().topViewController(), &list);
  kit::simulate::layoutAll();
  EXPECT_EQ(list.tableView().indexPathForSelectedRow(), std::nullopt);
  ASSERT_NE(list.tableView().cellForRow({0, 0}), nullptr);
  EXPECT_FALSE(list.tableView().cellForRow({0, 0})->isSelected());

  ASSERT_TRUE(tapBack());
  ASSERT_TRUE(tapBack());
  ASSERT_EQ(nav().topViewController(), &search);
  EXPECT_EQ(search.currentPageIndex(), 1);
  EXPECT_EQ(firstHistoryRow(), "红烧肉");
}

// Inside its rim the dialog is opaque: the suggestions under it change none of its pixels, so its
// white text reads on its own dark ground alone.
TEST_F(VoiceSearchScreenTest, TheSuggestionsUnderTheDialogDoNotShowThroughIt) {
  setNetwork("none");
  VoiceViewController& voice = openVoice();
  auto dialog = VoiceRecognize::sharedRecognize();
  ASSERT_TRUE(spinUntil([&] { return dialog->imp().finishState() && !dialog->isHidden(); }));
  kit::simulate::layoutAll();
  const kit::Rect inside = dialog->convertRectTo(dialog->bounds(), nullptr).insetBy(3, 3);
  std::vector<kit::View*> words;
  for (const auto& v : voice.view().subviews())
    if (auto* b = dynamic_cast<kit::Button*>(v.get()); b && b != &voice.speakButton() && !b->currentTitle().empty())
      words.push_back(b);
  ASSERT_TRUE(std::any_of(words.begin(), words.end(), [&](kit::View* w) {
    return w->convertRectTo(w->bounds(), nullptr).intersects(inside);
  })) << "some suggestion lies under the dialog";

  const kit::Image over = window().renderImage();
  for (kit::View* w : words) w->setHidden(true);
  const kit::Image alone = window().renderImage();
  const double scale = over.width() / window().bounds().width();
  const auto a = over.premultipliedPixels(), b = alone.premultipliedPixels();
  constexpr double kCorner = 12;  // the rounded corners let the ground show, as they should
  int differing = 0;
  for (int y = static_cast<int>(inside.y() * scale); y < static_cast<int>(inside.maxY() * scale); ++y)
    for (int x = static_cast<int>(inside.x() * scale); x < static_cast<int>(inside.maxX() * scale); ++x) {
      const double px = x / scale, py = y / scale;
      const bool corner = (px < inside.x() + kCorner || px > inside.maxX() - kCorner) &&
                          (py < inside.y() + kCorner || py > inside.maxY() - kCorner);
      const auto i = static_cast<std::size_t>(y * over.width() + x);
      if (!corner && a[i] != b[i]) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

TEST(VoiceSuggestionsTest, DistinctWordsInTheOrderFirstDrawn) {
  unsigned next = 0;
  const std::vector<unsigned> draws{2, 0, 2, 1, 0};
  auto random = [&] { return draws[next++ % draws.size()]; };
  EXPECT_EQ(VoiceViewController::pickSuggestions({"a", "b", "c"}, 5, random),
            (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(VoiceViewController::pickSuggestions({"only"}, 20, random), (std::vector<std::string>{"only"}));
  EXPECT_TRUE(VoiceViewController::pickSuggestions({}, 20, random).empty());
}

TEST_F(VoiceSearchScreenTest, AKeywordTooWideForALineGetsOneOfItsOwnAndTheLineBeforeIsCentred) {
  std::vector<std::shared_ptr<kit::Button>> buttons;
  for (const char* title : {"鱼", "汤", "一个很长很长很长很长很长很长很长的菜名"}) {
    auto b = std::make_shared<kit::Button>(kit::Rect{});
    b->setTitle(title);
    buttons.push_back(b);
  }
  VoiceViewController::layoutSuggestions(buttons);
  EXPECT_EQ(buttons[0]->frame().origin.y, 45);
  EXPECT_EQ(buttons[1]->frame().origin.y, 45);
  EXPECT_EQ(buttons[2]->frame().origin.y, 83);
  // The first line is centred in the 280-point row: equal room left of its first button (from 20) and
  // right of its last one, to the point.
  const double left = buttons[0]->frame().origin.x - 20;
  const double line = buttons[1]->frame().origin.x + buttons[1]->frame().size.width - buttons[0]->frame().origin.x;
  EXPECT_NEAR(left, std::trunc((280 - line) / 2), 0.001);
}

}  // namespace
}  // namespace searchtest

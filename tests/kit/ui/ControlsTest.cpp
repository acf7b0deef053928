// Controls and small widgets driven by injected touches and keys: buttons, page control, text and
// search fields with their delegates and the keyboard, gesture recognisers, sheets, overlays.

#include <gtest/gtest.h>

#include <any>
#include <optional>

#include "kit/ui/UiFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/Font.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Toast.h"
#include "support/Spin.h"

namespace {

using namespace kit;

// Drives the kit's controls with injected touches, keys and input method text, then checks what
// they report through actions, delegates, notifications and text dumps. The fixture supplies the
// window that views are added to; a simulated touch or key goes through the kit, and the small
// recording classes here append callbacks to vectors, so order is checked as well as count. The
// keyboard, drafts, overlay window, HUD and the logs of sheets and toasts are reached through
// static or free functions rather than through the views, so tests take a starting count or clear
// that state where earlier use could show. Timed behaviour is awaited by spinning until a
// condition holds, not by sleeping for a fixed time.
class ControlsTest : public uitest::UiTest {};

// A title set for the exact state wins. Failing that, highlighted goes before selected, and a
// state with no title of its own shows the normal one: highlighted plus selected gives "按下" until
// the combination gets its own title, and disabled gives "普通".
TEST_F(ControlsTest, ButtonPicksTheTitleOfItsState) {
  Button b({0, 0, 80, 40});
  b.setTitle("普通");
  b.setTitle("按下", ControlState::Highlighted);
  b.setTitle("选中", ControlState::Selected);
  struct Case {
    bool highlighted, selected, enabled;
    const char* title;
  } cases[] = {
      {false, false, true, "普通"}, {true, false, true, "按下"},   {false, true, true, "选中"},
      {true, true, true, "按下"},   {false, false, false, "普通"},
  };
  // One button serves all the cases, so each pass sets all three flags; otherwise a flag left from
  // the previous row would change the title chosen.
  for (const Case& c : cases) {
    b.setHighlighted(c.highlighted);
    b.setSelected(c.selected);
    b.setEnabled(c.enabled);
    EXPECT_EQ(b.currentTitle(), c.title) << c.highlighted << c.selected << c.enabled;
  }
  // Once the pair of flags has a title, it overrides the fallback to the highlighted title that
  // the fourth case relied on.
  b.setTitle("选中按下", ControlState::Selected | ControlState::Highlighted);
  b.setEnabled(true);
  b.setSelected(true);
  b.setHighlighted(true);
  EXPECT_EQ(b.currentTitle(), "选中按下");
  // Pictures follow the same rules; the dump names them.
  b.setHighlighted(false);
  b.setImage(imageNamed("tabbar_main.png"));
  b.setImage(imageNamed("tabbar_main_over.png"), ControlState::Selected);
  std::string dump;
  b.describe(dump);
  EXPECT_EQ(dump, " title=\"选中\" image=\"tabbar_main_over.png\" selected");
}

// The drag starts at the button's centre, (140, 120), and ends 280 points lower, so the press that
// began on the button finishes as TouchCancel and the release count stays at 1.
TEST_F(ControlsTest, TouchUpInsideFiresOnlyForAReleaseOnTheButton) {
  auto button = std::make_shared<Button>(Rect{100, 100, 80, 40});
  window().addSubview(button);
  int inside = 0, cancelled = 0;
  button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++inside; });
  button->addAction(ControlEvent::TouchCancel, [&](Control&) { ++cancelled; });
  ASSERT_TRUE(simulate::tap(*button));
  EXPECT_EQ(inside, 1);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_TRUE(simulate::drag({140, 120}, {140, 400}));  // dragged far away before letting go: a drag
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(button->isHighlighted());
  // An action bound to an owner that is gone is not run.
  {
    // The guard dies at the end of this block, before the next tap. That tap then adds only the
    // first action's 1, giving 2; had the owned action run as well, the sum would be 102.
    LifeGuard owner;
    button->addAction(ControlEvent::TouchUpInside, owner, [&](Control&) { inside += 100; });
  }
  EXPECT_TRUE(simulate::tap(*button));
  EXPECT_EQ(inside, 2);
}

// Records the touch phases that reach a plain view. The overrides do not call the base class, so a
// touch that arrives here is logged and goes no further up the chain.
class TouchLog : public View {
 public:
  using View::View;
  std::vector<std::string> events;
  void touchesBegan(const Touch&) override { events.push_back("began"); }
  void touchesEnded(const Touch&) override { events.push_back("ended"); }
  void touchesCancelled(const Touch&) override { events.push_back("cancelled"); }
};

// The disabled button is still the view under the finger, but its action does not run and the
// superview receives the whole touch. Both "began" and "ended" must arrive, since a cover that saw
// only one of them could not act on a tap.
TEST_F(ControlsTest, DisabledButtonPassesTouchesUpTheChain) {
  auto cover = std::make_shared<TouchLog>(Rect{0, 100, 320, 200});
  auto arrow = std::make_shared<Button>(Rect{140, 14, 40, 20});
  arrow->setEnabled(false);
  int taps = 0;
  arrow->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
  cover->addSubview(arrow);
  window().addSubview(cover);
  ASSERT_TRUE(simulate::tap(*arrow));
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(cover->events, (std::vector<std::string>{"began", "ended"}));
}

// A tap moves one page towards its side of the control instead of jumping to a dot: from page 2, a
// tap near the left edge gives page 1, not 0. ValueChanged follows only a page change made by
// touch, so neither setCurrentPage nor a tap that leads nowhere raises the count.
TEST_F(ControlsTest, PageControlStepsTowardTheTapAndReportsOnlyUserChanges) {
  auto pages = std::make_shared<PageControl>(Rect{65, 300, 190, 25});
  pages->setNumberOfPages(3);
  window().addSubview(pages);
  int changes = 0;
  pages->addAction(ControlEvent::ValueChanged, [&](Control&) { ++changes; });
  pages->setCurrentPage(2);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(simulate::tapAt(*pages, {180, 12}));  // right of the last dot: nowhere to go
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(simulate::tapAt(*pages, {5, 12}));
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(changes, 1);
  // Shrinking the page count pulls the current page back into range: page 1 of 3 becomes page 0 of
  // 1.
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
}

// Logs the editing callbacks in order and lets a test refuse the end of editing through allowEnd.
// Character checks are left out of the log, so the expected list holds only focus changes and the
// return key.
class FieldDelegate : public TextFieldDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  std::vector<std::string> calls;
  bool allowEnd = true;
  bool textFieldShouldBeginEditing(TextField&) override {
    calls.push_back("shouldBegin");
    return true;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override {
    calls.push_back("shouldEnd");
    return allowEnd;
  }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
  // Judges only the incoming piece, not the resulting text, and refuses the whole piece if it
  // holds a digit. An empty piece has no digit and passes.
  bool shouldChangeCharacters(TextField&, TextRange, const std::string& s) override {
    return s.find_first_of("0123456789") == std::string::npos;  // no digits
  }
  bool textFieldShouldReturn(TextField& f) override {
    calls.push_back("return");
    // Giving up focus inside the callback makes "shouldEnd" and "didEnd" follow "return" in the
    // log.
    f.resignFirstResponder();
    return true;
  }

 private:
  // Ties callbacks to this object's life: the notification observers are registered with it as
  // their owner. Being the last member, it is destroyed first, before the call log.
  LifeGuard guard_;
};

// Follows one editing session from tap to return key, with the delegate's log, the EditingChanged
// count and the keyboard notifications all gathered along the way and compared at the end.
TEST_F(ControlsTest, TextFieldTakesKeysAndInputMethodTextThroughItsDelegate) {
  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  field->setPlaceholder("输入菜名、食材找菜谱");
  FieldDelegate d;
  field->setDelegate(&d);
  window().addSubview(field);
  int changes = 0;
  field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
  std::vector<std::string> keyboard;
  NotificationCenter::defaultCenter().addObserver(
      d.lifeGuard(), "UIKeyboardWillShowNotification", [&](const Notification& n) {
        keyboard.push_back("show");
        // The end frame sits at the bottom of a 480 point high screen: 264 + 216 = 480.
        EXPECT_EQ(*n.info<Rect>("UIKeyboardFrameEndUserInfoKey"), (Rect{0, 264, 320, 216}));
      });
  NotificationCenter::defaultCenter().addObserver(d.lifeGuard(), "UIKeyboardWillHideNotification",
                                                  [&](const Notification&) { keyboard.push_back("hide"); });

  ASSERT_TRUE(simulate::tap(*field));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(Keyboard::isVisible());
  simulate::typeText("番茄2蛋");  // the delegate refuses the digit
  EXPECT_EQ(field->text(), "番茄蛋");
  // Text is delivered character by character, so refusing "2" does not lose its neighbours: "番",
  // "茄" and "蛋" each raise one change, and the refused digit raises none.
  EXPECT_EQ(changes, 3);
  simulate::pressBackspace();
  EXPECT_EQ(field->text(), "番茄");
  // An input method composes first (nothing changes yet), then commits.
  simulate::composeText("jidan");
  EXPECT_EQ(field->text(), "番茄");
  EXPECT_EQ(field->markedText(), "jidan");
  simulate::commitText("鸡蛋");
  EXPECT_EQ(field->text(), "番茄鸡蛋");
  EXPECT_TRUE(field->markedText().empty());

  // A refused resign asks the delegate and stops there, so it logs "shouldEnd" without "didEnd".
  // That is why the expected list has "shouldEnd" twice, once before "return" and once after it.
  d.allowEnd = false;
  EXPECT_FALSE(field->resignFirstResponder());
  d.allowEnd = true;
  simulate::pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(d.calls,
            (std::vector<std::string>{"shouldBegin", "didBegin", "shouldEnd", "return", "shouldEnd", "didEnd"}));
  EXPECT_EQ(keyboard, (std::vector<std::string>{"show", "hide"}));

  // The dump masks secure text by character, not by byte: the field holds the four characters
  // "番茄鸡蛋", 12 bytes in UTF-8, and shows four asterisks.
  field->setSecureTextEntry(true);
  std::string dump;
  field->describe(dump);
  EXPECT_EQ(dump, " text=\"****\"");
}

// Text longer than its field scrolls: the caret stays inside the field while typing, and the text
// comes back to the field's start when it is short again.
TEST_F(ControlsTest, ALongTextScrollsInItsFieldSoTheCaretStaysInView) {
  auto field = std::make_shared<TextField>(Rect{10, 100, 120, 31});
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  field->setFont(Font::system(14));
  window().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));
  // Taken while the field is still empty, as the leftmost caret position that the last check
  // compares against.
  const Rect start = field->caretRect();
  const std::string text = "番茄炒鸡蛋红烧肉鱼香肉丝宫保鸡丁";
  // Each character of this text takes 3 bytes in UTF-8, so stepping by 3 types one whole character
  // at a time. The caret is checked after each one, because scrolling could fail midway and still
  // look right at the end.
  for (std::size_t at = 0; at < text.size(); at += 3) {
    simulate::typeText(text.substr(at, 3));
    const Rect caret = field->caretRect();
    EXPECT_GE(caret.x(), field->frame().x()) << field->text();
    EXPECT_LE(caret.maxX(), field->frame().maxX()) << field->text();
  }
  EXPECT_GT(measureText(text, Font::system(14)).width, 120) << "the text must be longer than the field";
  EXPECT_GT(field->caretRect().x(), field->frame().midX()) << "the caret follows the end of the text";
  // The text has 16 characters, so 15 presses leave just the first. This also shows that Backspace
  // removes a whole character, not a byte.
  for (int i = 0; i < 15; ++i) simulate::pressBackspace();
  EXPECT_EQ(field->text(), "番");
  EXPECT_LT(field->caretRect().x(), field->frame().x() + 30) << "a short text starts at the field's start";
  EXPECT_GT(field->caretRect().x(), start.x());
}

// What the user types in a field that keeps a draft outlives the field: a field made again under the
// same name shows it in place of the text it was made with. Only the user's changes count (a
// program's setText keeps nothing), emptying the field or its clear button forgets the draft, and so
// does the screen saying the text went out; a secure field keeps nothing, and a field turned secure
// drops what it kept.
TEST_F(ControlsTest, TypedTextOutlivesItsFieldAsADraft) {
  // Stands for leaving a screen and opening it again: it clears the window, then lays out a new
  // field under the same draft name.
  const auto remade = [&](bool secure = false) {
    // Loops over a copy of the list, because removing a view changes the window's own list and
    // would upset the iteration.
    for (const auto& laid : std::vector(window().subviews())) laid->removeFromSuperview();
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setSecureTextEntry(secure);
    // The default text goes in before keepDraftAs, since the draft replaces whatever text the
    // field has at that moment. With no draft kept, "默认" stays, which is how the cases below
    // recognise a forgotten draft.
    field->setText("默认");
    field->keepDraftAs("form.name");
    window().addSubview(field);
    return field;
  };
  auto field = remade();
  ASSERT_TRUE(simulate::tap(*field));
  simulate::typeText("番茄");
  // Changes the field after the user's typing without touching the draft, so the next field shows
  // "默认番茄" and not this text.
  field->setText("程序改的");
  EXPECT_EQ(remade()->text(), "默认番茄") << "the user's text, not the program's";

  // Each case acts on a focused field that starts from the draft "默认番茄". Four Backspaces empty it
  // exactly, and an emptied field forgets its draft instead of keeping an empty one, so the next
  // field shows its default.
  const struct {
    const char* name;
    std::function<void(TextField&)> then;
    std::string shown;  // by the field made next
  } cases[] = {
      {"typed on", [](TextField&) { simulate::typeText("炒蛋"); }, "默认番茄炒蛋"},
      {"emptied by Backspace",
       [](TextField&) {
         for (int i = 0; i < 4; ++i) simulate::pressBackspace();
       },
       "默认"},
      {"cleared by its button", [](TextField& f) { f.clear(); }, "默认"},
      {"sent", [](TextField&) { drafts::forget("form.name"); }, "默认"},
      {"turned secure", [](TextField& f) { f.setSecureTextEntry(true); }, "默认"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the draft back directly, so a case does not depend on what the one before it kept or
    // forgot.
    drafts::keep("form.name", "默认番茄");
    field = remade();
    ASSERT_TRUE(simulate::tap(*field));
    c.then(*field);
    EXPECT_EQ(remade()->text(), c.shown);
  }

  // Starts from an empty store, so finding nothing afterwards can only mean that the secure field
  // kept nothing.
  drafts::forgetAll();
  field = remade(true);
  ASSERT_TRUE(simulate::tap(*field));
  simulate::typeText("secret");
  EXPECT_EQ(drafts::kept("form.name"), std::nullopt) << "a password is never kept";

  // A text view keeps its text as the delegate's change leaves it (a limit cuts it).
  struct Cutting : TextViewDelegate {
    const LifeGuard& lifeGuard() const { return guard; }
    void textViewDidChange(TextView& view) override {
      // Six bytes are two of these characters, so the cut never splits one. The size test also
      // means that text already cut is left alone if setting it leads back here.
      if (view.text().size() > 6) view.setText(view.text().substr(0, 6));
    }
    LifeGuard guard;
  } cutting;
  for (const auto& laid : std::vector(window().subviews())) laid->removeFromSuperview();
  auto view = std::make_shared<TextView>(Rect{10, 100, 300, 80});
  view->setDelegate(&cutting);
  view->keepDraftAs("share.text");
  window().addSubview(view);
  ASSERT_TRUE(simulate::tap(*view));
  simulate::typeText("番茄炒蛋");
  // This view is never added to the window; keepDraftAs alone brings the draft in. Typing "番茄炒蛋"
  // was cut to "番茄" by the delegate, and that shorter text is what was kept, not the typed one.
  auto next = std::make_shared<TextView>(Rect{10, 100, 300, 80});
  next->setText("默认");
  next->keepDraftAs("share.text");
  EXPECT_EQ(next->text(), "番茄");
}

// Focus passes straight from one field to the other: the first gives it up without a hide
// notification, so a screen that moves its content for the keyboard would not jump in between. The
// single hide comes only when the focused field leaves the window.
TEST_F(ControlsTest, FocusMovingBetweenFieldsKeepsTheKeyboardUp) {
  auto a = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  auto b = std::make_shared<TextField>(Rect{10, 150, 300, 31});
  window().addSubview(a);
  window().addSubview(b);
  int hides = 0;
  LifeGuard owner;
  NotificationCenter::defaultCenter().addObserver(owner, "UIKeyboardWillHideNotification",
                                                  [&](const Notification&) { ++hides; });
  EXPECT_TRUE(simulate::tap(*a));
  EXPECT_TRUE(simulate::tap(*b));
  EXPECT_TRUE(b->isFirstResponder());
  EXPECT_EQ(hides, 0);
  // A field taken off screen lets go of the keyboard.
  b->removeFromSuperview();
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_EQ(hides, 1);
}

// Logs the search bar's callbacks with the text they carry, so that one list shows both their
// order and their content.
class SearchLog : public SearchBarDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  std::vector<std::string> calls;
  void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
  void searchBarTextDidChange(SearchBar&, const std::string& t) override { calls.push_back("change:" + t); }
  void searchBarSearchButtonClicked(SearchBar& bar) override {
    calls.push_back("search:" + bar.text());
    // Pressing the search key does not end editing by itself in this log's order; the resign here
    // is what brings "end" after "search".
    bar.textField().resignFirstResponder();
  }
  void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }

 private:
  LifeGuard guard_;
};

TEST_F(ControlsTest, SearchBarReportsEditingChangesAndTheSearchKey) {
  auto bar = std::make_shared<SearchBar>(Rect{0, 20, 268, 44});
  SearchLog log;
  bar->setDelegate(&log);
  window().addSubview(bar);
  ASSERT_TRUE(simulate::tap(bar->textField()));
  simulate::typeText("鱼");
  simulate::pressReturn();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "change:鱼", "search:鱼", "end"}));
}

// The view sees the touch begin, but once the single tap is recognised it gets "cancelled" in
// place of "ended", so a view and its recogniser do not both act on one tap.
TEST_F(ControlsTest, TapRecognizerTakesTheTouchFromItsView) {
  auto view = std::make_shared<TouchLog>(Rect{0, 100, 320, 100});
  int taps = 0, doubles = 0;
  auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
    // Counts only the Ended state, so another state reported for the same tap would not be counted
    // twice.
    if (g.state() == GestureState::Ended) ++taps;
  });
  auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  twice->setNumberOfTapsRequired(2);
  view->addGestureRecognizer(single);
  view->addGestureRecognizer(twice);
  window().addSubview(view);
  EXPECT_TRUE(simulate::tap(*view));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(view->events, (std::vector<std::string>{"began", "cancelled"}));
  // Two quick touches at one place make a double tap.
  const Point at{160, 150};
  // Explicit timestamps keep the double tap independent of how fast the test runs: each press
  // lasts 0.05 s, and the second starts 0.15 s after the first release. The point is in screen
  // coordinates, at the view's centre.
  Window::dispatchScreenTouch(TouchPhase::Began, at, 5000.0);
  Window::dispatchScreenTouch(TouchPhase::Ended, at, 5000.05);
  Window::dispatchScreenTouch(TouchPhase::Began, at, 5000.2);
  Window::dispatchScreenTouch(TouchPhase::Ended, at, 5000.25);
  EXPECT_EQ(doubles, 1);
  // A recogniser refused by its delegate leaves the touch to the view.
  single->shouldReceiveTouch = [](const Touch&) { return false; };
  view->events.clear();
  EXPECT_TRUE(simulate::tapAt(*view, {10, 10}));
  EXPECT_EQ(view->events, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(ControlsTest, OwnedRecognizerActionsStopWithTheirOwner) {
  auto view = std::make_shared<View>(Rect{0, 100, 320, 100});
  // Held in an optional so that the owner can be destroyed in the middle of the test while the
  // view and its recogniser live on.
  auto owner = std::make_optional<LifeGuard>();
  int byConstructor = 0, byAddAction = 0, unowned = 0;
  auto tap = std::make_shared<TapGestureRecognizer>(*owner, [&](GestureRecognizer&) { ++byConstructor; });
  tap->addAction(*owner, [&](GestureRecognizer&) { ++byAddAction; });
  tap->addAction([&](GestureRecognizer&) { ++unowned; });
  view->addGestureRecognizer(tap);
  window().addSubview(view);
  EXPECT_TRUE(simulate::tap(*view));
  EXPECT_EQ((std::vector<int>{byConstructor, byAddAction, unowned}), (std::vector<int>{1, 1, 1}));
  owner.reset();  // the screen that set the actions up is gone; its view is still on the window
  EXPECT_TRUE(simulate::tap(*view));
  // Both ways of binding an owner, by constructor and by addAction, stop at 1. The unowned action
  // reaches 2, which proves that the recogniser itself still fires.
  EXPECT_EQ((std::vector<int>{byConstructor, byAddAction, unowned}), (std::vector<int>{1, 1, 2}));
}

// The translation is measured from where the finger went down: the last value is the full 80
// points of the drag, with nothing lost to the distance it takes to recognise a pan. Each report
// overwrites the previous one, so the check sees the final one.
TEST_F(ControlsTest, PanRecognizerTracksTranslation) {
  auto view = std::make_shared<View>(Rect{0, 100, 320, 300});
  window().addSubview(view);
  std::vector<GestureState> states;
  Point moved;
  auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
    states.push_back(g.state());
    moved = static_cast<PanGestureRecognizer&>(g).translationIn(view.get());
  });
  view->addGestureRecognizer(pan);
  EXPECT_TRUE(simulate::drag({100, 200}, {100, 280}, 4));
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), GestureState::Began);
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_EQ(moved, (Point{0, 80}));
}

// Buttons are numbered from the destructive one, through the others, to cancel. The second sheet
// gives "删除" 0, "登录" 1, "注册" 2 and cancel 3; the first has no destructive button, so that index is
// -1 and the others start at 0.
TEST_F(ControlsTest, ActionSheetIndexesAndAnswersAheadOfTime) {
  auto sheet = ActionSheet::make("确定删除 番茄炒蛋 ?", nullptr, "取消", "", {"确定"});
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 1);
  EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
  auto login = ActionSheet::make("请登录或注册", nullptr, "取消", "删除", {"登录", "注册"});
  EXPECT_EQ(login->buttonTitle(0), "删除");
  EXPECT_EQ(login->buttonTitle(2), "注册");
  EXPECT_EQ(login->cancelButtonIndex(), 3);

  int clicked = -1;
  sheet->onClick = [&](ActionSheet&, int i) { clicked = i; };
  sheet->setTag(1234);
  // The answer must be queued before the sheet is shown. It is not delivered inside showInView, so
  // the sheet is visible for a while and the test has to spin until the click arrives.
  ActionSheet::queueAnswer(0);
  sheet->showInView(&window());
  EXPECT_TRUE(sheet->isVisible());
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(clicked) == 0; }));
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(ActionSheet::shownLog().back().tag, 1234);
  // Without an answer queued, the sheet waits for a tap on one of its buttons.
  auto again = ActionSheet::make("再来", nullptr, "取消", "", {"好"});
  again->onClick = [&](ActionSheet&, int i) { clicked = i; };
  again->showInView(&window());
  ASSERT_TRUE(testsupport::pastDoubleClick());  // a sheet just shown takes no press
  ASSERT_TRUE(simulate::tap(*uitest::findButton(*again, "取消")));
  // The count starts from the 0 left by the first sheet, so 1 can only come from this tap on
  // cancel. With the last sheet gone, the overlay window hides too.
  EXPECT_EQ(clicked, 1);
  EXPECT_TRUE(ui::overlayWindow().isHidden());
}

TEST_F(ControlsTest, ProgressHudShowsAndDismissesWithAText) {
  ProgressHud::show();
  EXPECT_TRUE(ProgressHud::isVisible());
  // The HUD does not block the screen under it.
  auto button = std::make_shared<Button>(Rect{100, 200, 120, 80});
  int taps = 0;
  button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
  window().addSubview(button);
  EXPECT_TRUE(simulate::tap(*button));
  EXPECT_EQ(taps, 1);
  // The closing text stays up for the given time, so the status can be read at once and the HUD
  // disappears only later.
  ProgressHud::dismissWithError("网络错误,请重试!", 0.1);
  EXPECT_EQ(ProgressHud::currentStatus(), "网络错误,请重试!");
  ASSERT_TRUE(testsupport::spinUntil([] { return !ProgressHud::isVisible(); }));
  // A new show cancels a pending dismissal.
  ProgressHud::dismissWithSuccess("好", 0.05);
  // Without the cancelling, the 0.05 s timer left by the line above would take down the new HUD
  // while its work was still going on.
  ProgressHud::show("载入中");
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));  // past the cancelled dismissal's time
  EXPECT_TRUE(ProgressHud::isVisible());
  ProgressHud::dismiss();
  EXPECT_FALSE(ProgressHud::isVisible());

  auto panel = ProgressPanel::showIn(&window(), false);
  panel->setLabelText("加载中");
  EXPECT_TRUE(ProgressPanel::hideIn(&window(), false));
  EXPECT_EQ(panel->superview(), nullptr);
}

// The log holds 64 entries and drops the oldest: of 70 notices, 70 - 64 = 6 go, leaving 6 to 69.
// Writing more than the limit also pushes out whatever was logged before, and the plain dismiss at
// the end adds no entry.
TEST_F(ControlsTest, ProgressHudKeepsOnlyTheLatestNoticesInItsLog) {
  for (int i = 0; i < 70; ++i) ProgressHud::dismissWithSuccess("notice " + std::to_string(i), 0.01);
  ProgressHud::dismiss();
  const auto& log = ProgressHud::finishedLog();
  ASSERT_EQ(log.size(), 64u);
  EXPECT_EQ(log.front(), "notice 6");
  EXPECT_EQ(log.back(), "notice 69");
}

TEST_F(ControlsTest, ToastShowsAPictureAndGoes) {
  // The running total is kept across toasts, so the checks count from this value and not from
  // zero.
  const std::size_t before = pictureToastCount();
  showPictureToast(&window(), imageNamed("collect_tips.png"), {88, 88}, 0.05);
  auto* toast = uitest::findView<ImageView>(ui::overlayWindow());
  ASSERT_NE(toast, nullptr);
  // Centred on a 320 by 480 screen: (320 - 88) / 2 = 116 and (480 - 88) / 2 = 196.
  EXPECT_EQ(toast->frame(), (Rect{116, 196, 88, 88}));
  ASSERT_TRUE(testsupport::spinUntil([] { return ui::overlayWindow().subviews().empty(); }));
  // Gone, it is still on the record of toasts shown, by its picture.
  const std::vector<std::string> shown = pictureToastsShownSince(before);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown.front().find("collect_tips.png"), std::string::npos) << shown.front();

  // One still shown when its test ends goes with the test's screens. The record keeps the latest.
  for (int i = 0; i < 20; ++i) showPictureToast(&window(), imageNamed("addtolist_tips.png"), {88, 88}, 60);
  dismissOverlays();
  EXPECT_TRUE(ui::overlayWindow().subviews().empty());
  // The total is not capped, though the record is: 1 + 20 = 21 toasts are counted, while only the
  // latest 16 can be listed.
  EXPECT_EQ(pictureToastCount(), before + 21);
  EXPECT_EQ(pictureToastsShownSince(before).size(), 16u);
  EXPECT_TRUE(pictureToastsShownSince(before + 21).empty());
}

TEST_F(ControlsTest, FrameAnimationCyclesAndStopsAfterItsRepeats) {
  auto shown = std::make_shared<ImageView>(Rect{0, 0, 30, 30});
  ImageView& loading = *shown;
  window().addSubview(shown);  // frames turn only where they show
  std::vector<Image> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(imageNamed("loading_img_" + std::to_string(i) + ".png"));
  loading.setAnimationImages(frames);
  // The duration covers one full cycle: 8 frames in 0.08 s is 0.01 s a frame, and two repeats end
  // after about 0.16 s. The finite repeat count is what lets the second wait finish without a call
  // to stop.
  loading.setAnimationDuration(0.08);
  loading.setAnimationRepeatCount(2);
  loading.startAnimating();
  EXPECT_EQ(loading.currentFrameIndex(), 0);
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(loading.currentFrameIndex()) > 0; }));
  ASSERT_TRUE(testsupport::spinUntil([&] { return !loading.isAnimating(); }));

  // The spinner ties visibility to its animation: starting shows it and stopping hides it, with no
  // separate call.
  ActivityIndicator spinner(ActivityIndicatorStyle::Gray);
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
}

}  // namespace

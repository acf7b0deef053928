// Editing text as on the desktop, through clicks and keys as a user makes them: a click places the
// caret where it lands, a double click selects a word, a triple click the line, Ctrl+A everything,
// in one-line fields and in text views alike; a click anywhere on a text view's drawn box is the
// text view's. Alerts answer Return and Space with their default button; Left and Right turn the
// pages of the screen on top that has them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/ui/UiFixture.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextSelection.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "kit/Utf8.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"

namespace {

using namespace kit;

class TextEditingTest : public uitest::UiTest {
 protected:
  // The x, in `field`'s coordinates, of the place after `before` (left-aligned text, no border).
  static double placeAfter(const TextField& field, const std::string& before) {
    return measureText(before, field.font()).width;
  }
};

// The words and lines the clicks select, over the kinds of characters typed here: Latin words and
// digits, blanks, signs, Han runs written without blanks, line ends and the text's end.
TEST_F(TextEditingTest, WordsAndLinesAroundAPlace) {
  struct Case {
    const char* text;
    std::size_t at;
    std::size_t location, length;
  } words[] = {
      {"hello world", 2, 0, 5},       // inside a word
      {"hello world", 5, 5, 1},       // on the blank between
      {"hello world", 11, 6, 5},      // at the end: the last word
      {"a,b", 1, 1, 1},               // a sign alone
      {"番茄炒蛋，好吃", 1, 0, 4},    // a Han run, up to the full-width comma
      {"买2斤番茄", 0, 0, 1},         // Han, then digits: a run of each
      {"买2斤番茄", 1, 1, 1},         //
      {"番茄 tomato 炒蛋", 4, 3, 6},  // a Latin word among Han
      {"first\nsecond", 5, 0, 5},     // past a line's end: the word it ends with
      {"", 0, 0, 0},                  // nothing to select
      {"a\n\nb", 2, 2, 0},            // an empty line: nothing
  };
  for (const Case& c : words) {
    const TextRange r = wordAround(c.text, c.at);
    EXPECT_EQ(r.location, c.location) << c.text << " at " << c.at;
    EXPECT_EQ(r.length, c.length) << c.text << " at " << c.at;
  }
  const TextRange line = lineAround("葱花\n番茄炒蛋\n盐", 4);
  EXPECT_EQ(line.location, 3u);
  EXPECT_EQ(line.length, 4u);
}

// One-line fields: the clicks land where the user aims, on a field not yet focused as on one being
// edited, and what is typed next goes there or replaces what they selected.
TEST_F(TextEditingTest, ClicksPlaceTheCaretAndSelectInAOneLineField) {
  const std::string text = "hello world 番茄炒蛋";
  struct Case {
    const char* what;
    bool focusedFirst;
    bool secure;
    std::string clickAfter;  // the click lands on the place after this text
    int clicks;
    std::string typedThen;
    std::string expected;
  } cases[] = {
      {"a click places the caret", false, false, "hel", 1, "X", "helXlo world 番茄炒蛋"},
      {"a click in the field being edited", true, false, "hello world 番", 1, "X", "hello world 番X茄炒蛋"},
      {"a double click takes the word", false, false, "hello wo", 2, "X", "hello X 番茄炒蛋"},
      {"a double click on Han takes the run", true, false, "hello world 番茄", 2, "X", "hello world X"},
      {"a triple click takes the line", false, false, "he", 3, "X", "X"},
      {"a double click in hidden text takes it all", false, true, "hel", 2, "X", "X"},
  };
  for (const Case& c : cases) {
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
    field->setSecureTextEntry(c.secure);
    field->setText(text);
    window().addSubview(field);
    if (c.focusedFirst) {
      ASSERT_TRUE(simulate::tap(*field)) << c.what;
    }
    // The click lands a little right of the place, nearer to it than to the next one.
    const double x = placeAfter(*field, c.secure ? std::string(utf8Length(c.clickAfter), '*') : c.clickAfter) + 1;
    ASSERT_TRUE(simulate::clicksAt(*field, {x, 15}, c.clicks)) << c.what;
    EXPECT_TRUE(field->isEditing()) << c.what;
    simulate::typeText(c.typedThen);
    EXPECT_EQ(field->text(), c.expected) << c.what;
    field->removeFromSuperview();
  }
}

// A text view: a click places the caret, a double click takes the word, a triple click the line
// between its line feeds, Ctrl+A all of it; typing, Backspace and Cut replace what is selected, and
// an arrow ends the selection at its side.
TEST_F(TextEditingTest, ClicksAndCtrlASelectInATextView) {
  const Font font = Font::system(15);
  const std::string text = "葱花 ginger\n番茄炒蛋 tomato";
  auto make = [&] {
    auto view = std::make_shared<TextView>(Rect{10, 60, 300, 120});
    view->setFont(font);
    view->setText(text);
    window().addSubview(view);
    return view;
  };
  // A point on line `line` (from 0), right after `before` on it.
  auto at = [&](int line, const std::string& before) {
    return Point{8 + measureText(before, font).width + 1, 8 + font.lineHeight() * (line + 0.5)};
  };
  struct Case {
    const char* what;
    int line;
    std::string after;
    int clicks;
    std::string expected;  // after typing "X"
  } cases[] = {
      {"a click places the caret", 1, "番茄", 1, "葱花 ginger\n番茄X炒蛋 tomato"},
      {"a double click takes the word", 0, "葱花 gin", 2, "葱花 X\n番茄炒蛋 tomato"},
      {"a triple click takes the line", 1, "番", 3, "葱花 ginger\nX"},
  };
  for (const Case& c : cases) {
    auto view = make();
    ASSERT_TRUE(simulate::clicksAt(*view, at(c.line, c.after), c.clicks)) << c.what;
    EXPECT_TRUE(view->isEditing()) << c.what;
    simulate::typeText("X");
    EXPECT_EQ(view->text(), c.expected) << c.what;
    view->removeFromSuperview();
  }

  auto view = make();
  ASSERT_TRUE(simulate::tap(*view));
  simulate::pressCtrl('a');
  EXPECT_EQ(view->selection().length, utf8Length(text));
  simulate::pressCtrl('x');
  EXPECT_EQ(view->text(), "");
  simulate::pressCtrl('v');
  EXPECT_EQ(view->text(), text);
  simulate::pressCtrl('a');
  simulate::pressBackspace();
  EXPECT_EQ(view->text(), "");
  simulate::typeText("番茄炒蛋");
  ASSERT_TRUE(simulate::clicksAt(*view, at(0, "番"), 2));
  simulate::pressLeft();
  simulate::typeText("X");
  EXPECT_EQ(view->text(), "X番茄炒蛋");
}

// A box drawn around a text view (a picture larger than the view, with a band below it) takes its
// clicks wherever they land on it, at any speed: the view takes the focus, the caret goes to the
// nearest place in the text, and what is typed next lands. A control drawn on the box keeps its own.
TEST_F(TextEditingTest, EveryPartOfATextViewsDrawnBoxTakesItsClicks) {
  auto screen = std::make_shared<View>(Rect{0, 64, 320, 416});
  window().addSubview(screen);
  auto view = std::make_shared<TextView>(Rect{15, 15, 290, 110});
  view->setText("番茄");
  view->setDrawnBox({10, 10, 300, 154});
  screen->addSubview(view);
  int buttonTaps = 0;
  auto button = std::make_shared<Button>(Rect{268, 132, 30, 30});
  button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++buttonTaps; });
  screen->addSubview(button);

  struct Case {
    const char* what;
    Point at;  // in the screen's coordinates
    int clicks;
    std::string expected;
  } cases[] = {
      {"the band below the text, past its end", {250, 150}, 1, "番茄X"},
      {"the band below the text, twice", {150, 145}, 2, "X"},
      {"the box's edge above the text", {160, 12}, 1, "番茄X"},
      {"the box's left edge, by the first character", {11, 30}, 1, "X番茄"},
  };
  for (const Case& c : cases) {
    view->setText("番茄");
    ASSERT_TRUE(simulate::clicksAt(*screen, c.at, c.clicks)) << c.what;
    EXPECT_TRUE(view->isEditing()) << c.what;
    simulate::typeText("X");
    EXPECT_EQ(view->text(), c.expected) << c.what;
    view->resignFirstResponder();
  }
  ASSERT_TRUE(simulate::tap(*button));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_FALSE(view->isEditing());
  // Outside the box nothing is the text view's.
  ASSERT_TRUE(simulate::tapAt(*screen, {160, 200}));
  EXPECT_FALSE(view->isEditing());
}

// An alert's default button (the one drawn in bold: its cancel button, else its only one) takes
// Return and Space once the alert has shown for the double-click interval; a key pressed before was
// aimed at what lay there. A held key that answered goes no further: its repeats type nothing into
// the field the alert uncovered. An action sheet has no default.
TEST_F(TextEditingTest, ReturnAndSpacePressAnAlertsDefaultButton) {
  testsupport::InstalledTestClock clock;
  auto field = std::make_shared<TextView>(Rect{10, 100, 300, 100});
  window().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));

  struct Case {
    const char* what;
    std::string cancel;
    std::vector<std::string> others;
    keys::Key key;
    int expected;
  } cases[] = {
      {"one 确定, Return", "确定", {}, keys::Key::Return, 0},
      {"one 确定, Space", "确定", {}, keys::Key::Space, 0},
      {"取消 and 确定: the bold 取消", "取消", {"确定"}, keys::Key::Return, 0},
      {"one button of no cancel", "", {"好"}, keys::Key::Return, 0},
  };
  for (const Case& c : cases) {
    int answered = -1;
    auto alert = AlertView::make("提示", "", nullptr, c.cancel, c.others);
    alert->onClick = [&](AlertView&, int index) { answered = index; };
    alert->show();
    keys::press(c.key);
    EXPECT_EQ(answered, -1) << c.what << ": pressed as it appeared";
    testsupport::stepPastDoubleClick(clock);
    keys::press(c.key);
    EXPECT_EQ(answered, c.expected) << c.what;
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << c.what;
    keys::press(c.key, true);  // the key's own repeat
    EXPECT_EQ(field->text(), "") << c.what;
  }
  simulate::typeText(" \n");
  EXPECT_EQ(field->text(), " \n") << "the keys type again once pressed anew";

  int chosen = -1;
  auto sheet = ActionSheet::make("", nullptr, "取消", "", {"拍照"});
  sheet->onClick = [&](ActionSheet&, int index) { chosen = index; };
  sheet->showInView(&window());
  testsupport::stepPastDoubleClick(clock);
  simulate::pressReturn();
  EXPECT_EQ(chosen, -1);
  EXPECT_EQ(field->text(), " \n");
  simulate::pressEscape();
}

// Left and Right turn the pages of the screen on top that names a way to; a field being edited
// takes them first, and a screen under another one gets none.
TEST_F(TextEditingTest, LeftAndRightTurnThePagesOfTheScreenOnTop) {
  auto pager = std::make_shared<ViewController>();
  int page = 0;
  keys::onPageKeys(*pager, [&](int step) { page += step; });
  auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  window().setRootViewController(nav);
  nav->pushViewController(pager, false);
  simulate::layoutAll();

  simulate::pressRight();
  simulate::pressRight();
  simulate::pressLeft();
  EXPECT_EQ(page, 1);
  keys::press(keys::Key::Right, true);  // a held key turns once
  EXPECT_EQ(page, 1);

  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  pager->view().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));
  simulate::typeText("ab");
  simulate::pressLeft();
  EXPECT_EQ(page, 1);
  EXPECT_EQ(field->caret(), 1u);
  field->resignFirstResponder();

  nav->pushViewController(std::make_shared<ViewController>(), false);
  simulate::pressRight();
  EXPECT_EQ(page, 1);
  window().setRootViewController(nullptr);
}

}  // namespace

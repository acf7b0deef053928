// The desktop window's mouse as Qt hands it over: button presses (a double click's too), moves and
// releases with the platform's millisecond timestamps, and wheel turns in eighths of a degree, and
// its keys, held ones too. In a real X window (the "window" run) these go to the window the app
// shows; offscreen to a window made for the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <memory>
#include <vector>

#include "kit/Clock.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/qt/ui/WidgetInput.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/AnimationClock.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Keys.h"
#include "kit/ui/Font.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/PlatformMouse.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"

namespace {

using namespace kit;

class ScreenHostTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!ui::ScreenHost::instance()) ownHost_ = std::make_unique<ui::ScreenHost>();
    host_ = ui::ScreenHost::instance();
    pages_ = std::make_shared<ScrollView>(Rect{0, 20, 320, 400});
    pages_->setContentSize({960, 400});
    pages_->setPagingEnabled(true);
    window().addSubview(pages_);
  }
  void TearDown() override {
    ownHost_.reset();
    UiTest::TearDown();
  }

  // A mouse event as the platform delivers it, `ms` being the window system's clock.
  void mouse(QEvent::Type type, QPointF at, unsigned long ms) { uitest::sendPlatformMouse(*host_, type, at, ms); }
  // A drag from `from` by `dx` in `moves` moves `stepMs` apart, released `releaseMs` after the last
  // move where that move left the pointer (a mouse does not move when its button goes up).
  void mouseDrag(QPointF from, double dx, int moves, unsigned long stepMs, unsigned long releaseMs) {
    unsigned long ms = clock_ += 1000;
    mouse(QEvent::MouseButtonPress, from, ms);
    QPointF at = from;
    for (int i = 1; i <= moves; ++i) {
      at = {from.x() + dx * i / moves, from.y()};
      mouse(QEvent::MouseMove, at, ms += stepMs);
    }
    mouse(QEvent::MouseButtonRelease, at, ms += releaseMs);
    clock_ = ms;
  }
  void wheel(QPointF at, int angleDeltaY) {
    QWheelEvent e(at, host_->mapToGlobal(at), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(host_, &e);
  }
  double page() const { return pages_->contentOffset().x / 320; }
  // A key as the window system delivers it (press and release), with its text.
  void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, code, modifiers, text);
      QApplication::sendEvent(host_, &e);
    }
  }
  // A key held down for `repeats` of its repeats, as X delivers them: the press, then each repeat as a
  // release and a press at the same instant, then the release. `marked`: Qt marked the repeats as
  // such, which it does only when it reads each pair together.
  void holdKey(int code, const QString& text, int repeats, bool marked = true,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    unsigned long ms = clock_ += 1000;
    auto send = [&](QEvent::Type type, bool repeated) {
      QKeyEvent e(type, code, modifiers, text, repeated);
      e.setTimestamp(ms);
      QApplication::sendEvent(host_, &e);
    };
    send(QEvent::KeyPress, false);
    ms += 660;  // the X server's delay before the first repeat
    for (int i = 0; i < repeats; ++i, ms += 40) {
      send(QEvent::KeyRelease, marked);
      send(QEvent::KeyPress, marked);
    }
    send(QEvent::KeyRelease, false);
    clock_ = ms;
  }
  // A click of the mouse's back button, pressed at `ms` on the window system's clock.
  void mouseBackButton(unsigned long ms = 0) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(160, 200), host_->mapToGlobal(QPointF(160, 200)), Qt::BackButton,
                  Qt::BackButton, Qt::NoModifier);
    e.setTimestamp(ms);
    QApplication::sendEvent(host_, &e);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(160, 200), host_->mapToGlobal(QPointF(160, 200)), Qt::BackButton,
                   Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(ms + 30);
    QApplication::sendEvent(host_, &up);
  }
  // A navigation stack of `depth` screens shown as the window's root.
  std::shared_ptr<NavigationController> stackOf(int depth) {
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window().setRootViewController(nav);
    for (int i = 1; i < depth; ++i) nav->pushViewController(std::make_shared<ViewController>(), false);
    simulate::layoutAll();
    return nav;
  }

  std::shared_ptr<ScrollView> pages_;

 protected:
  unsigned long clock_ = uitest::windowClockStart();  // the window system's milliseconds

 private:
  std::unique_ptr<ui::ScreenHost> ownHost_;
  ui::ScreenHost* host_ = nullptr;
};

// A quick short drag of the mouse is a flick: it turns the page although it moved less than half of
// it, as a finger's does. The release comes where the last move left the pointer.
TEST_F(ScreenHostTest, AQuickMouseDragTurnsThePage) {
  mouseDrag({250, 200}, -90, 4, 15, 10);
  EXPECT_EQ(page(), 1) << "a flick to the left turns to the next page";
  mouseDrag({100, 200}, 90, 4, 15, 10);
  EXPECT_EQ(page(), 0);
  // Held still before letting go, the same drag is no flick: the page stays.
  mouseDrag({250, 200}, -90, 4, 15, 400);
  EXPECT_EQ(page(), 0);
  // A long slow drag past the half turns it all the same.
  mouseDrag({300, 200}, -200, 20, 40, 300);
  EXPECT_EQ(page(), 1);
}

// Qt hands a double click over as a press, a release, a double-click press and a release. The sheet
// the first click opened drops the second press, though it lands on the sheet's button; a click there
// once the desktop's double-click interval has passed chooses.
TEST_F(ScreenHostTest, ADoubleClickOpensASheetAndChoosesNothingInIt) {
  testsupport::InstalledTestClock clock;
  int opened = 0;
  std::vector<int> chosen;
  std::shared_ptr<ActionSheet> sheet;
  auto openSheet = [&] {
    sheet = ActionSheet::make("", nullptr, "取消", "", {"确定"});
    sheet->onClick = [&](ActionSheet&, int index) { chosen.push_back(index); };
    sheet->showInView(&window());
  };
  // Where the sheet's button lies, from a sheet shown by code and put away.
  openSheet();
  simulate::layoutAll();
  const Button& ok = *uitest::findButton(*sheet, "确定");
  const Point at = ok.convertRectTo(ok.bounds(), nullptr).center();
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());
  chosen.clear();
  testsupport::stepPastDoubleClick(clock);
  auto opener = std::make_shared<Button>(window().bounds());
  opener->addAction(ControlEvent::TouchUpInside, window().lifeGuard(), [&](Control&) {
    ++opened;
    openSheet();
  });
  window().addSubview(opener);

  const unsigned long ms = clock_ += 1000;
  mouse(QEvent::MouseButtonPress, {at.x, at.y}, ms);
  mouse(QEvent::MouseButtonRelease, {at.x, at.y}, ms + 60);
  mouse(QEvent::MouseButtonDblClick, {at.x, at.y}, ms + 150);
  mouse(QEvent::MouseButtonRelease, {at.x, at.y}, ms + 210);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(sheet->isVisible());

  testsupport::stepPastDoubleClick(clock);
  mouse(QEvent::MouseButtonPress, {at.x, at.y}, clock_ += 1000);
  mouse(QEvent::MouseButtonRelease, {at.x, at.y}, clock_ += 60);
  EXPECT_EQ(chosen, std::vector<int>{0});
  EXPECT_EQ(opened, 1);
  opener->removeFromSuperview();
}

// A chooser that came up on its own (an alert a reply brings) holds a press made within the interval
// of its coming, though the loop, busy, gets to the press only after the interval: the press is
// judged by when it happened, which the X server's timestamp tells on the monotonic clock.
TEST_F(ScreenHostTest, AChooserHoldsAPressTheLoopGetsToLate) {
  testsupport::InstalledTestClock clock;
  auto alert = AlertView::make("提示", "", nullptr, "取消", {"删除"});
  std::vector<int> chosen;
  alert->onClick = [&](AlertView&, int index) { chosen.push_back(index); };
  alert->show();
  simulate::layoutAll();
  const Button& remove = *uitest::findButton(*alert, "删除");
  const Point at = remove.convertRectTo(remove.bounds(), nullptr).center();
  // The loop gets to the press half a second after the alert came; the press was made 50 ms after.
  clock.advance(std::chrono::milliseconds(500));
  const unsigned long now = uitest::windowSystemNow();
  mouse(QEvent::MouseButtonPress, {at.x, at.y}, now - 450);
  mouse(QEvent::MouseButtonRelease, {at.x, at.y}, now - 400);
  EXPECT_TRUE(chosen.empty()) << "made within the interval of the alert's coming";
  mouse(QEvent::MouseButtonPress, {at.x, at.y}, uitest::windowSystemNow());
  mouse(QEvent::MouseButtonRelease, {at.x, at.y}, uitest::windowSystemNow());
  EXPECT_EQ(chosen, std::vector<int>{1}) << "made after the interval";
}

// One notch of the wheel turns one page, whether the wheel sends it whole (120) or, as a
// high-resolution wheel or a touchpad does, in eighths.
TEST_F(ScreenHostTest, AWheelNotchTurnsOnePage) {
  wheel({160, 200}, -120);
  EXPECT_EQ(page(), 1);
  for (int i = 0; i < 8; ++i) wheel({160, 200}, -15);
  EXPECT_EQ(page(), 2);
  for (int i = 0; i < 7; ++i) wheel({160, 200}, 15);
  EXPECT_EQ(page(), 2) << "seven eighths of a notch back turn nothing yet";
  wheel({160, 200}, 15);
  EXPECT_EQ(page(), 1);
  wheel({160, 200}, 120);
  EXPECT_EQ(page(), 0);
}

// The window's own keys in a form: Tab and Shift+Tab (Backtab, as X sends it) move between the
// fields and type nothing; Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V edit through the desktop's clipboard.
TEST_F(ScreenHostTest, TabAndTheEditingKeysWorkTheForm) {
  pages_->removeFromSuperview();
  auto name = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  auto password = std::make_shared<TextField>(Rect{10, 150, 300, 31});
  password->setSecureTextEntry(true);
  window().addSubview(name);
  window().addSubview(password);
  ASSERT_TRUE(simulate::tap(*name));
  key(Qt::Key_C, Qt::NoModifier, "c");
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  key(Qt::Key_P, Qt::NoModifier, "p");
  EXPECT_EQ(name->text(), "c");
  EXPECT_EQ(password->text(), "p");
  key(Qt::Key_Backtab, Qt::ShiftModifier, "\t");
  EXPECT_TRUE(name->isEditing());
  key(Qt::Key_A, Qt::ControlModifier, "\x01");
  key(Qt::Key_C, Qt::ControlModifier, "\x03");
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  key(Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(password->text(), "pc");
  EXPECT_EQ(name->text(), "c");
  key(Qt::Key_Backtab, Qt::ShiftModifier, "\t");
  key(Qt::Key_A, Qt::ControlModifier, "\x01");
  key(Qt::Key_X, Qt::ControlModifier, "\x18");
  EXPECT_EQ(name->text(), "");
  key(Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(name->text(), "c");
}

// Escape and the mouse's back button go back from the screen on top.
TEST_F(ScreenHostTest, EscapeAndTheMouseBackButtonGoBack) {
  pages_->removeFromSuperview();
  auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  window().setRootViewController(nav);
  nav->pushViewController(std::make_shared<ViewController>(), false);
  nav->pushViewController(std::make_shared<ViewController>(), false);
  key(Qt::Key_Escape);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  mouseBackButton();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  key(Qt::Key_Escape);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  window().setRootViewController(nullptr);
}

// The mouse's back button goes back once for each press the user aimed. A quick second press, within
// the double-click interval, finds the screen it was aimed at gone, as a click's does (ClickBurst);
// a press while the screen still slides back was made before the user saw where the first one led.
// Presses are timed on the kit clock by when they were made: two the loop gets to together, made
// half a second apart (by the X server's timestamps on the monotonic clock), are two presses.
TEST_F(ScreenHostTest, TheBackButtonGoesBackOncePerAimedPress) {
  pages_->removeFromSuperview();
  testsupport::InstalledTestClock clock;
  View::setAnimationsInstant(false);
  TestClock animation;
  setAnimationClock(&animation);
  struct Restore {
    ~Restore() {
      setAnimationClock(nullptr);
      View::setAnimationsInstant(true);
    }
  } restore;
  struct Case {
    const char* name;
    int gapMs;          // between the presses, on the kit clock
    int slideMsBefore;  // how far the first press's slide has gone at the second (it takes 350 ms)
    int madeMsApart;    // between the presses' X timestamps on the monotonic clock; 0: none given
    std::size_t screensLeft;
  };
  const Case cases[] = {
      {"a double press", 100, 500, 0, 3},
      {"a slow double press", 380, 500, 0, 3},
      {"a press while the screen slides back", 1000, 100, 0, 3},
      {"a second press once the screen is in place", 1000, 500, 0, 2},
      {"two presses the loop gets to together", 0, 500, 500, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = stackOf(4);
    testsupport::stepPastDoubleClick(clock);
    const unsigned long now = uitest::windowSystemNow();
    mouseBackButton(c.madeMsApart ? now - static_cast<unsigned long>(c.madeMsApart) : 0);
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    animation.advance(std::chrono::milliseconds(c.slideMsBefore));
    clock.advance(std::chrono::milliseconds(c.gapMs));
    mouseBackButton(c.madeMsApart ? now : 0);
    EXPECT_EQ(nav->viewControllers().size(), c.screensLeft);
    animation.advance(std::chrono::seconds(1));  // the slides end
  }
  window().setRootViewController(nullptr);
}

// An Escape pressed on a web page that the page does not use comes to the window when the page's
// process reports it, unstamped, and on a busy machine only after the burst's next presses: one to the
// page (reported late, or not at all once the page is closing), one to the window once the page has
// gone. The burst still goes back one step.
TEST_F(ScreenHostTest, EscapesOnAPageGoBackOnceABurst) {
  // A page's widget over the window: it takes every key it gets, and reports what it does not use.
  struct PageWidget : QWidget {
    using QWidget::QWidget;
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
  };
  pages_->removeFromSuperview();
  ui::ScreenHost& host = *ui::ScreenHost::instance();
  auto escape = [](QWidget& to, unsigned long stamp) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    e.setTimestamp(stamp);
    QApplication::sendEvent(&to, &e);
  };
  // The burst as the window meets it: 'p' a press on the page, 'r' the page's report of one, 'w' a
  // press on the window; the presses 250 ms apart.
  const std::pair<const char*, const char*> cases[] = {
      {"both page presses reported after the second", "pprrw"},
      {"the second swallowed by the closing page", "prpw"},
  };
  for (const auto& [name, steps] : cases) {
    SCOPED_TRACE(name);
    auto nav = stackOf(4);
    PageWidget page(&host);
    page.show();
    // Pressed two seconds ago, so that the next burst's first press is no press of this one. The kit's
    // own clock: a press is timed by the X server's stamp on the monotonic clock, however long the
    // loop took to get to it, and a test clock standing still would make a busy machine's delay
    // between two presses' handling part of their gap.
    unsigned long madeAt = uitest::windowSystemNow() - 2000;
    for (const char* step = steps; *step; ++step) {
      if (*step == 'r') {
        escape(host, 0);
        continue;
      }
      escape(*step == 'p' ? static_cast<QWidget&>(page) : static_cast<QWidget&>(host), madeAt);
      madeAt += 250;
    }
    EXPECT_EQ(nav->viewControllers().size(), 3u);
  }
  window().setRootViewController(nullptr);
}

// The clicks a test makes are half a second apart on the platform's clock however fast it makes them,
// stamped ahead of the clock when it runs fast: made back to back, two presses of the back button
// are two presses, each going back a screen.
TEST_F(ScreenHostTest, BackButtonClicksMadeBackToBackEachGoBack) {
  pages_->removeFromSuperview();
  auto nav = stackOf(4);
  for (int i = 0; i < 2; ++i) ui::clickWidget(*ui::ScreenHost::instance(), QPoint(160, 200), Qt::BackButton);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  window().setRootViewController(nullptr);
}

// A key held down repeats, and a repeat is no new press: Escape and the Back key go back one screen
// however long they are held, whether or not Qt marked the repeats (a busy loop reads a repeat's
// release before its press has come, and then marks neither); Backspace with no field to delete in
// goes nowhere. An alert in front takes the press, and its repeats go no further; in a field, a held
// Backspace deletes on.
TEST_F(ScreenHostTest, AHeldKeyGoesBackOnce) {
  pages_->removeFromSuperview();
  testsupport::InstalledTestClock clock;
  const struct {
    int code;
    QString text;
    std::size_t left;  // screens left on the stack of four
  } heldKeys[] = {{Qt::Key_Escape, "\x1b", 3}, {Qt::Key_Back, {}, 3}, {Qt::Key_Backspace, "\b", 4}};
  for (const auto& [code, text, left] : heldKeys) {
    for (bool marked : {true, false}) {
      SCOPED_TRACE(std::to_string(code) + (marked ? ", repeats marked" : ", repeats not marked"));
      auto nav = stackOf(4);
      testsupport::stepPastDoubleClick(clock);  // each hold a press of its own
      holdKey(code, text, 5, marked);
      EXPECT_EQ(nav->viewControllers().size(), left);
    }
  }

  auto nav = stackOf(4);
  AlertView::make("提示", "", nullptr, "取消", {})->show();
  testsupport::stepPastDoubleClick(clock);
  holdKey(Qt::Key_Escape, "\x1b", 5);
  EXPECT_TRUE(AlertView::visibleAlerts().empty()) << "the press cancels the alert";
  EXPECT_EQ(nav->viewControllers().size(), 4u) << "its repeats go back from nothing";

  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  field->setText("abcdef");
  nav->topViewController()->view().addSubview(field);
  ASSERT_TRUE(simulate::tap(*field));
  holdKey(Qt::Key_Backspace, "\b", 3);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(nav->viewControllers().size(), 4u);
  window().setRootViewController(nullptr);
}

// A held key's repeats never repeat an action, marked by Qt or not: a held Ctrl+Z shakes the device
// once, and a held Return sends a single-line field's return once, while a text view's line breaks
// repeat as characters do.
TEST_F(ScreenHostTest, AHeldKeyActsOnce) {
  pages_->removeFromSuperview();
  class ShakeCounter : public ViewController {
   public:
    int shakes = 0;
    void motionBegan(Motion) override { ++shakes; }
  };
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "repeats marked" : "repeats not marked");
    auto screen = std::make_shared<ShakeCounter>();
    window().setRootViewController(screen);
    holdKey(Qt::Key_Z, "\x1a", 15, marked, Qt::ControlModifier);
    EXPECT_EQ(screen->shakes, 1);

    struct ReturnCounter : TextFieldDelegate {
      LifeGuard guard;
      const LifeGuard& lifeGuard() const { return guard; }
      int returns = 0;
      bool textFieldShouldReturn(TextField&) override {
        ++returns;  // a search field's search, a composer's send
        return false;
      }
    } counter;
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
    field->setDelegate(Guarded<TextFieldDelegate>(&counter, counter.guard.token()));
    screen->view().addSubview(field);
    ASSERT_TRUE(simulate::tap(*field));
    holdKey(Qt::Key_Return, "\r", 5, marked);
    EXPECT_EQ(counter.returns, 1);
    field->setDelegate(nullptr);
    field->resignFirstResponder();
    window().setRootViewController(nullptr);
  }
}

// The desktop's clicks edit text as its own fields do, with the platform's double click as Qt hands
// it over: a click places the caret where it lands, a double click takes the word, Ctrl+A all of a
// text view, and what is typed next goes there.
TEST_F(ScreenHostTest, ClicksAndCtrlAEditFieldsWhereTheyLand) {
  pages_->removeFromSuperview();
  auto field = std::make_shared<TextField>(Rect{10, 100, 300, 31});
  field->setText("hello world");
  window().addSubview(field);
  auto box = std::make_shared<TextView>(Rect{10, 200, 300, 100});
  box->setText("番茄 tomato\n炒蛋");
  window().addSubview(box);
  const Font font = field->font();
  auto click = [&](QPointF at, bool twice) {
    const unsigned long ms = clock_ += 1000;
    mouse(QEvent::MouseButtonPress, at, ms);
    mouse(QEvent::MouseButtonRelease, at, ms + 60);
    if (!twice) return;
    mouse(QEvent::MouseButtonDblClick, at, ms + 180);
    mouse(QEvent::MouseButtonRelease, at, ms + 240);
  };

  click({10 + measureText("hel", font).width + 1, 115}, false);
  key(Qt::Key_X, Qt::NoModifier, "X");
  EXPECT_EQ(field->text(), "helXlo world");
  click({10 + measureText("helXlo wo", font).width + 1, 115}, true);
  key(Qt::Key_Y, Qt::NoModifier, "Y");
  EXPECT_EQ(field->text(), "helXlo Y");

  click({10 + 8 + measureText("番茄 tom", box->font()).width + 1, 200 + 8 + box->font().lineHeight() / 2}, true);
  key(Qt::Key_Z, Qt::NoModifier, "Z");
  EXPECT_EQ(box->text(), "番茄 Z\n炒蛋");
  key(Qt::Key_A, Qt::ControlModifier, "\x01");
  key(Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_EQ(box->text(), "q");
  box->resignFirstResponder();
}

// The desktop's keys: Return and Enter press an alert's default button once it has been seen, and
// Left and Right turn the pages of the screen on top that has them.
TEST_F(ScreenHostTest, ReturnAnswersAnAlertAndArrowsTurnPages) {
  pages_->removeFromSuperview();
  testsupport::InstalledTestClock clock;
  for (int code : {Qt::Key_Return, Qt::Key_Enter}) {
    int answered = -1;
    auto alert = AlertView::make("无法打开链接", "", nullptr, "确定");
    alert->onClick = [&](AlertView&, int index) { answered = index; };
    alert->show();
    key(code);
    EXPECT_EQ(answered, -1) << "pressed as the alert appeared";
    testsupport::stepPastDoubleClick(clock);
    key(code);
    EXPECT_EQ(answered, 0);
  }

  auto pager = std::make_shared<ViewController>();
  int page = 0;
  keys::onPageKeys(*pager, [&](int step) { page += step; });
  window().setRootViewController(std::make_shared<NavigationController>(pager));
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  key(Qt::Key_Left);
  EXPECT_EQ(page, 1);
  window().setRootViewController(nullptr);
}

}  // namespace

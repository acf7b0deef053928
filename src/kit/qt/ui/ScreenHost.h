#pragma once
// The desktop window that shows the app: it paints every kit window at phone (or tablet) size,
// turns the mouse into a finger and sends keys and input-method text to the first responder. A burst
// of clicks acts only on what the user could see when aiming (kit/ui/ClickBurst.h): the window looks
// under the pointer as it comes to rest, at each press and at each redraw; the back button is the back key,
// a burst of whose presses goes back once (kit/ui/BackKeyBurst.h). A burst counts the presses on
// native widgets over the window (a web page) as well, and holds back from the page a press the rule
// says acts on nothing (a link pressed again once the page has moved on). A press the rule holds back
// over a text field is not lost on what is typed next: the field takes the focus then.

#include <QInputEvent>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <utility>

#include "kit/Clock.h"
#include "kit/LifeGuard.h"
#include "kit/qt/ui/StatusBarClock.h"
#include "kit/ui/ClickBurst.h"
#include "kit/ui/Geometry.h"

namespace kit::ui {

// When an input event happened on the kit clock, by the window system's timestamp (the loop may get
// to it late; a test's made clicks are stamped ahead): what a back key's burst is timed by.
Clock::TimePoint pressedAt(const QInputEvent& event);

class ScreenHost : public QWidget {
 public:
  ScreenHost();
  ~ScreenHost() override;
  static ScreenHost* instance();
  // Something is drawn anew: while a burst of clicks may go on, what lies under the pointer is
  // looked at on the loop's next turn.
  void lookUnderPointerSoon();
  // Takes the screen's size (the device may change before launch).
  void fitScreen();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Sees the presses on the native widgets over this window (every event of the application passes).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A press of the left button, a double click's second one too, as the finger coming down; a press
  // of the back button as the back key.
  void press(QMouseEvent* event, bool platformDoubleClick);
  // A press of the left button on a native widget over this window: whether the widget takes it.
  bool pressOnNativeWidget(const QMouseEvent& event, bool platformDoubleClick);
  // A press over a text field that did not give it the keys (held back as aimed at nothing, or
  // dropped while the screen slid in) is remembered, so that what the user types next goes there.
  void rememberFieldUnder(Point at);
  // Gives the keys to the field a held-back press was aimed at, when nothing else has them.
  void focusFieldAimedAt();
  // Whether a key press is the key's own repeat while it is held.
  bool isRepeat(const QKeyEvent& event) const;
  // When an Escape was pressed on the kit clock: one a page let through by when the page got it.
  Clock::TimePoint escapePressedAt(const QKeyEvent& event) const;

  // Now on the scale of the platform's timestamps, from the last press (when it happened and when
  // it was handled): what a look under the pointer between presses is timed by.
  double stampedNow() const;
  void anchorStamps(const QInputEvent& event);

  StatusBarClock clock_;  // turns the status bar's minute while the app is idle
  ClickBurst burst_;
  bool lookQueued_ = false;
  double anchorSeconds_ = 0;  // the last press's stamp, and how late it was handled
  std::chrono::steady_clock::time_point anchoredAt_;
  bool pressDropped_ = false;           // the button went down on a press that acts on nothing
  bool nativePressHeld_ = false;        // a press on a native widget was kept from it: so is its release
  const View* fieldAimedAt_ = nullptr;  // the text field under the last press, and its life
  LifeToken fieldAlive_;
  Point pressAt_;               // where the button went down
  double pressSeconds_ = 0;     // and when (its stamp)
  bool pressWandered_ = false;  // the button held down moved past the tap slop: a drag
  // The last press on a native widget (its timestamp and place), which Qt offers to each widget
  // around the one under the pointer that leaves it.
  std::pair<unsigned long long, QPointF> lastNativePress_;
  std::pair<int, unsigned long long> lastKeyRelease_;  // the key and its timestamp
  // When Escape was last pressed on a native widget over this window (a web page's), by its stamp, and
  // that widget: while it lives, the page lets an Escape it does not use through to this window, late
  // and unstamped.
  unsigned long long pageEscapeStamp_ = 0;
  QPointer<QObject> pageEscapeWidget_;
};

}  // namespace kit::ui

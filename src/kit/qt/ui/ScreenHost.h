#pragma once
// The desktop window that shows the app: it paints every kit window at phone (or tablet) size,
// turns the mouse into a finger and sends keys and input-method text to the first responder. A burst
// of clicks acts once on what it was aimed at (kit/ui/ClickBurst.h); the back button is the back key,
// a burst of whose presses goes back once (kit/ui/BackKeyBurst.h). A burst counts the presses on
// native widgets over the window (a web page) as well: the page takes them, and what its click
// closes or opens takes no later press of the burst.

#include <QInputEvent>
#include <QPointF>
#include <QWidget>

#include <utility>

#include "kit/Clock.h"
#include "kit/qt/ui/StatusBarClock.h"
#include "kit/ui/ClickBurst.h"

namespace kit::ui {

// When an input event happened on the kit clock, by the window system's timestamp (the loop may get
// to it late; a test's made clicks are stamped ahead): what a back key's burst is timed by.
Clock::TimePoint pressedAt(const QInputEvent& event);

class ScreenHost : public QWidget {
 public:
  ScreenHost();
  ~ScreenHost() override;
  static ScreenHost* instance();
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
  // A press of the left button on a native widget over this window.
  void pressOnNativeWidget(const QMouseEvent& event, bool platformDoubleClick);
  // Whether a key press is the key's own repeat while it is held.
  bool isRepeat(const QKeyEvent& event) const;

  StatusBarClock clock_;  // turns the status bar's minute while the app is idle
  ClickBurst burst_;
  bool pressDropped_ = false;  // the button went down on a press of a burst that acts no more
  // The last press on a native widget (its timestamp and place), which Qt offers to each widget
  // around the one under the pointer that leaves it.
  std::pair<unsigned long long, QPointF> lastNativePress_;
  std::pair<int, unsigned long long> lastKeyRelease_;  // the key and its timestamp
};

}  // namespace kit::ui

#pragma once
// The desktop window that shows the app: it paints every kit window at phone (or tablet) size,
// turns the mouse into a finger and sends keys and input-method text to the first responder.

#include <QWidget>

#include "kit/qt/ui/StatusBarClock.h"
#include "kit/ui/ClickBurst.h"

namespace kit::ui {

class ScreenHost : public QWidget {
 public:
  ScreenHost();
  ~ScreenHost() override;
  static ScreenHost* instance();
  // Takes the screen's size (the device may change before launch).
  void fitScreen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // A press of the left button, a double click's second one too, as the finger coming down.
  void press(QMouseEvent* event, bool platformDoubleClick);

  StatusBarClock clock_;  // turns the status bar's minute while the app is idle
  ClickBurst burst_;
  bool pressDropped_ = false;  // the button went down on a press of a burst that acts no more
};

}  // namespace kit::ui

#pragma once
// What the two programs of the row drag bench share (the app's probe and the bare Qt row): how each
// tells the bench where its row is and when a frame is on the display. Both write to the file
// descriptor the bench gives them as 3: first one line,
// "ready <window> <x> <y> <width> <height> <row x> <row y> <row width> <row height>": the X window,
// its place and size on the root window, and the row's rectangle in the window, in pixels; then one byte for each frame
// of the window (Qt's request to bring it up to date, which paints what changed and sends it) once
// the X server has handled what it sent.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench::drag {

constexpr int kReportFd = 3;

// The X server has handled every request this process sent before.
inline void displayRoundTrip() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Writes a byte to the bench after each frame of a window, on the loop's next turn (after Qt has
// painted and sent the pixels) and once the X server has handled them: the frame is on the display.
class FrameReporter : public QObject {
 public:
  FrameReporter() { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::UpdateRequest && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        !queued_) {
      queued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            queued_ = false;
            displayRoundTrip();
            const char frame = 'f';
            [[maybe_unused]] const ssize_t written = ::write(kReportFd, &frame, 1);
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  bool queued_ = false;
};

// Tells the bench where the row is: `row` in the coordinates of `window`, a top-level widget on show.
inline void announce(QWidget& window, const QRect& row) {
  const QPoint at = window.mapToGlobal(QPoint(0, 0));
  std::string line = "ready " + std::to_string(window.winId());
  for (const int n : {at.x(), at.y(), window.width(), window.height(), row.x(), row.y(), row.width(), row.height()})
    line += " " + std::to_string(n);
  line += "\n";
  [[maybe_unused]] const ssize_t written = ::write(kReportFd, line.data(), line.size());
}

}  // namespace bench::drag

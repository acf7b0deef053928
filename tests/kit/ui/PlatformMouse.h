#pragma once
// A mouse event sent to the desktop window as the platform delivers it: the left button, and the
// window system's own timestamp, so that what reads the event's time (the chooser's hold, a burst
// of clicks) sees when it happened.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>

namespace uitest {

// The X server's clock now: milliseconds of the monotonic clock, as it stamps input events.
inline unsigned long windowSystemNow() {
  using namespace std::chrono;
  return static_cast<unsigned long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Where a test's own window-system clock starts: a day ahead of the real one. The desktop window takes
// a stamp up to a few seconds behind the real clock as an event that waited that long in the queue, so
// a test clock that the real one overtakes mid-run (a machine up for as long as the test's clock has
// counted) would time some presses late and others not.
inline unsigned long windowClockStart() { return windowSystemNow() + 24UL * 60 * 60 * 1000; }

// `type` is a press, move, release or double click of the left button at `at`; `ms` the window
// system's clock.
inline void sendPlatformMouse(QWidget& host, QEvent::Type type, QPointF at, unsigned long ms) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, host.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  event.setTimestamp(ms);
  QApplication::sendEvent(&host, &event);
}

}  // namespace uitest

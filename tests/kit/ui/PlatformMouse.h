#pragma once
// A mouse event sent to the desktop window as the platform delivers it: the left button, and the
// window system's own timestamp, so that what reads the event's time (the chooser's hold, a burst
// of clicks) sees when it happened.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace uitest {

// `type` is a press, move, release or double click of the left button at `at`; `ms` the window
// system's clock.
inline void sendPlatformMouse(QWidget& host, QEvent::Type type, QPointF at, unsigned long ms) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, host.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  event.setTimestamp(ms);
  QApplication::sendEvent(&host, &event);
}

}  // namespace uitest

#include "PlatformEvents.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>

#include "kit/qt/ui/ScreenHost.h"

// Qt's own entry for a pointer event from the window system, as its test library declares it: the
// event goes the way a platform's does (double clicks made from the timestamps, the widget under the
// pointer found), delivered at once.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

// Qt's entry for the X keyboard's events (qpa/qwindowsysteminterface.h, which the distribution's
// development package leaves out): the event is queued as a platform's is, with its stamp, and goes
// through Qt's shortcut override to the focus widget of the window named.
class QWindowSystemInterface {
 public:
  static bool handleExtendedKeyEvent(QWindow* window, ulong timestamp, QEvent::Type type, int key,
                                     Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, quint32 nativeVirtualKey,
                                     quint32 nativeModifiers, const QString& text, bool autorep, ushort count,
                                     bool tryShortcutOverride);
};

namespace walktest {

std::uint32_t platformNow() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void pointerEvent(QPointF global, QEvent::Type type, Qt::MouseButton button, std::uint32_t ms) {
  QWidget* under = QApplication::widgetAt(global.toPoint());
  while (under && !under->windowHandle()) under = under->parentWidget();
  if (!under) under = kit::ui::ScreenHost::instance();
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  qt_handleMouseEvent(under->windowHandle(), under->mapFromGlobal(global), global, held,
                      type == QEvent::MouseMove ? Qt::NoButton : button, type, Qt::NoModifier, static_cast<int>(ms));
}

void pointerComesTo(QPointF global, std::uint32_t ms) {
  const QPointF aside = global + QPointF(global.x() > 40 ? -30 : 30, 0);
  pointerEvent(aside, QEvent::MouseMove, Qt::NoButton, ms - 20);
  pointerEvent(global, QEvent::MouseMove, Qt::NoButton, ms);
}

void keyEvent(QEvent::Type type, int key, const QString& text, bool autoRepeat, std::uint32_t ms) {
  QWindow* focus = QGuiApplication::focusWindow();
  if (!focus) focus = kit::ui::ScreenHost::instance()->windowHandle();
  QWindowSystemInterface::handleExtendedKeyEvent(focus, ms, type, key, Qt::NoModifier, 0, 0, 0, text, autoRepeat, 1,
                                                 true);
}

}  // namespace walktest

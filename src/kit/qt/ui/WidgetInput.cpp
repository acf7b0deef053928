#include "kit/qt/ui/WidgetInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>

#include "kit/Clock.h"

namespace kit::ui {
namespace {

struct QtKey {
  int code;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

QtKey qtKey(keys::Key key) {
  switch (key) {
    case keys::Key::Backspace:
      return {Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")};
    case keys::Key::Return:
      return {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
    case keys::Key::Space:
      return {Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
    case keys::Key::Left:
      return {Qt::Key_Left, Qt::NoModifier, {}};
    case keys::Key::Right:
      return {Qt::Key_Right, Qt::NoModifier, {}};
    case keys::Key::Escape:
      return {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")};
    case keys::Key::Back:
      return {Qt::Key_Back, Qt::NoModifier, {}};
    case keys::Key::Tab:
      return {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")};
    case keys::Key::BackTab:
      return {Qt::Key_Backtab, Qt::ShiftModifier, {}};
    case keys::Key::SelectAll:
      return {Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")};
    case keys::Key::Copy:
      return {Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")};
    case keys::Key::Cut:
      return {Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18")};
    case keys::Key::Paste:
      return {Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")};
  }
  return {Qt::Key_unknown, Qt::NoModifier, {}};
}

void sendKey(QWidget& widget, const QtKey& key) {
  QKeyEvent press(QEvent::KeyPress, key.code, key.modifiers, key.text);
  QApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key.code, key.modifiers, key.text);
  QApplication::sendEvent(&widget, &release);
}

quint64 platformNow() {
  return static_cast<quint64>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// When a made click happened, in the platform's milliseconds: half a second after the last made one at
// the least, as simulate's taps are, so that two made clicks never make a burst (kit/ui/ClickBurst.h).
//
// The back button is a back key: under a test's clock its press happens at the clock's time, as
// simulate's key presses do, so that a test makes a burst by stepping its clock between two presses
// (kit/ui/BackKeyBurst.h). Such a press is stamped half the stamps' 32-bit range away from now: the
// desktop window reads a stamp that far off as another clock's and takes the press as made when it
// reads it (pressedAt, kit/qt/ui/ScreenHost.h), which on a test's clock is the test's time. Each stamp
// differs from the one before, so that no press is taken for the last one offered again.
quint64 madeClickTime(Qt::MouseButton button) {
  static quint64 last = 0, lastOnTestClock = 0;
  if (button == Qt::BackButton && !Clock::isSystemClock()) {
    lastOnTestClock = std::max(lastOnTestClock + 1, platformNow());
    return lastOnTestClock + (quint64{1} << 31);
  }
  last = std::max(last + 500, platformNow());
  return last;
}

}  // namespace

void clickWidget(QWidget& widget, QPoint at, Qt::MouseButton button) {
  // Sent events are not the window system's, so Qt gives no focus for them: the click does.
  if (button == Qt::LeftButton && (widget.focusPolicy() & Qt::ClickFocus)) widget.setFocus(Qt::MouseFocusReason);
  const QPointF local(at), global(widget.mapToGlobal(at));
  const QPointF inWindow(widget.mapTo(widget.window(), at));
  const quint64 madeAt = madeClickTime(button);
  QMouseEvent press(QEvent::MouseButtonPress, local, inWindow, global, button, button, Qt::NoModifier);
  press.setTimestamp(madeAt);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, inWindow, global, button, Qt::NoButton, Qt::NoModifier);
  release.setTimestamp(madeAt);
  QApplication::sendEvent(&widget, &release);
}

void pressKeyOn(QWidget& widget, keys::Key key) { sendKey(widget, qtKey(key)); }

void typeOn(QWidget& widget, const QString& character) {
  // A letter or digit is the key of its capital (Qt::Key_A is 'A'); other text comes with no key.
  const QChar first = character.isEmpty() ? QChar() : character.at(0);
  const bool onAKey = character.size() == 1 && first.unicode() < 0x80 && first.isLetterOrNumber();
  sendKey(widget, {onAKey ? first.toUpper().unicode() : 0, Qt::NoModifier, character});
}

}  // namespace kit::ui

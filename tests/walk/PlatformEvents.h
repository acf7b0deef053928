#pragma once
// Pointer and key events handed to Qt where the window system hands them over, stamped with the
// window system's own milliseconds: Qt makes its own double clicks from the stamps and finds the
// widget under the pointer (a web page's own or the desktop window), and the app times a burst of
// presses by them, so that a burst is the one asked for however slow the machine is.

#include <QEvent>
#include <QPointF>
#include <QString>

#include <cstdint>

namespace walktest {

// The window system's milliseconds now, as the X server counts them (the monotonic clock).
std::uint32_t platformNow();

// A `button` event at `global` (a move, press or release), stamped `ms`, delivered at once to the
// window under the pointer: a native widget's own, as a web page's is, or the desktop window.
void pointerEvent(QPointF global, QEvent::Type type, Qt::MouseButton button, std::uint32_t ms);

// The pointer brought over `global` by a hand, arriving at `ms`: it moves in from a little aside, so
// that the window system reports the move (a move to where the pointer already is reports nothing,
// and what lies under a pointer that has not moved since it came is not what the user aimed at).
void pointerComesTo(QPointF global, std::uint32_t ms);

// A key event (a press or release of `key` giving `text`) stamped `ms`, queued for the window with
// the keyboard's focus as the window system queues one; a key held down repeats as a release and a
// press marked `autoRepeat`, both stamped alike. The loop delivers it on its next turn.
void keyEvent(QEvent::Type type, int key, const QString& text, bool autoRepeat, std::uint32_t ms);

}  // namespace walktest

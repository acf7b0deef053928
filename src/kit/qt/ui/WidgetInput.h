#pragma once
// A click or a key delivered to a native widget over the desktop window (a web page) as the window
// system hands one over: the simulated input of tests reaches such a widget the way a user's does.

#include <QPoint>
#include <QWidget>

#include "kit/ui/Keys.h"

namespace kit::ui {

// A press and release of `button` at `at` (the widget's pixels). A left click gives the widget the
// keyboard's focus first, as the mouse does a widget that takes focus by click.
void clickWidget(QWidget& widget, QPoint at, Qt::MouseButton button);
// `key` pressed and released on `widget`, with the text and modifiers the keyboard gives it.
void pressKeyOn(QWidget& widget, keys::Key key);
// One character typed on `widget` (a key that gives that text).
void typeOn(QWidget& widget, const QString& character);

}  // namespace kit::ui

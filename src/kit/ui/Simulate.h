#pragma once
// Driving the views from tests, through the same paths the desktop's mouse and keyboard take.

#include <string>

#include "kit/ui/Geometry.h"

namespace kit {
class View;
class Window;
}  // namespace kit

namespace kit::simulate {

// Touches go only where a user's finger could touch the view: the point must lie in the window
// and inside the visible bounds of the view and every view around it, and the hit test there (over
// every window: alerts, popovers, overlays) must land on the view or one of its subviews (or, for a
// view that takes no touches itself, such as a label, on the view around it that does). Otherwise
// nothing is sent and the call returns false: a test asserts every such call.

// A tap at the centre of `view`.
[[nodiscard]] bool tap(const View& view);
// A tap at a point of `view`'s own coordinates.
[[nodiscard]] bool tapAt(const View& view, Point local);
// A tap at screen coordinates (whatever lies there gets it).
void tapScreen(Point screen);
// `clicks` taps in quick succession (each well within the double-click interval of the one before)
// at a point of `view`'s own coordinates: a double click (2), a triple click (3).
[[nodiscard]] bool clicksAt(const View& view, Point local, int clicks);
// A finger put down on the centre of `view` and kept there; lift() takes it up where it is. Between
// the two a test steps the kit clock (a long press).
[[nodiscard]] bool touchDown(const View& view);
void lift();
// A finger drag in screen coordinates, moved in `steps` even steps over `seconds`. False (and
// nothing sent) when nothing at `from` takes a touch.
[[nodiscard]] bool drag(Point from, Point to, int steps = 10, double seconds = 0.2);
// A drag starting at the centre of `view`, by (dx, dy) points.
[[nodiscard]] bool dragView(const View& view, double dx, double dy, int steps = 10, double seconds = 0.2);

// Whether a finger at `local` (in `view`'s coordinates) would touch `view` (see above).
bool canTouch(const View& view, Point local);

// A pinch at the centre of `view` that scales by `factor` (the desktop's mouse wheel takes the same
// path). False when the view is not on screen or nothing there zooms.
[[nodiscard]] bool pinch(const View& view, double factor);
// The mouse wheel turned over the centre of `view` by `notchesDown` (negative: up) and
// `notchesRight`, as the desktop's wheel: what zooms there zooms, else what scrolls there scrolls.
// False when the view cannot be touched there or nothing there can move that way.
[[nodiscard]] bool wheel(const View& view, double notchesDown, double notchesRight = 0);
// The same over a point of `view`'s own coordinates.
[[nodiscard]] bool wheelAt(const View& view, Point local, double notchesDown, double notchesRight = 0);

// A web page shown on the desktop window (a real display) is a native widget over it: a tap or click
// where it shows goes to the page, and the keyboard's focus with a left click; from then on keys and
// typed text go to the page, which hands those it does not use to the app, as on the desktop.

// Keys as typed on the keyboard ("\n" presses return, "\b" deletes back, "\t" is Tab). They go where the
// desktop's keys go (kit/ui/Keys.h): to a web page holding the keyboard's focus, else to an alert in
// front, else to the first responder.
void typeText(const std::string& text);
void pressReturn();
void pressBackspace();
// Tab and Shift+Tab: to the next and the previous field.
void pressTab();
void pressShiftTab();
// The arrow keys.
void pressLeft();
void pressRight();
// Ctrl with 'a' (select all), 'c' (copy), 'x' (cut) or 'v' (paste), as the desktop binds them.
void pressCtrl(char letter);
// Escape, and the back key of a device or a mouse.
void pressEscape();
void pressBack();
// The mouse's back button clicked over the centre of `view` (where a tap could reach it): a web page
// shown there gets it, else it is the back key. False (nothing sent) when the view cannot be reached.
[[nodiscard]] bool clickBackButton(const View& view);
// Input-method text: the composing (marked) text, then the committed text.
void composeText(const std::string& preedit);
void commitText(const std::string& text);

// A shake of the device.
void shake();

// Runs the layout passes and any pending redraw bookkeeping now (dumps do this themselves).
void layoutAll();

// Compares `actual` with the expected file; with LUMORA_REBASELINE=1 in the environment the file
// is (re)written instead and the comparison passes. Returns "" when equal, else a diff-like text.
std::string compareWithFile(const std::string& actual, const std::string& expectedPath);

}  // namespace kit::simulate

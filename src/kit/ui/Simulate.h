#pragma once
// Driving the views from tests, through the same paths the desktop's mouse and keyboard take.

#include <string>

#include "kit/ui/Geometry.h"

namespace kit {
class View;
class Window;
}  // namespace kit

namespace kit::simulate {

// A tap at the centre of `view` (it must be in a window and visible there). Returns false when the
// view is not on screen.
bool tap(const View& view);
// A tap at a point of `view`'s own coordinates.
bool tapAt(const View& view, Point local);
// A tap at screen coordinates (whatever lies there gets it).
void tapScreen(Point screen);
// A finger put down on the centre of `view` and kept there (false when the view is not on screen);
// lift() takes it up where it is. Between the two a test steps the kit clock (a long press).
bool touchDown(const View& view);
void lift();
// A finger drag in screen coordinates, moved in `steps` even steps over `seconds`.
void drag(Point from, Point to, int steps = 10, double seconds = 0.2);
// A drag starting at the centre of `view`, by (dx, dy) points.
bool dragView(const View& view, double dx, double dy, int steps = 10, double seconds = 0.2);

// A pinch at the centre of `view` that scales by `factor` (the desktop's mouse wheel takes the same
// path). False when the view is not on screen or nothing there zooms.
bool pinch(const View& view, double factor);

// Keys to the first responder, as typed on the keyboard ("\n" presses return, "\b" deletes back).
void typeText(const std::string& text);
void pressReturn();
void pressBackspace();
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

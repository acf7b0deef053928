#pragma once
// What the views need from the platform side and from each other, not part of the public API.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/Keys.h"
#include "kit/ui/View.h"

namespace kit {

class GestureRecognizer;
class Window;

struct View::Extras {
  Image pattern;
  bool hasPattern = false;
  Image mask;
  bool hasMask = false;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
};

namespace ui {

// Something on screen changed: the screen is drawn again on the next turn of the loop.
void requestRedraw();
// Only `screenArea` (screen points) changed: the next turn of the loop draws that part again.
void requestRedraw(const Rect& screenArea);
// A view needs layout: a layout pass runs on the next turn of the loop.
void scheduleLayoutPass();
// Lays out every window now.
void layoutAllWindows();
// Monotonic seconds.
double now();
// True when the Qt platform is "offscreen" (tests): animations default to instant.
bool platformIsOffscreen();
// Every view is drawn through this (offscreen snapshots and the on-screen host alike).
struct RenderTarget;

// Opens the desktop window that shows the windows at the device's size (Application::launch opens
// it; nothing opens offscreen). View tests open it so that in a real display they draw as the app.
void showDesktopWindow();
// Brings the desktop window to the front (restored when minimised), when there is one.
void raiseDesktopWindow();
// Redraws asked for since the start (whole or in part), whether or not a desktop window shows them:
// what an idle screen must not ask for, offscreen too.
unsigned redrawRequestCount();
// Paints of the desktop window, counted from 1 (0: none yet).
unsigned screenPaintCount();
// Runs `fn` on the next turn of the loop after each paint of the desktop window, outside the paint:
// native widgets over the window (web pages) follow what that paint showed. A widget may not be
// made, shown, moved or deleted while its window paints. One listener.
void setAfterScreenPaint(std::function<void()> fn);
// Whether the desktop window is being painted now.
bool screenIsPainting();
// Called for each view the desktop window's paint draws, in drawing order, with where it lands
// (window pixels): a native page drawn earlier leaves the place of what is drawn over it. One listener.
void setScreenPaintListener(std::function<void(const View&, const Rect&)> listener);
// The listener, for the renderer (empty when none).
const std::function<void(const View&, const Rect&)>& screenPaintListener();
// The window a touch beginning at the screen point goes to: the topmost visible one with a view
// there. None when nothing there takes a touch or the point is on the status bar (`statusBar`).
Window* touchTargetAt(Point screen, bool* statusBar = nullptr);
// The mouse wheel turned over a screen point by notches (positive: toward the user, or to the
// right): a zooming scroll view there zooms (vertical turns); else the innermost scroll view there
// that can move that way scrolls. False when nothing there moves.
bool turnWheel(Point screen, double notchesDown, double notchesRight);
// The desktop's clipboard text (copy and paste in text fields).
std::string clipboardText();
void setClipboardText(const std::string& text);
// The scrolling half of it, by `delta` points.
bool scrollByWheel(Point screen, Point delta);

// The first responder's window changed its text-input focus (keyboard and input method).
void textInputFocusChanged(bool focused);

// An alert or sheet came in front (shown, or back from under another): for the double-click
// interval from now no key answers it (kit/ui/Keys.h).
void choiceCameIntoView(const View& choice);

// What kit::simulate's clicks and keys reach besides the kit's own views: a native widget over the
// desktop window (a web view's page) takes the mouse where it shows and, once clicked, the keyboard,
// as on the desktop. Set by the web views. Each answers false when no such widget takes the input,
// and the kit handles it as its own.
struct NativeInput {
  // A click (the left button, or the mouse's back button) at a screen point where the touch hit test
  // found `hit`.
  std::function<bool(const View& hit, Point screen, bool backButton)> click;
  // A key, or text typed, while a native widget holds the keyboard's focus.
  std::function<bool(keys::Key key)> key;
  std::function<bool(const std::string& text)> type;
};
void setNativeInput(NativeInput input);
const NativeInput& nativeInput();

}  // namespace ui
}  // namespace kit

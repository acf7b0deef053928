#include "kit/ui/Simulate.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/Clock.h"
#include "kit/ui/Application.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Keys.h"
#include "kit/Utf8.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::ui {
namespace {
NativeInput& installedNativeInput() {
  static NativeInput input;
  return input;
}
}  // namespace

void setNativeInput(NativeInput input) { installedNativeInput() = std::move(input); }
const NativeInput& nativeInput() { return installedNativeInput(); }
}  // namespace kit::ui

namespace kit::simulate {
namespace {
double gClock = 1000;  // injected events get their own steadily rising time

double tick(double seconds) {
  gClock += seconds;
  return gClock;
}

Point screenPoint(const View& view, Point local) {
  const Window* w = view.window();
  const Point inWindow = view.convertPointTo(local, nullptr);
  return w ? Point{inWindow.x + w->frame().x(), inWindow.y + w->frame().y()} : inWindow;
}

bool shownInWindow(const View& view) {
  const Window* w = view.window();
  if (!w || w->isHidden()) return false;
  for (const View* v = &view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

// Inside the bounds of the view and of every view around it, up to the window.
bool insideEveryBounds(const View& view, Point local) {
  for (const View* v = &view; v; v = v->superview())
    if (!v->bounds().contains(view.convertPointTo(local, v))) return false;
  return true;
}

// Whether nothing on the way up from `view` takes touches, so that a finger on it touches the
// nearest view around it that does.
bool takesNoTouches(const View& view) {
  for (const View* v = &view; v; v = v->superview())
    if (!v->isUserInteractionEnabled()) return true;
  return false;
}

Point gHeldAt;  // where touchDown left the finger

// A click where a native widget (a web page) shows over what the hit test finds goes to that widget.
bool clickNativeWidget(Point screen, bool backButton) {
  const ui::NativeInput& native = ui::nativeInput();
  Window* target = native.click ? ui::touchTargetAt(screen) : nullptr;
  const View* hit =
      target ? target->hitTest({screen.x - target->frame().x(), screen.y - target->frame().y()}) : nullptr;
  return hit && native.click(*hit, screen, backButton);
}

// When a made key press happened, on the kit clock. Under a test's clock, at its time: the test steps
// it between presses as a user's pause (less than the double-click interval makes a burst of a back
// key, kit/ui/BackKeyBurst.h). On the real clock, half a second after the key's last press at the
// least, as the taps are, so that the presses a test makes never make a burst however fast it runs.
Clock::TimePoint madePressTime(keys::Key key) {
  const Clock::TimePoint now = kit::now();
  if (!Clock::isSystemClock()) return now;
  return std::max(now, keys::lastBackPress(key) + std::chrono::milliseconds(500));
}

// A key goes to a native widget that holds the keyboard's focus, else where the kit sends keys.
void pressKey(keys::Key key) {
  const ui::NativeInput& native = ui::nativeInput();
  if (!native.key || !native.key(key)) keys::press(key, false, madePressTime(key));
}
}  // namespace

bool canTouch(const View& view, Point local) {
  layoutAll();
  if (!shownInWindow(view) || !insideEveryBounds(view, local)) return false;
  const Point screen = screenPoint(view, local);
  if (!Screen::bounds().contains(screen)) return false;
  Window* target = ui::touchTargetAt(screen);
  if (target != view.window()) return false;  // another window (an alert, a popover) lies over it
  const View* hit = target->hitTest({screen.x - target->frame().x(), screen.y - target->frame().y()});
  if (!hit) return false;
  if (hit->isDescendantOf(&view)) return true;
  return takesNoTouches(view) && view.isDescendantOf(hit);
}

void layoutAll() { ui::layoutAllWindows(); }

void tapScreen(Point screen) {
  layoutAll();
  if (clickNativeWidget(screen, false)) return;
  Window::dispatchScreenTouch(TouchPhase::Began, screen, tick(0.5));
  Window::dispatchScreenTouch(TouchPhase::Ended, screen, tick(0.05));
}

bool tap(const View& view) { return tapAt(view, view.bounds().center()); }

bool tapAt(const View& view, Point local) {
  if (!canTouch(view, local)) return false;
  tapScreen(screenPoint(view, local));
  return true;
}

bool clicksAt(const View& view, Point local, int clicks) {
  if (!canTouch(view, local)) return false;
  const Point screen = screenPoint(view, local);
  for (int i = 0; i < clicks; ++i) {
    Window::dispatchScreenTouch(TouchPhase::Began, screen, tick(i == 0 ? 0.5 : 0.1));
    Window::dispatchScreenTouch(TouchPhase::Ended, screen, tick(0.05));
  }
  return true;
}

bool touchDown(const View& view) {
  if (!canTouch(view, view.bounds().center())) return false;
  gHeldAt = screenPoint(view, view.bounds().center());
  Window::dispatchScreenTouch(TouchPhase::Began, gHeldAt, tick(0.5));
  return true;
}

void lift() { Window::dispatchScreenTouch(TouchPhase::Ended, gHeldAt, tick(0.05)); }

bool drag(Point from, Point to, int steps, double seconds) {
  layoutAll();
  if (!Screen::bounds().contains(from) || !ui::touchTargetAt(from)) return false;
  steps = std::max(1, steps);
  Window::dispatchScreenTouch(TouchPhase::Began, from, tick(0.5));
  for (int i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    Window::dispatchScreenTouch(TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f},
                                tick(seconds / steps));
  }
  // Holding still at the end: the drag ends without a flick.
  Window::dispatchScreenTouch(TouchPhase::Moved, to, tick(0.2));
  Window::dispatchScreenTouch(TouchPhase::Ended, to, tick(0.01));
  return true;
}

bool dragView(const View& view, double dx, double dy, int steps, double seconds) {
  if (!canTouch(view, view.bounds().center())) return false;
  const Point from = screenPoint(view, view.bounds().center());
  return drag(from, {from.x + dx, from.y + dy}, steps, seconds);
}

bool pinch(const View& view, double factor) {
  if (!canTouch(view, view.bounds().center())) return false;
  return Window::dispatchScreenZoom(screenPoint(view, view.bounds().center()), factor);
}

bool wheel(const View& view, double notchesDown, double notchesRight) {
  return wheelAt(view, view.bounds().center(), notchesDown, notchesRight);
}

bool wheelAt(const View& view, Point local, double notchesDown, double notchesRight) {
  if (!canTouch(view, local)) return false;
  return ui::turnWheel(screenPoint(view, local), notchesDown, notchesRight);
}

void typeText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\b' || text[i] == '\n' || text[i] == '\t') {
      pressKey(text[i] == '\b' ? keys::Key::Backspace : text[i] == '\n' ? keys::Key::Return : keys::Key::Tab);
      ++i;
      continue;
    }
    // One character (UTF-8 sequence) at a time, as keys arrive.
    std::size_t n = 1;
    while (i + n < text.size() && isContinuation(text[i + n])) ++n;
    const std::string character = text.substr(i, n);
    if (!ui::nativeInput().type || !ui::nativeInput().type(character)) keys::type(character);
    i += n;
  }
}

void pressReturn() { pressKey(keys::Key::Return); }
void pressBackspace() { pressKey(keys::Key::Backspace); }
void pressTab() { pressKey(keys::Key::Tab); }
void pressShiftTab() { pressKey(keys::Key::BackTab); }
void pressLeft() { pressKey(keys::Key::Left); }
void pressRight() { pressKey(keys::Key::Right); }

void pressCtrl(char letter) {
  switch (letter) {
    case 'a':
      return pressKey(keys::Key::SelectAll);
    case 'c':
      return pressKey(keys::Key::Copy);
    case 'x':
      return pressKey(keys::Key::Cut);
    case 'v':
      return pressKey(keys::Key::Paste);
    default:
      return;
  }
}
void pressEscape() { pressKey(keys::Key::Escape); }
void pressBack() { pressKey(keys::Key::Back); }

bool clickBackButton(const View& view) {
  if (!canTouch(view, view.bounds().center())) return false;
  // The desktop window takes the mouse's back button for the back key.
  if (!clickNativeWidget(screenPoint(view, view.bounds().center()), true))
    keys::press(keys::Key::Back, false, madePressTime(keys::Key::Back));
  return true;
}

void composeText(const std::string& preedit) { keys::compose(preedit); }

void commitText(const std::string& text) { keys::type(text); }

void shake() {
  if (Application* app = Application::shared()) app->shake();
}

std::string compareWithFile(const std::string& actual, const std::string& expectedPath) {
  const char* rebase = std::getenv("LUMORA_REBASELINE");
  if (rebase && std::string(rebase) == "1") {
    std::ofstream out(expectedPath, std::ios::binary | std::ios::trunc);
    out << actual;
    return out ? std::string() : "cannot write " + expectedPath;
  }
  std::ifstream in(expectedPath, std::ios::binary);
  if (!in) return "missing expected file " + expectedPath + " (run with LUMORA_REBASELINE=1 to write it)";
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string expected = buffer.str();
  if (expected == actual) return {};
  // Show the first differing line of each.
  std::istringstream a(actual), e(expected);
  std::string la, le;
  int line = 1;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la)), ge = static_cast<bool>(std::getline(e, le));
    if (!ga && !ge) break;
    if (la != le || ga != ge) {
      return "line " + std::to_string(line) + " differs\n  expected: " + (ge ? le : "<end>") +
             "\n  actual:   " + (ga ? la : "<end>") + "\n(LUMORA_REBASELINE=1 rewrites " + expectedPath + ")";
    }
    ++line;
  }
  return "files differ";
}

}  // namespace kit::simulate

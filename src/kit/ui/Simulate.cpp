#include "kit/ui/Simulate.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Utf8.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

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

bool onScreen(const View& view) {
  const Window* w = view.window();
  if (!w || w->isHidden()) return false;
  for (const View* v = &view; v; v = v->superview())
    if (v->isHidden()) return false;
  return true;
}

TextInput* focusedInput() { return dynamic_cast<TextInput*>(Responder::firstResponder()); }
}  // namespace

void layoutAll() { ui::layoutAllWindows(); }

void tapScreen(Point screen) {
  layoutAll();
  Window::dispatchScreenTouch(TouchPhase::Began, screen, tick(0.5));
  Window::dispatchScreenTouch(TouchPhase::Ended, screen, tick(0.05));
}

bool tap(const View& view) { return tapAt(view, view.bounds().center()); }

bool tapAt(const View& view, Point local) {
  layoutAll();
  if (!onScreen(view)) return false;
  tapScreen(screenPoint(view, local));
  return true;
}

namespace {
Point gHeldAt;  // where touchDown left the finger
}

bool touchDown(const View& view) {
  layoutAll();
  if (!onScreen(view)) return false;
  gHeldAt = screenPoint(view, view.bounds().center());
  Window::dispatchScreenTouch(TouchPhase::Began, gHeldAt, tick(0.5));
  return true;
}

void lift() { Window::dispatchScreenTouch(TouchPhase::Ended, gHeldAt, tick(0.05)); }

void drag(Point from, Point to, int steps, double seconds) {
  layoutAll();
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
}

bool dragView(const View& view, double dx, double dy, int steps, double seconds) {
  layoutAll();
  if (!onScreen(view)) return false;
  const Point from = screenPoint(view, view.bounds().center());
  drag(from, {from.x + dx, from.y + dy}, steps, seconds);
  return true;
}

bool pinch(const View& view, double factor) {
  layoutAll();
  if (!onScreen(view)) return false;
  return Window::dispatchScreenZoom(screenPoint(view, view.bounds().center()), factor);
}

void typeText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    TextInput* input = focusedInput();
    if (!input) return;
    if (text[i] == '\b') {
      input->deleteBackward();
      ++i;
      continue;
    }
    if (text[i] == '\n') {
      input->insertText("\n");
      ++i;
      continue;
    }
    // One character (UTF-8 sequence) at a time, as keys arrive.
    std::size_t n = 1;
    while (i + n < text.size() && ui::isContinuation(text[i + n])) ++n;
    input->insertText(text.substr(i, n));
    i += n;
  }
}

void pressReturn() { typeText("\n"); }
void pressBackspace() { typeText("\b"); }

void composeText(const std::string& preedit) {
  if (TextInput* input = focusedInput()) input->setMarkedText(preedit);
}

void commitText(const std::string& text) {
  if (TextInput* input = focusedInput()) input->insertText(text);
}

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

/*
 * Holds a single flag for whether the on-screen keyboard counts as up, and turns a change of text
 * focus into a will/did pair of notifications. The frames are worked out from the screen at each
 * call.
 */
#include "kit/ui/Keyboard.h"

#include <any>
#include <map>
#include <string>

#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"

namespace kit::Keyboard {
namespace {
bool gVisible = false;

Rect shownFrame() {
  const Rect screen = Screen::bounds();
  // On a 320 by 480 phone screen this gives {0, 264, 320, 216}, and hiddenFrame() {0, 480, 320,
  // 216}, just below the bottom edge.
  const double h = Device::isTablet() ? 352 : 216;
  return {0, screen.height() - h, screen.width(), h};
}

Rect hiddenFrame() {
  const Rect shown = shownFrame();
  return shown.offsetBy(0, shown.height());
}

void post(const char* name, const Rect& begin, const Rect& end) {
  NotificationCenter::defaultCenter().post(
      name, {},
      {{"UIKeyboardFrameBeginUserInfoKey", std::any(begin)}, {"UIKeyboardFrameEndUserInfoKey", std::any(end)}});
}
}  // namespace

bool isVisible() { return gVisible; }

Rect frame() { return gVisible ? shownFrame() : Rect{}; }

void update(bool textInputFocused) {
  if (textInputFocused == gVisible) return;
  // Set before posting, so an observer that calls isVisible() or frame() already gets the new
  // state.
  gVisible = textInputFocused;
  if (gVisible) {
    post("UIKeyboardWillShowNotification", hiddenFrame(), shownFrame());
    post("UIKeyboardDidShowNotification", hiddenFrame(), shownFrame());
  } else {
    post("UIKeyboardWillHideNotification", shownFrame(), hiddenFrame());
    post("UIKeyboardDidHideNotification", shownFrame(), hiddenFrame());
  }
}

}  // namespace kit::Keyboard

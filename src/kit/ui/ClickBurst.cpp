#include "kit/ui/ClickBurst.h"

#include <chrono>
#include <cmath>

#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"

namespace kit {

bool ClickBurst::continues(Point at, double seconds, bool platformDoubleClick) const {
  if (!pressed_) return platformDoubleClick;
  const double interval = std::chrono::duration<double>(doubleClickInterval()).count();
  const double sinceFirst = seconds - firstSeconds_;
  if (sinceFirst < 0 || sinceFirst > interval) return false;
  // The platform measures a double click from the press before, which began this burst or lies in it.
  return platformDoubleClick || std::hypot(at.x - lastAt_.x, at.y - lastAt_.y) <= doubleClickDistance();
}

bool ClickBurst::pressActs(Point at, double seconds, bool platformDoubleClick) {
  const bool again = continues(at, seconds, platformDoubleClick);
  pressed_ = true;
  lastAt_ = at;
  if (!again) {
    firstSeconds_ = seconds;
    burstGeneration_ = shownGeneration();
    return true;
  }
  return shownGeneration() == burstGeneration_;
}

bool ClickBurst::wouldDrop(double seconds) const {
  return continues(lastAt_, seconds, false) && shownGeneration() != burstGeneration_;
}

}  // namespace kit

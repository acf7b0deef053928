#include "kit/ui/ClickBurst.h"

#include <chrono>
#include <cmath>

#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"

namespace kit {

bool ClickBurst::continues(Point at, double seconds, bool platformDoubleClick) const {
  if (platformDoubleClick) return true;
  if (!pressed_) return false;
  const double interval = std::chrono::duration<double>(doubleClickInterval()).count();
  const double since = seconds - lastSeconds_;
  return since >= 0 && since <= interval && std::hypot(at.x - lastAt_.x, at.y - lastAt_.y) <= doubleClickDistance();
}

bool ClickBurst::pressActs(Point at, double seconds, bool platformDoubleClick) {
  const bool again = continues(at, seconds, platformDoubleClick);
  pressed_ = true;
  lastAt_ = at;
  lastSeconds_ = seconds;
  if (!again) {
    burstGeneration_ = shownGeneration();
    return true;
  }
  return shownGeneration() == burstGeneration_;
}

}  // namespace kit

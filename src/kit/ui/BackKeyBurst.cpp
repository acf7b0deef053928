#include "kit/ui/BackKeyBurst.h"

#include <chrono>
#include <map>

#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"

namespace kit::keys {
namespace {

// A key is pressed at no place: only its times and what the window shows count. A burst goes on
// while each press comes within the interval of the one before, so a steady quick rhythm is one
// burst however long it lasts.
struct KeyBurst {
  bool pressed = false;
  Clock::TimePoint lastPress;
  unsigned long generation = 0;  // what the window showed at the burst's first press

  bool continues(Clock::TimePoint at) const {
    return pressed && at >= lastPress && at - lastPress <= doubleClickInterval();
  }
};

std::map<Key, KeyBurst>& bursts() {
  static std::map<Key, KeyBurst> all;
  return all;
}

}  // namespace

bool backPressActs(Key key, Clock::TimePoint pressedAt) {
  KeyBurst& k = bursts()[key];
  const bool again = k.continues(pressedAt);
  k.pressed = true;
  k.lastPress = pressedAt;
  if (!again) {
    k.generation = shownGeneration();
    return true;
  }
  return shownGeneration() == k.generation;
}

void backPressTakenElsewhere(Key key, Clock::TimePoint pressedAt) {
  KeyBurst& k = bursts()[key];
  if (!k.continues(pressedAt)) k.generation = shownGeneration();
  k.pressed = true;
  k.lastPress = pressedAt;
}

Clock::TimePoint lastBackPress(Key key) {
  const auto found = bursts().find(key);
  return found == bursts().end() ? Clock::TimePoint{} : found->second.lastPress;
}

}  // namespace kit::keys

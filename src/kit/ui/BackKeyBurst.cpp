#include "kit/ui/BackKeyBurst.h"

#include <chrono>
#include <map>

#include "kit/ui/ClickBurst.h"

namespace kit::keys {
namespace {

struct KeyBurst {
  ClickBurst burst;  // a key is pressed at no place: only its times and what is shown count
  Clock::TimePoint lastPress;
};

std::map<Key, KeyBurst>& bursts() {
  static std::map<Key, KeyBurst> all;
  return all;
}

double secondsOf(Clock::TimePoint at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

}  // namespace

bool backPressActs(Key key, Clock::TimePoint pressedAt) {
  KeyBurst& k = bursts()[key];
  k.lastPress = pressedAt;
  return k.burst.pressActs({}, secondsOf(pressedAt), false);
}

Clock::TimePoint lastBackPress(Key key) {
  const auto found = bursts().find(key);
  return found == bursts().end() ? Clock::TimePoint{} : found->second.lastPress;
}

}  // namespace kit::keys

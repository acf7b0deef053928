/*
 * Ends a wait through one path, reached(), whether a timer runs out on the system clock or a step
 * of a test clock passes the deadline.
 */
#include "kit/web/PageLoadBound.h"

#include <utility>

#include "kit/Settings.h"

namespace kit {

PageLoadBound::~PageLoadBound() { disarm(); }

std::chrono::milliseconds PageLoadBound::bound() {
  return std::chrono::seconds(Settings::positiveInteger("web.page_load_seconds"));
}

void PageLoadBound::arm(std::function<void()> onReached) {
  if (isArmed()) return;
  onReached_ = std::move(onReached);
  if (Clock::isSystemClock()) {
    timer_.start(bound(), false, [this] { reached(); });
    return;
  }
  // A test clock moves only when stepped: the step that reaches the bound ends the wait.
  deadline_ = now() + bound();
  clockListener_ = addClockSetListener([this](ClockChange) {
    if (now() >= deadline_) reached();
  });
}

void PageLoadBound::disarm() {
  timer_.stop();
  if (clockListener_ != 0) removeClockSetListener(std::exchange(clockListener_, 0));
  onReached_ = {};
}

// The callback is moved out first because disarm() empties it, and called last, when isArmed() is
// already false, so it can arm a new wait.
void PageLoadBound::reached() {
  auto onReached = std::move(onReached_);
  disarm();
  if (onReached) onReached();
}

}  // namespace kit

#pragma once
// The clock view animations (and scroll glides) read their time from. A test installs a TestClock
// and steps it instead of waiting for real time to pass.

#include "kit/Clock.h"

namespace kit {

// Null: the monotonic clock. The caller keeps the clock alive while it is installed. Main thread only.
void setAnimationClock(const Clock* clock);
// The clock installed, or null.
const Clock* animationClock();

}  // namespace kit

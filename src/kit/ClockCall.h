#pragma once
// Delayed calls measured on kit::Clock instead of the monotonic timer, so that a test clock steps
// them (a notice that goes half a second after a result, a hand-off 0.2 s after a tap). With the
// system clock they behave like callAfter. Main thread only.

#include <chrono>
#include <cstddef>
#include <functional>

#include "kit/LifeGuard.h"

namespace kit {

// Calls fn once on the main thread when kit::now() has moved `delay` past the moment of the call,
// unless the owner is gone or has cancelled its delayed calls by then.
void callAfterOnClock(const LifeGuard& owner, std::chrono::milliseconds delay, std::function<void()> fn);

// The calls made by callAfterOnClock whose time has come by kit::now() and that have not run yet
// (nor been dropped with their owner); on the system clock, every call waiting (real time brings
// it). Part of kit::timedCallsPending.
std::size_t clockCallsDue();

}  // namespace kit

#pragma once
// The clock that network time-outs and waits for another program's lock (FileDescriptor::lock) are
// measured on: the monotonic clock, never the wall clock, so a clock set back or forward cannot cut
// a transfer short or keep a stalled one alive. Tests may put a test clock in its place and step a
// time-out instead of waiting for it.

#include <chrono>

#include "kit/Clock.h"

namespace kit {

std::chrono::steady_clock::time_point timeoutNow();

// Tests: time-outs follow `clock` (nullptr: the monotonic clock again). Install it before the
// transfers it should time begin, and remove it before it goes.
void setTimeoutClock(const TestClock* clock);

// Runs `onStep` (on the stepping thread) each time the time-out clock is installed or removed, or,
// a test clock, set or advanced: the HTTP module's network thread, which sleeps until its next
// time-out is due, looks again at the step. Set once, by the HTTP side of the kit.
void setOnTimeoutClockStepped(void (*onStep)());

}  // namespace kit

#pragma once
// A double click chooses nothing. A chooser, sheet or popover that a press opens may show one of its
// buttons right under the pointer, where the second click of a double click on the opener then lands
// and chooses what nobody chose. So a view shown as a chooser holds presses: a touch that begins on
// it (or on anything inside it) within the desktop's double-click interval after it appeared is
// dropped by the window's touch dispatch. The kit's popovers, action sheets and alerts with a choice
// hold presses when they show; a screen's own chooser calls holdPressesAfterShowing.
//
// Timed on the kit clock (kit::now()), so tests step a kit::TestClock past the interval. A press is
// judged by when it happened, not by when the loop got to it: building what a click opened can keep
// the loop busy past the interval while the next click waits in the queue.

#include <chrono>

#include "kit/Clock.h"

namespace kit {

class View;

// The desktop's double-click interval (the platform's setting; 400 ms where it has none).
std::chrono::milliseconds doubleClickInterval();

// `view` and what lies inside it take no touch that begins within the double-click interval from
// now. Showing it again later holds again from then.
void holdPressesAfterShowing(const View& view);

// Whether a touch that began at `pressedAt` on `view` is dropped: it or a view around it was
// still held then.
bool pressesHeld(const View& view, Clock::TimePoint pressedAt);
bool pressesHeld(const View& view);  // a touch beginning now

// Whether any view still holds presses (what a test waits past before it chooses).
bool anyPressesHeld();

}  // namespace kit

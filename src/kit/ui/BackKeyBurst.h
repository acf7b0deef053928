#pragma once
// A press of a back key that closes something (a page, an alert, a panel laid on the window, a
// screen) uncovers what lay under it, and a quick second press was made before the user saw that: it
// was aimed where the first one was. A key is pressed at no place, so the back keys' bursts read the
// whole window where the mouse's read what lies under the pointer (kit/ui/ClickBurst.h): the presses
// of one key (Escape, Back) each within the desktop's double-click interval of the one before make a
// burst (a steady quick rhythm is one burst however long it lasts), and a press of a burst acts only while
// the window still shows what it showed at the burst's first press (kit/ui/ScreenChange.h).
// Whatever the first press closed, and however it closes (at once or on the loop's next turn), one
// burst goes back one step; a burst that changes nothing on screen keeps acting.
//
// Timed on the kit clock, as a chooser's hold is (kit/ui/PressHold.h): a desktop key by when it was
// pressed, which the loop may get to late; tests step a kit::TestClock between presses.

#include "kit/Clock.h"
#include "kit/ui/Keys.h"

namespace kit::keys {

// Whether a press of back key `key` made at `pressedAt` acts; it counts in the key's burst either way.
bool backPressActs(Key key, Clock::TimePoint pressedAt);
// A press of back key `key` made at `pressedAt` that a widget of another library took (a web page's,
// which passes on only the presses it does not use, and none once it is closing): it acts on nothing
// here, but counts in the key's burst, so that the burst's next press on the window goes on from it.
void backPressTakenElsewhere(Key key, Clock::TimePoint pressedAt);
// When `key` was last pressed as a back key (the clock's epoch before it ever was).
Clock::TimePoint lastBackPress(Key key);

}  // namespace kit::keys

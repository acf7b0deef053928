#pragma once
// What the window shows, as the back keys' bursts read it. It changes when a screen is
// pushed, popped, presented or dismissed, a tab is switched, a popover opens or closes, an alert,
// sheet or other chooser shows or goes, or any view is laid on a window or taken from it, whatever
// lays it there (a partner's log-in page, a dialog, a panel, a composer: kit::Window notes its own
// subviews coming and going): the kit notes each such change here. A press of a back key's burst acts
// only while the window still shows what it showed at the burst's first press (kit/ui/BackKeyBurst.h).
// The mouse's presses look under the pointer instead, again at each such change and each redraw
// (kit/ui/ClickBurst.h). A screen on its way in or out takes no press at all, wherever it lands, nor
// the back key: what lies under the pointer is moving.

#include <functional>

namespace kit {

// A number that changes at each change of what the window shows; only its equality means anything.
unsigned long shownGeneration();
// The kit's containers, choosers and alerts call it at each change of what the window shows.
void noteShownChanged();
// Calls `listener` at each change noted, from inside the note: the change may still be under way, so
// a listener that reads the window waits for the loop's next turn (kit::runOnMain).
void onShownChanged(std::function<void()> listener);

// A screen moves in or out for `seconds` from now, on the animation clock: the window drops a press
// that begins meanwhile.
void noteScreenTransition(double seconds);
// Whether a screen is still moving in or out.
bool screenInTransition();
// When the screens' moves noted so far end, on the animation clock (0: none noted).
double screenTransitionEnds();

}  // namespace kit

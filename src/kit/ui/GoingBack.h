#pragma once
// What "back" means for what the user sees on top: the one decision behind Escape, the mouse's back
// button and the device's back key (kit/ui/Keys.h routes them here when no alert and no field takes
// them). While a screen slides in or out the key does nothing, as a press does nothing then
// (kit/ui/ScreenChange.h): it was not aimed at what the slide brings, which the user has not seen
// yet; nor does a quick second press once the first has changed what is shown (kit/ui/Keys.cpp
// drops it before it gets here, kit/ui/BackKeyBurst.h). Else, in order:
//   0. a view laid over the window with a way back named for it (keys::onBackKey) takes it; any other
//      view of no screen on top keeps the key from what lies under it;
//   1. the screen on top, then each screen around it, out to the window:
//      - a screen that named its own way back (keys::onBackKey: a panel's close button, a viewer
//        without a bar) takes it, as does a screen in a mode the key ends (keys::onBackKeyWhile:
//        a list being edited);
//      - a screen pushed on a navigation stack leaves as its bar's left button does (the screen's
//        own back button), or is popped when it has none;
//      - a presented screen (or stack) leaves as its bar's left button does (its close button, with
//        the cancel outcome that button gives), or is dismissed when it has none;
//      a left button that is no button (a blank kept in its place) means the screen has no way back;
//   2. a popover in front (whose content had no way back of its own) closes as a tap outside it does;
//   3. nothing to go back to (a tab's root screen): the key does nothing.

namespace kit {
class ViewController;
}  // namespace kit

namespace kit::ui {

void goBackFromTop();

// The screen the user sees on top of the key window: a presented one over the root, a panel's, a
// popover's content, down through its containers to the child on show. Null when a view of no
// screen lies on top (a partner's log-in page).
ViewController* screenOnTop();
// Left and Right (`step` -1 or 1) for the screen on top and the screens around it, out to the
// window: the first that named a way to turn its pages (keys::onPageKeys) turns them. Nothing while
// a screen slides.
void turnPageOnTop(int step);

}  // namespace kit::ui

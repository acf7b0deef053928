#pragma once
// Work that the first screen does not need before the user sees it (checking a database, listing
// queued files) waits for the app's window to draw its first frame, so that it neither delays nor
// competes with that frame.

#include <functional>

namespace kit {

// Runs `work` on the main thread once the desktop window has drawn its first frame: on the turn of
// the loop after that paint, or on the next turn when it is already over or no window will paint
// (offscreen, none shown). Main thread only.
void afterFirstFrame(std::function<void()> work);

}  // namespace kit

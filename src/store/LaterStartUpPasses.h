#pragma once
// A store's start-up pass that a launch leaves for after its first frame: the finishing of a clear a
// kill cut short, which for thousands of entries takes seconds (rowsAndRecords::pairAtLaunch). The
// launch marks it under way before any screen reads the store and runs it on a worker of its own;
// a screen that lists the store reads it only once the pass has finished, so that it never shows
// the entries the clear named, nor their rows without their records. Main thread only.

#include <functional>

#include "kit/LifeGuard.h"

namespace laterStartUpPasses {

// A launch left a pass for later: screens wait for it from now on.
void begin();
// The pass has run: what waited for it runs now, in the order it was asked for.
void finish();
bool underWay();
// Runs `fn` at once when no pass is under way, else once it has finished (unless `owner` is gone).
void whenFinished(const kit::LifeGuard& owner, std::function<void()> fn);

}  // namespace laterStartUpPasses

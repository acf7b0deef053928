#pragma once
// A store's start-up passes, which a launch leaves for after its first frame so that the first frame
// does not wait on the number of entries kept: each store's pairing of rows and records
// (store/RowsAndRecords.h: a clear or removals a kill cut short, records without their row),
// and the making again of a table that was missing or damaged, which for thousands of records takes
// seconds (store/TableRebuild.h). The launch marks a store's pass under way before any screen reads
// the store and runs it on a worker of its own; a screen that lists the store reads it only once its
// pass has finished, so that it never shows the entries a clear named, nor rows without their
// records, and says that the store is being put back while its table is made again. Main thread only.

#include <functional>

#include "kit/LifeGuard.h"

namespace laterStartUpPasses {

// What a store's opening at a launch hands back: its pass, for a worker after the first frame.
struct Pass {
  const char* store = nullptr;  // the records' folder, which names the store here
  bool rebuildsTable = false;   // the pass makes the store's table again from its records
  std::function<void()> run;    // empty: nothing was left for later (the store did not open)

  explicit operator bool() const { return static_cast<bool>(run); }
};

// A launch left the store's pass for later: its screens wait for it from now on.
void begin(const Pass& pass);
// The store's pass has run: what waited for it runs now, in the order it was asked for.
void finish(const char* store);
// Some store's pass, or the named one's, is under way.
bool underWay();
bool underWay(const char* store);
// The store's pass makes its table again (the store is being put back).
bool rebuilding(const char* store);
// The store's pass finishes removals a kill cut short (a clear's, most often): its screens say that
// the store is being cleared, and hear of it through kStageChanged (object: the store). Main thread
// only; nothing for a store whose pass is not under way.
inline constexpr const char* kStageChanged = "LaterStartUpPassStageChanged";
void finishingRemovals(const char* store);
bool finishesRemovals(const char* store);
// From the pass's worker: finishingRemovals on the main thread.
void tellFinishingRemovals(const char* store);
// Runs `fn` at once when the store's pass is not under way, else once it has finished (unless
// `owner` is gone).
void whenFinished(const char* store, const kit::LifeGuard& owner, std::function<void()> fn);

}  // namespace laterStartUpPasses

#pragma once
// One writer per store. Every change to the favourites or the shopping list, the user's (an add, a
// tick, a removal, a clear) and each start-up pass's (a table made again, a clear or removals
// finished, records without their row taken back), reads what it decides on and writes under its
// store's write lock, so that no change lands between another's read and its write: a pass never
// removes an entry the user added again meanwhile, nor takes back one the user removed meanwhile.
// A pass holds it for one batch at a time (store/TableRebuild.h, store/RowsAndRecords.h); the
// user's clear holds it for the whole clear (store/RowsAndRecords.h), which may take seconds.
//
// The main thread never waits for it: a screen makes the user's change through changeWhenFree,
// which makes it at once when the lock is free and otherwise queues it on a worker, the screen told
// either way. A change is still decided under the lock, whichever thread makes it.
//
// The lock is the process's: one copy of the app runs per home (kit/HomeLock.h). It may be taken
// again by the thread that holds it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

#include "kit/LifeGuard.h"

namespace store {

// The entries a pass reads and changes under the lock at a time.
inline constexpr std::size_t kPassBatch = 200;

class StoreWriteLock {
 public:
  // Waits until no other thread holds the lock of the store whose records live in Documents/folder.
  explicit StoreWriteLock(const char* folder);
  StoreWriteLock(const StoreWriteLock&) = delete;
  StoreWriteLock& operator=(const StoreWriteLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> held_;
};

// How many threads wait for the store's lock now: for a test that must see a change wait for a
// pass's batch before it lets the pass go on.
int writersWaiting(const char* folder);

// The user's change to the store of Documents/folder, asked for on the main thread. `change` makes
// it (taking the lock itself, as every change does) and says whether it was made. It is made at
// once when no other thread holds the lock and no earlier change waits: `done` is then called
// before this returns, and the result is true. Otherwise the change waits its turn on a worker,
// after those asked for before it (the user's order stands), and the result is false: the caller
// shows that the change waits. `done` is then called on the main thread once the change was made or
// refused, unless `owner` is gone by then; the change is made all the same.
bool changeWhenFree(const char* folder, const kit::LifeGuard& owner, std::function<bool()> change,
                    std::function<void(bool made)> done);

// The user's change that takes long (a clear), asked for on the main thread: always made on a
// worker, in the same queue as changeWhenFree's and in the order asked, so that a change asked for
// before it is made before it and one asked for after it after it. From now until `done` has been
// called (or would have been, `owner` gone) the store is settling: a screen showing one of its
// entries cannot tell what it holds.
void changeInTurn(const char* folder, const kit::LifeGuard& owner, std::function<bool()> change,
                  std::function<void(bool made)> done);
// Posted on the main thread when a store begins to settle (object: its records' folder).
inline constexpr const char* kSettlingBegan = "StoreSettlingBegan";
// Whether a change asked for through changeInTurn is queued or under way. Main thread only.
bool settling(const char* folder);
// Runs `fn` at once when the store is not settling, else on the main thread once it has settled
// (unless `owner` is gone).
void whenSettled(const char* folder, const kit::LifeGuard& owner, std::function<void()> fn);

// The process ends: long work (a clear, a start-up pass) stops at its next step that a launch
// resumes from (stopAsked), the changes still queued are made (a clear only marked), and this
// waits, at most `bound`, for the queues' workers to end. Once asked, for the process's life.
void endLongWork(std::chrono::milliseconds bound);
// Whether the process ends: a long piece of work stops at its next step (its marks left for the
// next launch to finish).
bool stopAsked();

}  // namespace store

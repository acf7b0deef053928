#pragma once
// One writer per store. Every change to the favourites or the shopping list, the user's (an add, a
// tick, a removal, a clear) and each start-up pass's (a table made again, a clear or removals
// finished, records without their row taken back), reads what it decides on and writes under its
// store's write lock, so that no change lands between another's read and its write: a pass never
// removes an entry the user added again meanwhile, nor takes back one the user removed meanwhile.
// A pass holds it for one batch at a time (store/TableRebuild.h, store/RowsAndRecords.h), so that
// the user's change, which may be made on the main thread, waits for one batch at most.
//
// The lock is the process's: one copy of the app runs per home (kit/HomeLock.h). It may be taken
// again by the thread that holds it.

#include <cstddef>
#include <mutex>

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

}  // namespace store

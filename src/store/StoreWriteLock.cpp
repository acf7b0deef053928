#include "store/StoreWriteLock.h"

#include "kit/Background.h"
#include "kit/EventLoop.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace store {
namespace {

// A change of the user's waiting for the lock.
struct Queued {
  std::function<bool()> change;
  kit::LifeToken owner;
  std::function<void(bool)> done;
};

struct Store {
  std::recursive_mutex lock;
  std::atomic<int> waiting{0};
  std::mutex queueGuard;
  std::deque<Queued> queued;  // under queueGuard
  bool draining = false;      // a worker makes the queued changes (under queueGuard)
};

// One per records folder, made on first use and kept for the process's life: never destroyed, so
// that a worker still making a queued change as the process ends finds its lock there.
Store& storeOf(const char* folder) {
  static auto* guard = new std::mutex;
  static auto* stores = new std::map<std::string, Store>;
  std::lock_guard held(*guard);
  return (*stores)[folder];
}

}  // namespace

StoreWriteLock::StoreWriteLock(const char* folder) {
  Store& store = storeOf(folder);
  held_ = std::unique_lock(store.lock, std::try_to_lock);
  if (held_) return;
  store.waiting.fetch_add(1);
  held_ = std::unique_lock(store.lock);
  store.waiting.fetch_sub(1);
}

int writersWaiting(const char* folder) { return storeOf(folder).waiting.load(); }

namespace {

// Makes the queued changes one after the other, each under the lock, until none is left. The last
// one's done is told once no change waits, so that a change asked for then is made at once.
void drain(const std::string& folder) {
  Store& store = storeOf(folder.c_str());
  for (bool last = false; !last;) {
    Queued next;
    {
      std::lock_guard queue(store.queueGuard);
      next = std::move(store.queued.front());
      store.queued.pop_front();
    }
    bool made = false;
    {
      StoreWriteLock lock(folder.c_str());
      made = next.change();
    }
    {
      std::lock_guard queue(store.queueGuard);
      last = store.queued.empty();
      if (last) store.draining = false;
    }
    kit::runOnMain(next.owner, [done = std::move(next.done), made] {
      if (done) done(made);
    });
  }
}

}  // namespace

bool changeWhenFree(const char* folder, const kit::LifeGuard& owner, std::function<bool()> change,
                    std::function<void(bool made)> done) {
  Store& store = storeOf(folder);
  {
    std::unique_lock queue(store.queueGuard);
    // A change queued before this one goes first, even once the lock is free.
    if (store.queued.empty() && !store.draining) {
      if (std::unique_lock held(store.lock, std::try_to_lock); held) {
        queue.unlock();
        const bool made = change();
        held.unlock();
        if (done) done(made);
        return true;
      }
    }
    store.queued.push_back({std::move(change), owner.token(), std::move(done)});
    if (std::exchange(store.draining, true)) return false;
  }
  kit::runDetached([name = std::string(folder)] { drain(name); });
  return false;
}

}  // namespace store

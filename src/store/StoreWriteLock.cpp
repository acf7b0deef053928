#include "store/StoreWriteLock.h"

#include "kit/Background.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace store {
namespace {

// A change of the user's waiting for the lock. `told` runs on the main thread once it was made or
// refused, whatever became of the screen that asked for it.
struct Queued {
  std::function<bool()> change;
  std::function<void(bool)> told;
};

std::atomic<bool> gStopAsked{false};

struct Store {
  std::recursive_mutex lock;
  std::atomic<int> waiting{0};
  std::mutex queueGuard;
  std::deque<Queued> queued;  // under queueGuard
  bool draining = false;      // a worker makes the queued changes (under queueGuard)
};

std::mutex& storesGuard() {
  static auto* guard = new std::mutex;
  return *guard;
}

std::map<std::string, Store>& stores() {
  static auto* all = new std::map<std::string, Store>;
  return *all;
}

// One per records folder, made on first use and kept for the process's life: never destroyed, so
// that a worker still making a queued change as the process ends finds its lock there.
Store& storeOf(const char* folder) {
  std::lock_guard held(storesGuard());
  return stores()[folder];
}

// Whether a worker makes some store's queued changes now.
bool anyDraining() {
  std::lock_guard held(storesGuard());
  for (auto& [folder, store] : stores()) {
    std::lock_guard queue(store.queueGuard);
    if (store.draining) return true;
  }
  return false;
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
    kit::runOnMain([told = std::move(next.told), made] { told(made); });
  }
}

// Queues the change after those asked for before it, and starts a worker when none makes them.
void enqueue(Store& store, const char* folder, Queued queued, std::unique_lock<std::mutex>& queue) {
  store.queued.push_back(std::move(queued));
  if (std::exchange(store.draining, true)) return;
  queue.unlock();
  kit::runDetached([name = std::string(folder)] { drain(name); });
}

std::function<void(bool)> toldIfAlive(const kit::LifeGuard& owner, std::function<void(bool)> done) {
  return [token = owner.token(), done = std::move(done)](bool made) {
    if (done && token.alive()) done(made);
  };
}

// The stores settling (changeInTurn), with how many such changes each has queued or under way, and
// what waits for them to settle. Main thread only.
struct SettlingWait {
  std::string folder;
  kit::LifeToken owner;
  std::function<void()> fn;
};
std::map<std::string, int> gSettling;
std::vector<SettlingWait> gSettlingWaits;

void settled(const std::string& folder) {
  if (--gSettling[folder] > 0) return;
  gSettling.erase(folder);
  std::vector<SettlingWait> ready;
  std::erase_if(gSettlingWaits, [&](SettlingWait& wait) {
    if (wait.folder != folder) return false;
    ready.push_back(std::move(wait));
    return true;
  });
  for (SettlingWait& wait : ready)
    if (wait.owner.alive()) wait.fn();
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
    enqueue(store, folder, {std::move(change), toldIfAlive(owner, std::move(done))}, queue);
  }
  return false;
}

void changeInTurn(const char* folder, const kit::LifeGuard& owner, std::function<bool()> change,
                  std::function<void(bool made)> done) {
  if (++gSettling[folder] == 1) kit::NotificationCenter::defaultCenter().post(kSettlingBegan, std::string(folder));
  auto told = [name = std::string(folder), done = toldIfAlive(owner, std::move(done))](bool made) {
    done(made);
    settled(name);
  };
  Store& store = storeOf(folder);
  std::unique_lock queue(store.queueGuard);
  enqueue(store, folder, {std::move(change), std::move(told)}, queue);
}

bool settling(const char* folder) { return gSettling.contains(folder); }

void whenSettled(const char* folder, const kit::LifeGuard& owner, std::function<void()> fn) {
  if (!settling(folder)) return fn();
  gSettlingWaits.push_back({folder, owner.token(), std::move(fn)});
}

bool stopAsked() { return gStopAsked.load(); }

void endLongWork(std::chrono::milliseconds bound) {
  gStopAsked.store(true);
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (!anyDraining()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kit::log(kit::LogLevel::Warning, "the stores' queued changes not ended at exit: the next launch finishes them");
}

}  // namespace store

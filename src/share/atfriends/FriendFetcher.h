#pragma once
// What the four friend fetchers share: the delegate, the one live instance per class (shareInstant,
// releaseInstant), and the ending: the whole list imported into the cache on a worker, then exactly
// one getFriendFinish or getFriendErr on the main thread. Main thread only (the import aside).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "share/atfriends/FriendRow.h"
#include "share/atfriends/GetFriendShip.h"

class FriendFetcher {
 public:
  virtual ~FriendFetcher() = default;

  const kit::Guarded<GetFriendShip>& delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<GetFriendShip> delegate) { delegate_ = delegate; }
  int networkIndex() const { return networkIndex_; }

  // Stops what runs, without a callback (the instance is going away).
  virtual void cancel() {}

 protected:
  explicit FriendFetcher(int networkIndex) : networkIndex_(networkIndex) {}

  // Imports the entries under the key on a worker; back on the main thread, `imported` gets whether
  // the cache took them, after the delegate has heard the outcome.
  void importFriends(std::string partnerKey, std::vector<FriendEntry> entries, std::function<void(bool)> imported);
  // The fetch failed: the delegate hears it on the next turn of the main loop (never from inside the
  // call that started the fetch).
  void reportFailure();

  const kit::LifeGuard& fetcherGuard() const { return guard_; }

 private:
  kit::Guarded<GetFriendShip> delegate_;
  int networkIndex_;
  kit::LifeGuard guard_;
};

// The class-wide slot of a fetcher class: one live instance at a time.
template <class Fetcher>
class FetcherSlot {
 public:
  static Fetcher* current() { return slot().get(); }
  static Fetcher& shareInstant() {
    if (!slot()) slot().reset(new Fetcher);
    return *slot();
  }
  // Sets the delegate only when it makes the instance: an existing one is returned unchanged.
  static Fetcher& shareInstant(kit::Guarded<GetFriendShip> delegate) {
    if (!slot()) {
      slot().reset(new Fetcher);
      slot()->setDelegate(delegate);
    }
    return *slot();
  }
  // Empties the slot. The instance stops and is deleted on the next turn of the main loop, so a
  // fetcher may release itself from inside its own callbacks.
  static void releaseInstant() {
    if (!slot()) return;
    std::shared_ptr<Fetcher> gone(slot().release());
    gone->setDelegate(nullptr);
    gone->cancel();
    kit::runOnMain([gone] {});
  }

 private:
  static std::unique_ptr<Fetcher>& slot() {
    static std::unique_ptr<Fetcher> instance;
    return instance;
  }
};

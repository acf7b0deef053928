#pragma once
// Who hears how a friend fetch ended: every fetch ends in exactly one of the two, on the main
// thread, with the network's index (0 "VANU", 1 "sina", 2 "qq", 3 "renren").

#include "kit/LifeGuard.h"

class GetFriendShip {
 public:
  virtual ~GetFriendShip() = default;
  // The network's friends are in the cache.
  virtual void getFriendFinish(int /*networkIndex*/) {}
  // The fetch failed; the cache is as it was.
  virtual void getFriendErr(int /*networkIndex*/) {}

  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

namespace atfriends {
enum NetworkIndex { kVanuIndex = 0, kSinaIndex = 1, kQqIndex = 2, kRenrenIndex = 3 };
}

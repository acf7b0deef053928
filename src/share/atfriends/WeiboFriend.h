#pragma once
// Who hears the mention picker's result: the ticked friends as {"uid", "name", "partner_name"},
// one per friend, the network's name in "partner_name".

#include <vector>

#include "kit/LifeGuard.h"
#include "kit/Value.h"

class WeiboFriend {
 public:
  virtual ~WeiboFriend() = default;
  virtual void returnFriends(const std::vector<kit::Dictionary>& /*friends*/) {}
  virtual void returnDownLoadState() {}

  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

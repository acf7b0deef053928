#pragma once
// Who hears the mention picker's result: the ticked friends as {"uid", "name", "partner_name"},
// one per friend, the network's name in "partner_name". The picker holds it through the owner's own
// LifeGuard (a screen's), so the interface carries none of its own.

#include <vector>

#include "kit/Value.h"

class WeiboFriend {
 public:
  virtual ~WeiboFriend() = default;
  virtual void returnFriends(const std::vector<kit::Dictionary>& /*friends*/) {}
  virtual void returnDownLoadState() {}
};

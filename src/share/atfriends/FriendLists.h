#pragma once
// One network's friends as the mention picker lists them: the sorted section keys, each section's
// records in cache order, and the recently mentioned ones (the same record objects). Built from
// cache rows anywhere (a worker builds fresh lists, the main thread swaps them in).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "share/atfriends/FriendRow.h"
#include "share/atfriends/FriendWrapper.h"

using FriendRecord = std::shared_ptr<FriendWrapper>;

struct FriendLists {
  std::vector<std::string> keys;
  std::map<std::string, std::vector<FriendRecord>> sections;
  std::vector<FriendRecord> recent;

  // Rows without a section key list under "#".
  static FriendLists fromRows(const std::string& network, const std::vector<FriendRow>& rows);
};

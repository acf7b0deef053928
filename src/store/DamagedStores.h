#pragma once
// Which stores were found damaged and made afresh (store::openReplacingDamaged), so that the app can
// tell the user once. Any thread.

#include <string>
#include <vector>

namespace store {

// Records a store made afresh, named for the user ("收藏").
void noteReplacedStore(const std::string& what);
// The stores made afresh since the last call, in order; the list empties as it is taken.
std::vector<std::string> takeReplacedStores();

}  // namespace store

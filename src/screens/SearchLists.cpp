#include "screens/SearchLists.h"

#include <unordered_set>

#include "model/DateStr.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/SearchReplies.h"
#include "store/DiskCache.h"

namespace search_lists {

CachedHotKeywords readCachedHotKeywords(const std::string& path, std::vector<std::string>& keywords) {
  DiskCache& cache = DiskCache::sharedCache();
  const std::string wifiKey = md5(NetworkUtils::creatRequestWIFI(path));
  const std::string wwanKey = md5(NetworkUtils::creatRequestWWAN(path));
  auto cached = cache.stringForKey(wifiKey);
  if (!cached) cached = cache.stringForKey(wwanKey);
  if (!cached) return CachedHotKeywords::kNone;
  if (SearchReplies::parseHotKeywords(*cached, keywords) == SearchReplies::kSuccess) return CachedHotKeywords::kFound;
  cache.removeCacheForKey(wifiKey);
  cache.removeCacheForKey(wwanKey);
  return CachedHotKeywords::kDropped;
}

void readHistory(const ShopRecordDao* store, std::vector<std::string>& keywords, std::vector<std::string>& dates) {
  keywords.clear();
  dates.clear();
  if (!store) return;
  for (auto& record : store->selectSearchRecord()) {
    keywords.push_back(std::move(record.shopName));
    dates.push_back(std::move(record.updateTime));
  }
}

bool addToHistory(ShopRecordDao* store, const std::string& keyword, std::vector<std::string>& keywords,
                  std::vector<std::string>& dates) {
  if (!store || !store->addSearchRecord(keyword, DateStr::dateTimeNow("yyyy-MM-dd"))) return false;
  keywords.insert(keywords.begin(), keyword);
  dates.insert(dates.begin(), DateStr::dateTimeNow("yyyy-MM-dd"));
  return true;
}

void appendNewTips(std::vector<std::string>& listed, std::vector<std::string> tips) {
  std::unordered_set<std::string> seen(listed.begin(), listed.end());
  for (auto& tip : tips) {
    if (seen.insert(tip).second) listed.push_back(std::move(tip));
  }
}

}  // namespace search_lists

#pragma once
// The keyword lists the two search screens share: the hot keywords held in the disk cache, the
// search history in the store, and the tips gathered page by page while the user types.

#include <string>
#include <vector>

#include "store/ShopRecordDao.h"

namespace search_lists {

enum class CachedHotKeywords {
  kNone,     // nothing cached: ask the service
  kFound,    // `keywords` holds them
  kDropped,  // the entry did not parse and is gone: ask the service, as with none
};

// The hot keywords of `path` cached under its Wi-Fi, else its mobile-data address. A bad entry
// would come back on every visit, so it is removed under both; it is only a copy of a reply, and
// the fetch that follows caches a fresh one.
CachedHotKeywords readCachedHotKeywords(const std::string& path, std::vector<std::string>& keywords);

// The history as the store lists it: keywords and their dates, side by side. Empty without a store.
void readHistory(const ShopRecordDao* store, std::vector<std::string>& keywords, std::vector<std::string>& dates);

// Records a keyword with today's date and puts it first; false (the lists as they were) without a
// store, or when the store refuses it (a keyword already listed keeps its place and first date).
bool addToHistory(ShopRecordDao* store, const std::string& keyword, std::vector<std::string>& keywords,
                  std::vector<std::string>& dates);

// Appends the tips not listed yet, each once: a service that ignores the start of a further page
// would send the same tips again.
void appendNewTips(std::vector<std::string>& listed, std::vector<std::string> tips);

}  // namespace search_lists

#pragma once
// The keyword lists the two search screens share: the hot keywords held in the disk cache, the
// search history in the store, and the tips gathered page by page while the user types.

#include <string>
#include <string_view>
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

// The tips of the typed text, page by page, as both search screens list them: the tips, or one
// status row in their place (empty while they load, the failure with its retry once an ask for them
// ended without any), then the more row while the service has more. An ask that ends without tips
// (offline, no answer, a reply that does not read) is a failure, never "no tips".
class TypedTips {
 public:
  // A new text: no tips, nothing loading or failed.
  void startOver();
  // The reply to the last ask: its new tips appended and true, or false with the ask failed when
  // it does not read. Either way further tips no longer load.
  bool takeReply(std::string_view reply);
  // The last ask ended without a reply.
  void fail();
  // Further tips asked for: false (nothing to do) while some are already on their way.
  bool beginMore();

  const std::vector<std::string>& tips() const { return tips_; }
  int total() const { return total_; }
  bool loadingMore() const { return loadingMore_; }
  bool failed() const { return failed_; }

  int rowCount() const;
  bool isMoreRow(int row) const;
  // The row in place of the tips while there are none.
  bool isStatusRow(int row) const;
  // What that row says: the failure with its retry, else nothing.
  std::string statusText() const;

 private:
  bool hasMoreRow() const;

  std::vector<std::string> tips_;
  int total_ = 0;
  bool loadingMore_ = false;
  // The last ask for tips, the typed text's or further ones, ended without any.
  bool failed_ = false;
};

}  // namespace search_lists

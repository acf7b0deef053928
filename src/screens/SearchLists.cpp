/*
 * Reads cached hot keywords, keeps the history lists in step with the store, and holds the state
 * of the paged tips. The free functions fill vectors the caller owns, while TypedTips owns its
 * list and is driven by its screen: startOver for a new text, beginMore before a further page,
 * then takeReply or fail when the ask ends. The row methods work from tips_ and total_ at each
 * call, so no row count has to be kept up to date.
 */
#include "screens/SearchLists.h"

#include <algorithm>
#include <unordered_set>

#include "model/DateStr.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/SearchReplies.h"
#include "net/VanuUtils.h"
#include "screens/SearchViewController.h"
#include "store/DiskCache.h"

namespace search_lists {

CachedHotKeywords readCachedHotKeywords(const std::string& path, std::vector<std::string>& keywords) {
  const std::vector<std::string> urls = {NetworkUtils::creatRequestWIFI(path), NetworkUtils::creatRequestWWAN(path)};
  const auto cached = VanuUtils::getCachedData(urls);
  if (!cached) return CachedHotKeywords::kNone;
  if (SearchReplies::parseHotKeywords(*cached, keywords) == SearchReplies::kSuccess) return CachedHotKeywords::kFound;
  for (const std::string& url : urls) DiskCache::sharedCache().removeCacheForKey(md5(url));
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
  if (!store) return false;
  std::string today = DateStr::dateTimeNow("yyyy-MM-dd");
  // The store is written first: when it refuses, both lists stay unchanged and still match it.
  if (!store->addSearchRecord(keyword, today)) return false;
  keywords.insert(keywords.begin(), keyword);
  dates.insert(dates.begin(), std::move(today));
  return true;
}

void appendNewTips(std::vector<std::string>& listed, std::vector<std::string> tips) {
  std::unordered_set<std::string> seen(listed.begin(), listed.end());
  for (auto& tip : tips) {
    // insert tells whether the tip was new, which also drops repeats inside tips itself: listed
    // {a, b} with tips {b, c, c} becomes {a, b, c}.
    if (seen.insert(tip).second) listed.push_back(std::move(tip));
  }
}

void TypedTips::startOver() { *this = TypedTips(); }

bool TypedTips::takeReply(std::string_view reply) {
  loadingMore_ = false;
  std::vector<std::string> tips;
  // Parsed into a copy, so that a reply that does not read leaves total_ as it was.
  int total = total_;
  if (SearchReplies::parseKeywordTips(reply, tips, total) != SearchReplies::kSuccess) {
    failed_ = true;
    return false;
  }
  total_ = total;
  appendNewTips(tips_, std::move(tips));
  failed_ = false;
  return true;
}

void TypedTips::fail() {
  loadingMore_ = false;
  failed_ = true;
}

bool TypedTips::beginMore() {
  if (loadingMore_) return false;
  loadingMore_ = true;
  return true;
}

// A total of ten or less never offers more, whatever is listed.
bool TypedTips::hasMoreRow() const { return total_ >= 11 && total_ > static_cast<int>(tips_.size()); }

// Ten tips of a total of 25 give 11 rows, row 10 being the more row; no tips and a total of 0 give
// the one status row.
int TypedTips::rowCount() const {
  const int shown = std::max(1, static_cast<int>(tips_.size()));
  return shown + (hasMoreRow() ? 1 : 0);
}

bool TypedTips::isMoreRow(int row) const { return hasMoreRow() && row == rowCount() - 1; }

bool TypedTips::isStatusRow(int row) const { return tips_.empty() && row == 0; }

std::string TypedTips::statusText() const { return failed_ ? SearchViewController::kTipsFailedText : ""; }

}  // namespace search_lists

/*
 * Groups cache rows into sections in one pass and sorts only the section keys at the end, so
 * records keep the row order inside their section.
 */
#include "share/atfriends/FriendLists.h"

#include <algorithm>

#include "share/atfriends/FriendSortKeys.h"

FriendLists FriendLists::fromRows(const std::string& network, const std::vector<FriendRow>& rows) {
  FriendLists lists;
  for (const FriendRow& row : rows) {
    auto record = std::make_shared<FriendWrapper>(row);
    record->partner_name = network;
    if (record->has_been_selected) lists.recent.push_back(record);
    const std::string key = row.FirstSortSection.empty() ? std::string(kNoLetterSection) : row.FirstSortSection;
    // try_emplace reports whether the section is new, so rows in A, B, A give two keys, with two
    // records under A.
    auto [section, added] = lists.sections.try_emplace(key);
    if (added) lists.keys.push_back(key);
    section->second.push_back(std::move(record));
  }
  std::sort(lists.keys.begin(), lists.keys.end());
  return lists;
}

#pragma once
// What the search screens do to a typed keyword before asking the service about it.

#include <string>

namespace SearchKeyword {

inline constexpr int kTipsPageSize = 10;

// The keyword without leading and trailing white space.
std::string trimmed(const std::string& keyword);

// The tips path for a keyword: trimmed and escaped (so that it can never add a query key). A
// further page asks from `start` on, so that the service sends the next tips rather than the same.
std::string tipsPath(const std::string& keyword, int start);

}  // namespace SearchKeyword

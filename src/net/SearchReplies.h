#pragma once
// Parsers of the recipe service's search replies: hot keywords, keyword tips while typing, and the
// older search screen's recommended topics. A reply is good when the first `result` child of its
// root reads "0000". Codes: 0 good, -1 result other than "0000", -2 not XML (or, for hot keywords,
// no keyword at all). On failure the output is left as it was.

#include <string>
#include <string_view>
#include <vector>

namespace SearchReplies {

constexpr int kSuccess = 0;
constexpr int kResultNotOk = -1;
constexpr int kMalformed = -2;

// "//xml/keyword", one keyword per element; a good reply holds at least one.
int parseHotKeywords(std::string_view reply, std::vector<std::string>& keywords);

// Appends "//xml/tips_list/tips" to `tips`; `total` takes the first "//xml/total" when there is one.
int parseKeywordTips(std::string_view reply, std::vector<std::string>& tips, int& total);

struct Topic {
  std::string keyword;  // the item's text
  std::string detail;   // its "intro" attribute

  bool operator==(const Topic&) const = default;
};
// "//xml/topic/item"; a `result` is optional here, but must read "0000" when present.
int parseTopicList(std::string_view reply, std::vector<Topic>& topics);

}  // namespace SearchReplies

#pragma once
// Lengths and cuts of share texts as the networks count them: in UTF-16 units (a Chinese character
// is one, an emoji two), while our texts are UTF-8. A cut never splits a surrogate pair: when the
// last unit kept would be the first half of one, the pair is left out whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace share {

// UTF-16 units of the text; a byte that is no valid UTF-8 counts as one unit.
std::size_t utf16Length(std::string_view utf8);

// The longest leading part of at most `units` UTF-16 units.
std::string utf16Prefix(std::string_view utf8, std::size_t units);

// A text of `limit` units or more becomes its first `keep` units followed by "..."; a shorter one
// is returned whole.
std::string cutWithEllipsis(std::string_view utf8, std::size_t limit, std::size_t keep);

// Sina Weibo and Tencent Weibo: 118 units or more become 114 and "...".
inline constexpr std::size_t kWeiboCutFrom = 118;
std::string cutForWeibo(std::string_view utf8);
// The community microblog: 141 units or more become 137 and "...".
inline constexpr std::size_t kVanuCutFrom = 141;
std::string cutForVanu(std::string_view utf8);

}  // namespace share

#pragma once
// The composers' word count against the service's 140-word limit: an ASCII character is half a word,
// any other character one word, and a link always six words (it is counted as twelve ASCII
// letters). Counting walks code points, so a character outside the Basic Multilingual Plane (an
// emoji) is one word like any other, and a cut never splits a character.

#include <optional>
#include <string>
#include <string_view>

namespace tcwb {

inline constexpr int kWordLimit = 140;

// The word count, rounded up.
int calcStrWordCount(std::string_view text);
// The longest leading part of `text` that fits `words` words (links are not shortened here); a
// text of fewer than two characters is returned unchanged.
std::string getSubString(std::string_view text, int words);

}  // namespace tcwb

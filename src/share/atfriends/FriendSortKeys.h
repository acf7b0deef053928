#pragma once
// The keys the mention picker files a friend under: the section (the upper-case first letter of the
// name's Latin spelling, Han characters through their pinyin initial; "#" for anything else) and
// the whole Latin spelling, upper case. Safe to call from any thread.

#include <string>
#include <string_view>

struct FriendSortKeys {
  std::string section;
  std::string sort;
};

FriendSortKeys friendSortKeys(std::string_view name);

// The section a row without a key lists under.
inline constexpr const char* kNoLetterSection = "#";

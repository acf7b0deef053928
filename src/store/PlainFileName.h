#pragma once
// Ids that become file names (recipe archives, per-user databases, cache entries) come from outside.
// Only a plain name may be used: never empty, ".", "..", or anything holding "/" or a NUL byte, so
// nothing is read or written outside the folder meant for it.

#include <string_view>

inline bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

#pragma once
// Character (code point) positions in UTF-8 text, for the caret and the delegate's ranges.

#include <cstddef>
#include <string>

namespace kit::ui {

inline bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline std::size_t utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (char c : s)
    if (!isContinuation(c)) ++n;
  return n;
}

// Byte offset of code point `index` (the end for an index past it).
inline std::size_t utf8Offset(const std::string& s, std::size_t index) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < s.size(); ++i) {
    if (isContinuation(s[i])) continue;
    if (seen++ == index) return i;
  }
  return s.size();
}

}  // namespace kit::ui

#pragma once
// Character (code point) positions in UTF-8 text: for the caret and the delegate's ranges, and for
// cutting text to a size in bytes without splitting a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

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

// The start of the character that holds byte `offset` (`offset` itself when a character starts
// there): where text may be cut to at most `offset` bytes.
inline std::size_t characterStart(const std::string_view s, std::size_t offset) {
  if (offset >= s.size()) return s.size();
  while (offset > 0 && isContinuation(s[offset])) --offset;
  return offset;
}

}  // namespace kit

#include "kit/ui/TextSelection.h"

#include <vector>

#include "kit/Utf8.h"

namespace kit {
namespace {

enum class CharClass { Blank, Word, Ideograph, Sign };

// The text's code points, decoded leniently (a broken sequence counts as one character).
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    std::size_t j = i + 1;
    for (; j < text.size() && j <= i + static_cast<std::size_t>(extra) && isContinuation(text[j]); ++j)
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    out.push_back(c);
    i = j;
  }
  return out;
}

CharClass classOf(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0) return CharClass::Blank;
  if (c < 0x80) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return alnum ? CharClass::Word : CharClass::Sign;
  }
  // CJK symbols and punctuation, general punctuation, full-width forms' signs.
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x2000 && c <= 0x206F) || (c >= 0xFF01 && c <= 0xFF0F) ||
      (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||
      (c >= 0x00A1 && c <= 0x00BF))
    return CharClass::Sign;
  // Han (with its extensions), kana and Hangul: written without blanks between words.
  if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF))
    return CharClass::Ideograph;
  // Emoji and other pictographs stand alone, as signs do.
  if (c >= 0x1F000) return CharClass::Sign;
  return CharClass::Word;
}

}  // namespace

TextRange wordAround(std::string_view text, std::size_t location) {
  const std::vector<char32_t> chars = codePoints(text);
  if (chars.empty()) return {};
  std::size_t at = location < chars.size() ? location : chars.size() - 1;
  // A click past a line's end falls on its line feed: the word is the one the line ends with.
  if (chars[at] == '\n' && at > 0 && chars[at - 1] != '\n') --at;
  if (chars[at] == '\n') return {at, 0};
  const CharClass kind = classOf(chars[at]);
  if (kind == CharClass::Sign) return {at, 1};
  std::size_t begin = at, end = at + 1;
  while (begin > 0 && chars[begin - 1] != '\n' && classOf(chars[begin - 1]) == kind) --begin;
  while (end < chars.size() && chars[end] != '\n' && classOf(chars[end]) == kind) ++end;
  return {begin, end - begin};
}

TextRange lineAround(std::string_view text, std::size_t location) {
  const std::vector<char32_t> chars = codePoints(text);
  const std::size_t at = location < chars.size() ? location : chars.size();
  std::size_t begin = at, end = at;
  while (begin > 0 && chars[begin - 1] != '\n') --begin;
  while (end < chars.size() && chars[end] != '\n') ++end;
  return {begin, end - begin};
}

}  // namespace kit

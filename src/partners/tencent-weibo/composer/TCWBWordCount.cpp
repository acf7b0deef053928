/*
 * Measures and cuts text in half words, so that ASCII characters need no fractions. Both public
 * functions step through UTF-8 by lead byte; the count first swaps links for a fixed filler, while
 * the cut works on the raw text.
 */
#include "partners/tencent-weibo/composer/TCWBWordCount.h"

#include <regex>

namespace tcwb {
namespace {

// Links, as the service counts them.
const std::regex& linkPattern() {
  // Static, so the costly pattern is compiled once, on first use.
  static const std::regex pattern(
      R"(((news|telnet|nttp|file|http|ftp|https)://){1}(([-A-Za-z0-9]+(\.[-A-Za-z0-9]+)*(\.[-A-Za-z]{2,5}))|([0-9]{1,3}(\.[0-9]{1,3}){3}))(:[0-9]*)?(/[-A-Za-z0-9_\$\.\+\!\*\(\),;:@&=\?/~\#\%]*)*)",
      std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte, so that a
// malformed text still advances).
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The lead byte's high bits give the length: 0xE4 & 0xF0 is 0xE0, so three bytes.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

int halfWordsOf(unsigned char lead) { return lead < 0x80 ? 1 : 2; }

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += sequenceLength(static_cast<unsigned char>(text[i]))) ++count;
  return count;
}

}  // namespace

int calcStrWordCount(std::string_view text) {
  const std::string counted = std::regex_replace(std::string(text), linkPattern(), "aaaaaaaaaaaa");
  int halfWords = 0;
  for (std::size_t i = 0; i < counted.size();) {
    const auto lead = static_cast<unsigned char>(counted[i]);
    halfWords += halfWordsOf(lead);
    i += sequenceLength(lead);
  }
  // Adding 1 rounds up: two Chinese characters and one letter make 5 half words, so 3 words.
  return (halfWords + 1) / 2;
}

std::string getSubString(std::string_view text, int words) {
  if (codePointCount(text) < 2) return std::string(text);
  int halfWords = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    // Stops at the first character that would not fit: with one word, "a分" needs 3 half words
    // against 2 and is cut to "a".
    if (halfWords + halfWordsOf(lead) > 2 * words) break;
    halfWords += halfWordsOf(lead);
    // Clamped because a truncated last sequence would otherwise step past the end.
    end = std::min(text.size(), end + sequenceLength(lead));
  }
  return std::string(text.substr(0, end));
}

}  // namespace tcwb

#include "share/ShareText.h"

namespace share {

namespace {

struct CodePoint {
  std::size_t bytes;  // how many bytes of the text it takes
  std::size_t units;  // UTF-16 units it counts as
};

// The code point at the start of `s` (not empty). A malformed sequence takes one byte, one unit.
CodePoint codePointAt(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > s.size()) return {1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return {1, 1};
  }
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    const auto cp = codePointAt(utf8);
    units += cp.units;
    utf8.remove_prefix(cp.bytes);
  }
  return units;
}

std::string utf16Prefix(std::string_view utf8, std::size_t units) {
  std::size_t bytes = 0, counted = 0;
  while (bytes < utf8.size()) {
    const auto cp = codePointAt(utf8.substr(bytes));
    if (counted + cp.units > units) break;
    counted += cp.units;
    bytes += cp.bytes;
  }
  return std::string(utf8.substr(0, bytes));
}

std::string cutWithEllipsis(std::string_view utf8, std::size_t limit, std::size_t keep) {
  if (utf16Length(utf8) < limit) return std::string(utf8);
  return utf16Prefix(utf8, keep) + "...";
}

std::string cutForWeibo(std::string_view utf8) { return cutWithEllipsis(utf8, kWeiboCutFrom, kWeiboCutFrom - 4); }
std::string cutForVanu(std::string_view utf8) { return cutWithEllipsis(utf8, kVanuCutFrom, kVanuCutFrom - 4); }

}  // namespace share

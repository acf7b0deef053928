/*
 * Builds query strings and takes them apart again, working on raw bytes. Both parsers cut the text
 * with split and undo escapes with strictUnescape, which gives nothing rather than a half-decoded
 * text, so each caller decides what a bad escape means: one drops the pair, the other keeps the
 * value as it came. Pieces are cut before unescaping, so an escaped "&" or "=" inside a value does
 * not act as a separator. The functions share no state and can be called in any order.
 */
#include "partners/qq-connect/URLTools.h"

#include <cctype>
#include <vector>

#include "model/StringHelper.h"

namespace URLTools {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the number of continuation bytes from the lead byte; 9 marks a byte that cannot lead. For
// E4 BD A0, E4 >> 4 is 0xE, so two bytes of the form 10xxxxxx must follow, and i moves on by 3.
bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    if (extra == 9) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Keeps empty parts: "a=" gives "a" and "", and an empty text gives one empty part. The parts are
// views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Escapes every byte but ASCII letters, digits and `keep`, with upper-case hex.
std::string escapeExcept(std::string_view text, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte is unsigned because isalnum is undefined for negative values, and the 0x80 limit
    // keeps out letters that a locale may add.
    if (std::isalnum(byte) && byte < 0x80)
      out += c;
    else if (keep.find(c) != std::string_view::npos)
      out += c;
    else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// The pairs come out in the map's key order: base "u" with b = "x y" and a = "1" gives
// "u?a=1&b=x%20y". An empty map leaves the base unchanged.
std::optional<std::string> GetURLWithParam(const std::optional<std::string>& base,
                                           const std::map<std::string, std::string>& params) {
  if (!base) return std::nullopt;
  std::string url = *base;
  bool first = true;
  for (const auto& [key, value] : params) {
    url += first ? "?" : "&";
    first = false;
    // "@" and the plain apostrophe are legal in a query and stay as they are.
    url += key + "=" + escapeExcept(value, "-._~'@");
  }
  return url;
}

std::optional<std::string> strictUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A digit beyond the end counts as -1, so a cut-off escape such as "%4" fails like "%zz" does.
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked only once all is decoded, because one character may be spread over several escapes.
  if (!isUtf8(out)) return std::nullopt;
  return out;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string stringByEncodeUrl(std::string_view text) {
  const auto plain = strictUnescape(text);
  // A text such as "100%" cannot be unescaped and is encoded as it stands.
  return URLEncodedString(plain ? std::string_view(*plain) : text);
}

std::map<std::string, std::string> dictionaryByParseUrlFromSeparator(std::string_view text,
                                                                     std::string_view separator) {
  std::map<std::string, std::string> pairs;
  // find would report an empty separator at position 0, so it is treated as not found.
  const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  if (at == std::string_view::npos) return pairs;
  for (std::string_view piece : split(text.substr(at + separator.size()), '&')) {
    const auto parts = split(piece, '=');
    // "a=b=c" has three parts and is skipped, while "a=" counts with an empty value.
    if (parts.size() != 2 || parts[0].empty()) continue;
    auto key = strictUnescape(parts[0]);
    auto value = strictUnescape(parts[1]);
    // When a key occurs twice, the later pair wins.
    if (key && value) pairs[*key] = *value;
  }
  return pairs;
}

std::map<std::string, std::string> parseURLParams(std::string_view query) {
  std::map<std::string, std::string> pairs;
  for (std::string_view piece : split(query, '&')) {
    const auto parts = split(piece, '=');
    if (parts.size() < 2) continue;
    const auto value = strictUnescape(parts[1]);
    // Here "a=b=c" gives "b" for "a", and the key is stored without unescaping.
    pairs[std::string(parts[0])] = value ? *value : std::string(parts[1]);
  }
  return pairs;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern matches everywhere without moving start on, so the loop would never end.
  if (from.empty()) return text;
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out += to;
    // The search goes on behind the match in the source text, so inserted text is not searched
    // again: "aa" with "a" replaced by "aa" gives "aaaa".
    start = at + from.size();
  }
  out.append(text, start);
  return out;
}

}  // namespace URLTools

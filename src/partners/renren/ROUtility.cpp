/*
 * Signs REST calls, escapes and parses URL parameters, and turns token lifetimes into dates for
 * the Renren client. The functions share no state, so what they return depends on their arguments
 * and, for call ids and expiry dates, on the clock. Parsing rests on split(), and signing on a
 * case-blind key sort followed by an MD5 digest.
 */
#include "partners/renren/ROUtility.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "kit/Clock.h"
#include "model/StringHelper.h"

namespace ROUtility {
namespace {

// The characters are taken as unsigned char because std::tolower is undefined for negative values,
// which bytes of UTF-8 text would be where char is signed.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

bool formLiteral(unsigned char c) {
  return std::isalnum(c) || std::string_view("-_.!~*'()$").find(static_cast<char>(c)) != std::string_view::npos;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a=" yields "a" and "", and an empty
// text yields one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

std::string md5HexDigest(std::string_view text) { return md5(text); }

std::string generateCallId() {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", kit::secondsSince1970());
  return buffer;
}

// Pairs are joined with nothing between them: b=2 and A=1 with the secret "s" hash the text
// "A=1b=2s".
std::string generateSig(const ROParams& params, std::string_view secret) {
  std::vector<std::string> keys;
  keys.reserve(params.size());
  for (const auto& [key, value] : params)
    if (std::holds_alternative<std::string>(value)) keys.push_back(key);
  // The stable sort keeps keys that differ only in case in the order of the map, so equal
  // parameters give equal signatures.
  std::stable_sort(keys.begin(), keys.end(), lessIgnoringCase);
  std::string text;
  for (const std::string& key : keys) {
    text += key;
    text += '=';
    text += std::get<std::string>(params.at(key));
  }
  text += secret;
  return md5HexDigest(text);
}

std::string encodeString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const unsigned char c : text) {
    if (formLiteral(c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      // The high half of the byte comes first: 0xE4 gives 14 and 4, hence "%E4".
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

std::map<std::string, std::string> parseURLParams(std::string_view query) {
  std::map<std::string, std::string> params;
  if (query.empty()) return params;
  for (const std::string_view piece : split(query, '&')) {
    const auto parts = split(piece, '=');
    // A value with a bare "=" drops the whole pair: "a=b=c" splits into three pieces.
    if (parts.size() != 2) continue;
    params[std::string(parts[0])] = URLDecodedString(parts[1]);
  }
  return params;
}

std::string generateURL(const std::string& base, const std::optional<std::map<std::string, std::string>>& params) {
  if (!params) return base;
  std::string url = base;
  url += base.find('?') == std::string::npos ? '?' : '&';
  bool first = true;
  for (const auto& [key, value] : *params) {
    if (!first) url += '&';
    first = false;
    url += key;
    url += '=';
    url += URLEncodedString(value);
  }
  return url;
}

std::optional<std::string> getValueStringFromUrl(std::string_view url, std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string needle = std::string(name) + "=";
  for (auto at = url.find(needle); at != std::string_view::npos; at = url.find(needle, at + 1)) {
    // The character before the match must be a delimiter, or a search for "token" would stop
    // inside "access_token=". A rejected match resumes one character further on.
    if (at != 0 && std::string_view("?&#;").find(url[at - 1]) == std::string_view::npos) continue;
    const auto start = at + needle.size();
    const auto end = url.find('&', start);
    return URLDecodedString(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return std::nullopt;
}

kit::Date distantFuture() { return kit::Date{64092211200.0}; }  // 4001-01-01

std::optional<kit::Date> getDateFromString(const std::optional<kit::Value>& value) {
  if (!value || value->isNull()) return std::nullopt;
  const long long seconds = roIntegerValue(*value);
  if (seconds == 0) return distantFuture();
  // The lifetime counts from the moment of this call, so it should be converted as soon as the
  // reply arrives: 3600 becomes one hour from now.
  return kit::Date{kit::secondsSince1970() + static_cast<double>(seconds)};
}

}  // namespace ROUtility

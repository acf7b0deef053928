#pragma once
// URL texts of the QQ Connect client: a URL with a query built from a map, trimming, re-escaping
// and the parsing of "key=value" lists (queries and fragments of log-in replies).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace URLTools {

// The base, "?" before the first pair and "&" before the others, key as it is, "=", the value
// escaped as UTF-8; none without a base.
std::optional<std::string> GetURLWithParam(const std::optional<std::string>& base,
                                           const std::map<std::string, std::string>& params);

// Percent escapes undone; none for a malformed escape or a result that is no UTF-8.
std::optional<std::string> strictUnescape(std::string_view text);

// The text without leading and trailing white space and line breaks.
std::string trim(std::string_view text);
// Escapes undone first (when they can be), then escaped again: so an already escaped text is not
// escaped twice.
std::string stringByEncodeUrl(std::string_view text);
// The pairs after the first `separator`: split on "&", each on "="; a piece of exactly two parts
// with a non-empty key counts, both unescaped (pieces that cannot be are skipped). Empty when the
// separator does not occur.
std::map<std::string, std::string> dictionaryByParseUrlFromSeparator(std::string_view text, std::string_view separator);
// The log-in replies' rule: split on "&", key = up to the first "=", value = up to the next "="
// (or the end) with escapes undone; a piece with no "=" is skipped, a bad escape leaves the value
// as it came.
std::map<std::string, std::string> parseURLParams(std::string_view query);

std::string replaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace URLTools

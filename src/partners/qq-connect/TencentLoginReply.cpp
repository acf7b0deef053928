/*
 * Extracts values from the service's log-in replies: open ids, redirect parameters, unescaped text
 * and script names. Both open-id readers strip the callback wrapper first, then parse the JSON and
 * accept a non-empty text. A reply that does not fit gives an empty result, not an error.
 */
#include "partners/qq-connect/TencentLoginReply.h"

#include <cctype>

#include "kit/Value.h"
#include "partners/qq-connect/TencentReplyParser.h"
#include "partners/qq-connect/URLTools.h"

std::optional<std::string> tencentUnwrapCallback(const std::string& text) {
  if (text.size() < 8 || text.compare(0, 8, "callback") != 0) return text;
  // "callback( " before the object and " );" after it.
  if (text.size() < 13) return std::nullopt;
  // Cuts fixed widths, ten characters in front and three behind. A 20-character reply keeps 7 from
  // position 10, and one of exactly 13 gives an empty text.
  return text.substr(10, text.size() - 13);
}

std::optional<std::string> tencentOpenIdOfReply(const std::string& body) {
  const auto text = tencentReplyText(body);
  if (!text) return std::nullopt;
  const auto inner = tencentUnwrapCallback(*text);
  if (!inner) return std::nullopt;
  auto parsed = kit::Value::fromJson(*inner);
  if (!parsed) return std::nullopt;
  const kit::Value* openId = parsed->find("openid");
  const std::string* value = openId ? openId->asString() : nullptr;
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

std::optional<std::string> tencentOpenIdOfResponse(const kit::Value& json, const std::string& message) {
  kit::Value reply = json;
  const kit::Dictionary* map = reply.asDictionary();
  // The message is consulted only when the JSON has no members; an object with other members but
  // no "openid" gives no id.
  if (!map || map->empty()) {
    reply = kit::Value();
    if (const auto inner = tencentUnwrapCallback(message)) {
      if (auto parsed = kit::Value::fromJson(*inner)) reply = std::move(*parsed);
    }
  }
  const kit::Value* openId = reply.find("openid");
  const std::string* text = openId ? openId->asString() : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

std::string tencentUnescapeHtml(std::string text) {
  const std::pair<const char*, const char*> steps[] = {{"\\n", "\n"},    {"&#92;", "\\"}, {"&#39;", "'"},
                                                       {"&quot;", "\""}, {"&lt;", "<"},   {"&gt;", ">"}};
  // The order matters: the escaped line break is replaced before "&#92;", so "&#92;n" ends as a
  // backslash and an "n" instead of becoming a line break.
  for (const auto& [from, to] : steps) text = URLTools::replaceAll(text, from, to);
  return text;
}

std::map<std::string, std::string> tencentReplyParams(const std::string& url) {
  const std::size_t hash = url.find('#');
  if (hash != std::string::npos) {
    auto params = URLTools::parseURLParams(url.substr(hash + 1));
    // A fragment that yields no parameters falls through to the query, so the parameters in front
    // of it are still found.
    if (!params.empty()) return params;
  }
  const std::size_t query = url.find('?');
  if (query == std::string::npos) return {};
  std::string text = url.substr(query + 1);
  if (const std::size_t end = text.find('#'); end != std::string::npos) text.resize(end);
  return URLTools::parseURLParams(text);
}

bool tencentIsPlainScriptName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test limits letters to ASCII whatever the locale, and isalnum needs the unsigned
    // value because a negative char is outside its domain.
    if (!(byte < 0x80 && (std::isalnum(byte) || c == '_' || c == '$' || c == '.'))) return false;
  }
  return true;
}

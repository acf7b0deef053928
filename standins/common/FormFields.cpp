/*
 * Gathers a request's fields into one map and builds the escaped text and JSON that go back. The
 * helpers keep no state, and a missing or unreadable field becomes an empty string or the caller's
 * fallback.
 */
#include "common/FormFields.h"

#include <httplib.h>

#include <cctype>

namespace standins {

Fields fieldsOf(const httplib::Request& req, const RouteContext& context) {
  Fields fields;
  for (const auto& [key, value] : req.params) fields[key] = value;
  // Run after the query so that a part overwrites a parameter of the same name; parts with a file
  // name are left out.
  for (const FormPart& part : context.parts)
    if (part.fileName.empty()) fields[part.name] = part.content;
  return fields;
}

std::string field(const Fields& fields, const std::string& key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

long long numberOr(const std::string& text, long long fallback) {
  try {
    // stoll throws on text without a leading number and on one out of range, and both end in the
    // fallback; it stops at the first non-digit, so "12abc" gives 12.
    return text.empty() ? fallback : std::stoll(text);
  } catch (...) {
    return fallback;
  }
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string urlEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum() needs a non-negative value and the shift below must give an index
  // from 0 to 15: byte 0xC3 becomes %C3.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string hiddenInput(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + htmlEscaped(name) + "\" value=\"" + htmlEscaped(value) + "\">";
}

void replyJson(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

}  // namespace standins

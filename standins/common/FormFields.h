#pragma once
// What the partner stand-ins' routes all need to read a request and write a page or a JSON reply:
// the request's fields, escaping for HTML and URLs, and a JSON answer.

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/HttpStandin.h"

namespace standins {

using Fields = std::map<std::string, std::string>;

// The query's fields, then the body's (url-encoded or the text parts of a multipart one); the body wins.
Fields fieldsOf(const httplib::Request& req, const RouteContext& context);
// The field's value, empty when it is missing.
std::string field(const Fields& fields, const std::string& key);
// A decimal field, `fallback` when it is empty or no number.
long long numberOr(const std::string& text, long long fallback);

std::string htmlEscaped(std::string_view text);
// Percent-escapes everything but RFC 3986's unreserved characters.
std::string urlEscaped(std::string_view text);
// <input type="hidden"> carrying a value through a form.
std::string hiddenInput(const std::string& name, const std::string& value);

void replyJson(httplib::Response& res, const nlohmann::json& body, int status = 200);

}  // namespace standins

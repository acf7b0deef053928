#pragma once
// Helpers shared by the route files: XML text, result codes, query numbers, picture addresses.

#include <string>
#include <string_view>

#include "common/HttpStandin.h"
#include "recipe/SampleData.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standins::recipe {

std::string xmlEscape(std::string_view text);
// "<name>escaped text</name>"
std::string element(const char* name, std::string_view text);
// "0001" when the request was told to fail its result, else "0000".
const char* resultCode(const RouteContext& context);
// The whole document: declaration, <xml>, the result, the inner elements, </xml>.
std::string xmlDocument(const RouteContext& context, const std::string& inner);
void sendXml(httplib::Response& res, const std::string& document);

// A query or form number; `fallback` when absent or not a number; clamped to [low, high].
int intParam(const httplib::Request& req, const char* name, int fallback, int low, int high);
std::string textParam(const httplib::Request& req, const char* name);

// "http://<host the client addressed>/rireze/mtmpfile/pics/<file>"
std::string pictureUrl(const RouteContext& context, const std::string& file);

// A recipe list reply: result, total, and the recipes [start, start + limit) of `matching`.
template <typename Range>
std::string recipeListReply(const RouteContext& context, const SampleData& data, const Range& matching, int start,
                            int limit);
std::string cookbookElement(const RouteContext& context, const SampleData& data, const Recipe& recipe);

template <typename Range>
std::string recipeListReply(const RouteContext& context, const SampleData& data, const Range& matching, int start,
                            int limit) {
  std::string inner = element("total", std::to_string(matching.size()));
  for (size_t i = static_cast<size_t>(start); i < matching.size() && i < static_cast<size_t>(start + limit); ++i)
    inner += cookbookElement(context, data, *matching[i]);
  return xmlDocument(context, inner);
}

}  // namespace standins::recipe

/*
 * Turns recipe data and request parameters into the XML replies of the routes. Text is escaped
 * once, where element() wraps it. The finished elements are then joined as raw strings, and
 * xmlDocument() puts the result code in front and closes the root. Whatever is passed as inner
 * content must therefore already be markup, because nothing escapes it later.
 */
#include "recipe/Reply.h"

#include <httplib.h>

#include <cstdlib>

#include "recipe/RecipeService.h"

namespace standins::recipe {

// Works byte by byte, which leaves UTF-8 Chinese text intact since its multi-byte characters
// contain no ASCII bytes. Escaping twice would show: "&lt;" becomes "&amp;lt;".
std::string xmlEscape(std::string_view text) {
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
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The name goes in unescaped, so pass a fixed tag name. Nested markup must be concatenated around
// the call, not passed as the text.
std::string element(const char* name, std::string_view text) {
  return std::string("<") + name + ">" + xmlEscape(text) + "</" + name + ">";
}

const char* resultCode(const RouteContext& context) { return context.fault == Fault::ResultFail ? "0001" : "0000"; }

// A failed result changes only the code; the inner elements are still sent.
std::string xmlDocument(const RouteContext& context, const std::string& inner) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml>") + element("result", resultCode(context)) +
         inner + "</xml>\n";
}

void sendXml(httplib::Response& res, const std::string& document) {
  res.set_content(document, "text/xml; charset=utf-8");
}

int intParam(const httplib::Request& req, const char* name, int fallback, int low, int high) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An empty value leaves `end` on the terminator and would otherwise read as 0. "12abc" stops
  // early and yields the fallback, which is returned without clamping. A number too big for long
  // is saturated by strtol and then clamped.
  if (text.empty() || end == nullptr || *end != '\0') return fallback;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

std::string textParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string pictureUrl(const RouteContext& context, const std::string& file) {
  return "http://" + context.host + kPathPrefix + "pics/" + file;
}

std::string cookbookElement(const RouteContext& context, const SampleData& data, const Recipe& recipe) {
  // An unknown author id gives null; the elements are still written, with empty texts and is-chef
  // "0".
  const Author* author = data.author(recipe.authorId);
  std::string x = "<cookbook>";
  x += element("user-id", recipe.authorId);
  x += element("user-name", author ? author->nickname : "");
  x += element("user-icon", author ? pictureUrl(context, author->icon) : "");
  x += element("is-chef", author && author->chef ? "1" : "0");
  x += element("add-time", recipe.addTime);
  x += element("cb-id", recipe.id);
  x += element("cb-name", recipe.name);
  x += element("cb-brief", recipe.brief);
  x += element("cb-middle-pic", pictureUrl(context, recipe.middlePicture));
  x += element("cb-small-pic", pictureUrl(context, recipe.smallPicture));
  x += element("make-time", recipe.makeTime);
  x += "<prepares-list>";
  for (const std::string& p : recipe.ingredients) x += element("prepare", p);
  x += "</prepares-list><tips-list>";
  // The site is passed without a trailing slash because tipsOf() appends "/book/...".
  for (const std::string& t : tipsOf(recipe, "http://" + context.host)) x += element("tips", t);
  x += "</tips-list><effect-list>";
  for (const std::string& e : recipe.effects) x += element("effect", e);
  x += "</effect-list><step-list>";
  for (const Step& s : recipe.steps) {
    x += "<step>";
    x += element("making_order", std::to_string(s.order));
    x += element("making_detail", s.detail);
    x += element("making_images", pictureUrl(context, s.picture));
    x += "</step>";
  }
  x += "</step-list></cookbook>";
  return x;
}

}  // namespace standins::recipe

// The speech service's web pages as the recipe site hosts them: the voice search's help page
// "/msc/help.html" and the pages advert links open ("/ad/<name>"). Advert links carry their query
// as one base64 text after '?'; the request log keeps it for tests to read.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Routes.h"

namespace standins::recipe {

void addSpeechPageRoutes(HttpStandin& server, RecipeService&) {
  server.get("/msc/help.html", [](const httplib::Request&, httplib::Response& res, const RouteContext&) {
    res.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>语音搜索帮助</title></head>"
        "<body><h1>语音搜索帮助</h1><p>点击话筒，说出菜名，例如“红烧肉”。</p></body></html>",
        "text/html; charset=utf-8");
  });
  server.get("/ad/([A-Za-z0-9_-]+)", [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name + "</title></head><body><h1>" +
                        name + "</h1></body></html>",
                    "text/html; charset=utf-8");
  });
}

}  // namespace standins::recipe

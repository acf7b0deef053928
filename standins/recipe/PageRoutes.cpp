// The recipe web site: one page per recipe at "/book/<id>.html" (the address the app shares and
// the in-app web page opens). Each page names the recipe in its title and links to the next recipe
// in a new window, as the site's pages do.

#include <httplib.h>

#include "common/FormFields.h"
#include "recipe/RecipeService.h"
#include "recipe/Routes.h"

namespace standins::recipe {
void addPageRoutes(HttpStandin& server, RecipeService& service) {
  const SampleData& data = service.data();
  server.get("/book/([A-Za-z0-9_-]+)\\.html",
             [&data](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               const std::string id = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
               for (std::size_t i = 0; i < data.recipes.size(); ++i) {
                 const Recipe& r = data.recipes[i];
                 if (r.id != id) continue;
                 const Recipe& next = data.recipes[(i + 1) % data.recipes.size()];
                 res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(r.name) +
                                     "</title></head><body><h1>" + htmlEscaped(r.name) + "</h1><p>" +
                                     htmlEscaped(r.brief) + "</p><a id=\"next\" target=\"_blank\" href=\"/book/" +
                                     next.id + ".html\">" + htmlEscaped(next.name) + "</a></body></html>",
                                 "text/html; charset=utf-8");
                 return;
               }
               res.status = 404;
               res.set_content("<html><head><title>404</title></head><body>no such recipe</body></html>", "text/html");
             });
}

}  // namespace standins::recipe

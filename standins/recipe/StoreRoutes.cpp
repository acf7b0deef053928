// The store's review page that the More screen's "评分" row opens: a plain page naming the app,
// so that a demo pointed at the stand-in ("app.review_site" = "http://<stand-in>") shows something.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

void addStoreRoutes(HttpStandin& server, RecipeService&) {
    server.get("/WebObjects/MZStore\\.woa/wa/viewContentsUserReviews",
               [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
                   const std::string id = xmlEscape(textParam(req, "id"));
                   res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumora 评分</title>"
                                   "</head><body><h1>Lumora 爱心菜谱</h1><p>应用 " + id +
                                       " 的评分与评论</p></body></html>",
                                   "text/html; charset=utf-8");
               });
}

}  // namespace standins::recipe

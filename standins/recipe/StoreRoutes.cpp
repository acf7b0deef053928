// The store's pages, plain pages naming the app, so that a demo pointed at the stand-in shows
// something: the review page that the More screen's "评分" row opens ("app.review_site" =
// "http://<stand-in>") and the download page the update offer's "马上升级" opens.

#include <httplib.h>

#include "recipe/RecipeService.h"
#include "recipe/Reply.h"
#include "recipe/Routes.h"

namespace standins::recipe {

void addStoreRoutes(HttpStandin& server, RecipeService& service) {
  server.get("/WebObjects/MZStore\\.woa/wa/viewContentsUserReviews",
             [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               const std::string id = xmlEscape(textParam(req, "id"));
               res.set_content(
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumora 评分</title>"
                   "</head><body><h1>Lumora 爱心菜谱</h1><p>应用 " +
                       id + " 的评分与评论</p></body></html>",
                   "text/html; charset=utf-8");
             });
  server.get(kDownloadPage, [&service](const httplib::Request&, httplib::Response& res, const RouteContext&) {
    const std::string version = xmlEscape(service.updateOffer().version);
    res.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumora 下载</title>"
        "</head><body><h1>Lumora 爱心菜谱 " +
            version + "</h1><p>新版本的下载页</p></body></html>",
        "text/html; charset=utf-8");
  });
}

}  // namespace standins::recipe

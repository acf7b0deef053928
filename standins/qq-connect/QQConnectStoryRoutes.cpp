// The story page of the QQ Connect stand-in: the client opens it with the story in the query; the
// page (title "分享") shows the story and three links that end it the way the service does, at
// "tencent<app id>://qzapp/sendStory/<success|cancel|fail>?..." with a small query. A token this
// stand-in never issued only gets the "fail" link; an unknown app id gets an error page.

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <string>

#include "common/FormFields.h"
#include "qq-connect/QQConnectService.h"

namespace standins::qqconnect {
namespace {

std::string storyPage(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>分享</title></head><body>" + body +
         "</body></html>";
}

std::string link(const std::string& id, const std::string& href, const std::string& text) {
  return "<a id=\"" + id + "\" href=\"" + htmlEscaped(href) + "\">" + text + "</a> ";
}

}  // namespace

void QQConnectService::addStoryRoutes(HttpStandin& server) {
  server.get("/open/mobile/sendstory/sdk_sendstory_v1.3.html",
             [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
               auto value = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : ""; };
               res.set_header("Cache-Control", "no-store");
               if (value("oauth_consumer_key") != kDefaultAppId) {
                 res.set_content(storyPage("<p id=\"error\">appid is not exist</p>"), "text/html; charset=utf-8");
                 return;
               }
               nlohmann::json story = nlohmann::json::object();
               for (const auto& [key, text] : req.params) story[key] = text;
               keepStory(story.dump());
               const auto token = tokenRecord(value("access_token"));
               const bool known = token && token->openId == value("openid");
               const std::string end = std::string("tencent") + kDefaultAppId + "://qzapp/sendStory/";
               std::string body = "<h1 id=\"title\">" + htmlEscaped(value("title")) + "</h1>";
               if (known) {
                 body += link("success", end + "success?ret=0&msg=ok&receiver=" + value("receiver"), "发送");
                 body += link("cancel", end + "cancel?ret=1", "取消");
               }
               body += link("fail", end + "fail?ret=-1&msg=" + (known ? "busy" : "token%20invalid"), "失败");
               res.set_content(storyPage(body), "text/html; charset=utf-8");
             });
}

}  // namespace standins::qqconnect

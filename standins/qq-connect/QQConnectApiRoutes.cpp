// The Open API routes of the QQ Connect stand-in (one app: kDefaultAppId): every call is checked
// for app id, token and open id against the tokens issued here, and for the permission its path
// needs; then the path answers. Also the open-id lookup, the remote policy and the usage reports.

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "common/FormFields.h"
#include "qq-connect/QQConnectService.h"

namespace standins::qqconnect {
namespace {

using json = nlohmann::json;

// The reply to a call that fails the checks; none when it passes.
std::optional<json> refusal(const QQConnectService& service, const Fields& fields, const std::string& permission) {
  // The checks run in a fixed order and the first failure decides the reply: app id, token,
  // expiry, open id, permission. A call with a wrong app id and a bad token therefore gets 100007.
  if (field(fields, "oauth_consumer_key") != kDefaultAppId) return json{{"ret", 100007}, {"msg", "appid is not exist"}};
  const auto token = service.tokenRecord(field(fields, "access_token"));
  if (!token) return json{{"ret", kRetTokenInvalid}, {"msg", "token is invalid"}};
  // Expiry is asked of the service as a whole, not of this token: any value but 0 refuses each
  // call that gets this far, and that value is itself the "ret" sent back.
  if (const int expired = service.expiredRet(); expired != 0)
    return json{{"ret", expired}, {"msg", "token is expired"}};
  if (field(fields, "openid") != token->openId) return json{{"ret", 100013}, {"msg", "openid is invalid"}};
  // A token without a scope list may call everything. With a list, the permission must be in it: a
  // token holding only "list_album" is refused "add_album".
  if (!token->scopes.empty() &&
      std::find(token->scopes.begin(), token->scopes.end(), permission) == token->scopes.end())
    return json{{"ret", kRetNoPermission}, {"msg", "user has not authorized " + permission}};
  return std::nullopt;
}

// The answers of the calls that only need to look right.
const std::map<std::string, json>& sampleAnswers() {
  // Built once, on the first call, and keyed by path without a leading slash, which addApiRoutes
  // puts in front when it registers them. json::array keeps a one-element list an array, since
  // nested braces alone could be read as an object.
  static const std::map<std::string, json> answers = {
      {"photo/list_album",
       {{"ret", 0}, {"albumnum", 1}, {"album", json::array({{{"albumid", "a1"}, {"name", "午饭"}}})}}},
      {"photo/list_photo", {{"ret", 0}, {"photos", json::array({{{"lloc", "p1"}}})}}},
      {"photo/upload_pic", {{"ret", 0}, {"albumid", "a1"}, {"lloc", "p2"}}},
      {"photo/add_album", {{"ret", 0}, {"albumid", "a2"}}},
      {"blog/add_one_blog", {{"ret", 0}, {"blogid", "b1"}}},
      {"user/check_page_fans", {{"ret", 0}, {"isfans", 1}}},
      {"shuoshuo/add_topic", {{"ret", 0}, {"tid", "t1"}}},
      {"user/get_vip_info", {{"ret", 0}, {"is_qq_vip", 1}, {"qq_vip_level", 3}}},
      {"user/get_vip_rich_info", {{"ret", 0}, {"is_qq_vip", 1}, {"qq_vip_start", "1325347200"}}},
      {"friends/match_nick_tips_weibo", {{"ret", 0}, {"data", {{"matchs", json::array({{{"name", "lumora"}}})}}}}},
      {"friends/get_intimate_friends_weibo", {{"ret", 0}, {"data", {{"info", json::array({{{"name", "friend"}}})}}}}},
  };
  return answers;
}

}  // namespace

void QQConnectService::addApiRoutes(HttpStandin& server) {
  // Wraps an answer in the steps shared by the Open API routes: a fixed answer if one is set, then
  // the checks, then the answer itself. The handlers keep the service's pointer, so the service
  // must outlive their use by the server.
  auto api = [this](const std::string& path, auto answer) {
    // The permission is the last segment of the path: "photo/list_album" needs "list_album".
    const std::string permission = path.substr(path.rfind('/') + 1);
    return [this, path, permission, answer](const httplib::Request& req, httplib::Response& res,
                                            const RouteContext& context) {
      // A fixed answer goes out before the checks, so it reaches callers with a bad token too, and
      // the route's own work, such as keeping a share, is skipped. "this->" is needed because the
      // parameter "answer" hides the method of that name.
      if (auto fixed = this->answer(path)) return res.set_content(*fixed, "application/json; charset=utf-8");
      const auto fields = fieldsOf(req, context);
      if (auto refused = refusal(*this, fields, permission)) return replyJson(res, *refused);
      replyJson(res, answer(fields, context));
    };
  };

  server.post("/share/add_share", api("share/add_share", [this](const auto& fields, const RouteContext&) {
                // Reached only after the checks have passed, so refused shares are not kept.
                keepShare(json(fields).dump());
                return json{{"ret", 0}, {"msg", "ok"}};
              }));
  server.get("/user/get_simple_userinfo", api("user/get_simple_userinfo", [this](const auto&, const RouteContext&) {
               return json{{"ret", 0},
                           {"msg", ""},
                           {"nickname", nickname()},
                           {"gender", "女"},
                           {"figureurl_qq_1", "http://127.0.0.1/figure/40"}};
             }));
  server.post("/user/set_user_face", api("user/set_user_face", [](const auto& fields, const RouteContext& context) {
                // The picture is the multipart part "picture", named by the client's "filename" (which the
                // client puts on the part; a separate field, when one comes, must agree).
                const std::string named = field(fields, "filename");
                // One matching part is enough and others are passed over. If the field says
                // "a.png" and the only picture part is named "b.png", the loop finds nothing and
                // the call ends with 100000.
                for (const FormPart& part : context.parts)
                  if (part.name == "picture" && !part.content.empty() && !part.fileName.empty() &&
                      (named.empty() || part.fileName == named))
                    return json{{"ret", 0}, {"msg", "ok"}};
                return json{{"ret", 100000}, {"msg", "no picture"}};
              }));
  for (const auto& [path, answer] : sampleAnswers()) {
    // The handler captures its own copy of the answer, and the same route serves GET and POST, so
    // these paths reply alike to both methods.
    auto route = api(path, [answer](const auto&, const RouteContext&) { return answer; });
    server.get("/" + path, route);
    server.post("/" + path, route);
  }

  // Registered without the wrapper, as the caller asks for its open id here and cannot send one
  // yet. Only the token is looked up: app id, expiry and permission are not checked, and a missing
  // token is looked up as empty text.
  server.get("/oauth2.0/m_me", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    const auto token = tokenRecord(req.has_param("access_token") ? req.get_param_value("access_token") : "");
    const json body = token ? json{{"client_id", kDefaultAppId}, {"openid", token->openId}}
                            : json{{"error", 100016}, {"error_description", "access token check failed"}};
    // Success and error are both wrapped as a script call, so a client must strip "callback( " and
    // " );" before parsing the JSON.
    res.set_content("callback( " + body.dump() + " );", "text/plain; charset=utf-8");
  });
  server.get("/qqconnectopen/openapi/policy_conf",
             [this](const httplib::Request&, httplib::Response& res, const RouteContext&) {
               // The policy is read on each request and sent as it stands, with no token needed.
               res.set_content(policy(), "application/json; charset=utf-8");
             });
  server.get("/report/report", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    // A report without "nValue" is still recorded, as empty text, and the reply is "ok" in both
    // cases.
    recordReport(req.has_param("nValue") ? req.get_param_value("nValue") : "");
    res.set_content("ok", "text/plain");
  });
}

}  // namespace standins::qqconnect

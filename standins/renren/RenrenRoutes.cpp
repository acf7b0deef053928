// The routes of the Renren stand-in: the password grant, the session-key exchange and the REST
// methods behind "/restserver.do".

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "common/FormFields.h"
#include "renren/RenrenService.h"

namespace standins::renren {
namespace {

using json = nlohmann::json;

json requestArgs(const Fields& fields) {
  // Starting from an explicit array makes a request without fields give [] rather than null.
  json args = json::array();
  for (const auto& [key, value] : fields) args.push_back({{"key", key}, {"value", value}});
  return args;
}

// The request's own fields are echoed back in the error, including the signature and session key
// when they were sent.
json restError(int code, const std::string& message, const Fields& fields) {
  return {{"error_code", code}, {"error_msg", message}, {"request_args", requestArgs(fields)}};
}

// Grant errors use status 400, unlike the REST errors, which keep the default status of replyJson.
void oauthError(httplib::Response& res, const std::string& error, const std::string& description) {
  replyJson(res, {{"error", error}, {"error_description", description}}, 400);
}

// Checks the client, then the grant type, then the account, and reports the first that fails. A
// session is created only after all three pass.
void grantToken(RenrenService& service, const httplib::Request& req, httplib::Response& res,
                const RouteContext& context) {
  const Fields fields = fieldsOf(req, context);
  if (field(fields, "client_id") != service.apiKey()) return oauthError(res, "invalid_client", "unknown client_id");
  if (field(fields, "grant_type") != "password")
    return oauthError(res, "unsupported_grant_type", "only the password grant is offered");
  const auto& accounts = sampleAccounts();
  auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) {
    return a.userName == field(fields, "username") && a.password == field(fields, "password");
  });
  if (account == accounts.end()) return oauthError(res, "invalid_grant", "用户名或密码错误");
  // The session is stored even when an unknown token is handed out. Nothing is stored under
  // "unknown-200000001", so the later exchange of that token fails.
  const Session session = service.issueSession(account->uid);
  const std::string token =
      service.grantsUnknownTokens() ? "unknown-" + std::to_string(account->uid) : session.accessToken;
  // The configured lifetime goes out as it is, even when negative, whereas the authorisation
  // page's redirect omits a negative one.
  replyJson(res, {{"access_token", token},
                  {"expires_in", service.expiresIn()},
                  {"scope", field(fields, "scope")},
                  {"user", {{"id", account->uid}, {"name", account->name}}}});
}

// Looks up the session by its access token and hands out the key and secret that restCall needs.
// The lifetime here is fixed and does not follow the configured "expires_in". An unknown token
// gets an error object with the default status.
void exchangeToken(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  const auto session = service.sessionForToken(req.get_param_value("oauth_token"));
  if (!session) return replyJson(res, {{"error", "invalid_token"}, {"error_description", "unknown oauth_token"}});
  replyJson(res, {{"renren_token",
                   {{"session_secret", session->secret}, {"session_key", session->sessionKey}, {"expires_in", 86400}}},
                  {"user", {{"id", session->uid}}}});
}

// A friend with a picture names the stand-in's own head picture, so avatar downloads stay on loopback.
json friendObject(const Friend& f, const std::string& headBase) {
  // "headurl" keeps the address from the sample data; only "tinyurl" is redirected to this server.
  json item = {{"id", f.id}, {"name", f.name}, {"headurl", f.headUrl}};
  // The sample's tiny address serves only as a flag here. A friend without one gets no "tinyurl"
  // key at all, not an empty string.
  if (!f.tinyUrl.empty()) item["tinyurl"] = headBase + std::to_string(f.id) + ".png";
  return item;
}

// The slice of the sample friends that page (from 1) and count select.
std::pair<std::size_t, std::size_t> pageOf(const Fields& fields) {
  // Missing or unreadable numbers fall back to page 1 and count 10, and values below 1 are raised
  // to 1.
  const long long page = std::max(1LL, numberOr(field(fields, "page"), 1));
  const long long count = std::max(1LL, numberOr(field(fields, "count"), 10));
  const std::size_t total = sampleFriends().size();
  // Both ends are capped at the total. With 320 friends and a count of 50, page 7 gives 300 to
  // 320, and page 8 would start at 350 but gives 320 to 320, an empty list rather than an error.
  const std::size_t first = static_cast<std::size_t>(std::min<long long>((page - 1) * count, total));
  return {first, static_cast<std::size_t>(std::min<long long>(first + count, total))};
}

std::string accountName(long long uid) {
  for (const Account& a : sampleAccounts())
    if (a.uid == uid) return a.name;
  for (const Friend& f : sampleFriends())
    if (f.id == uid) return f.name;
  return {};
}

// A REST method's normal answer, or nothing for an unknown method.
std::optional<json> methodReply(const std::string& method, const Fields& fields, const Session& session,
                                const RouteContext& context) {
  // Picture addresses are built on the host of the current request's context, so they lead back to
  // the name the client used.
  const std::string headBase = "http://" + context.host + "/head/";
  if (method == "users.getLoggedInUser") return json{{"uid", session.uid}};
  if (method == "friends.getFriends") {
    const auto [first, last] = pageOf(fields);
    json list = json::array();
    for (std::size_t i = first; i < last; ++i) list.push_back(friendObject(sampleFriends()[i], headBase));
    return list;
  }
  if (method == "friends.get") {
    const auto [first, last] = pageOf(fields);
    json list = json::array();
    for (std::size_t i = first; i < last; ++i) list.push_back(sampleFriends()[i].id);
    return list;
  }
  if (method == "users.getInfo") {
    std::string uids = field(fields, "uids");
    // Without uids the call describes the session's own user.
    if (uids.empty()) uids = std::to_string(session.uid);
    json list = json::array();
    std::size_t start = 0;
    // Walks the comma-separated list. In "200000001,abc" the first piece ends at 9 and the second
    // starts at 10 and ends at 13, the size, so start becomes 14 and the loop stops. The capped
    // end is what makes the last piece work when find reports no further comma.
    while (start <= uids.size()) {
      const auto end = std::min(uids.find(',', start), uids.size());
      // Text that is not a number becomes 0, which no sample account or friend has, so it is
      // skipped without an error.
      const long long uid = numberOr(uids.substr(start, end - start), 0);
      if (const std::string name = accountName(uid); !name.empty())
        list.push_back({{"uid", uid},
                        {"name", name},
                        {"sex", 1},
                        {"star", 0},
                        {"zidou", 0},
                        {"vip", 1},
                        {"tinyurl", headBase + std::to_string(uid) + ".png"},
                        {"headurl", "http://hdn.xnimg.cn/photos/" + std::to_string(uid) + "/head.jpg"}});
      start = end + 1;
    }
    return list;
  }
  // The first album gives its size as a string and the second as a number, so a client has to
  // accept both types.
  if (method == "photos.getAlbums")
    return json::array({{{"aid", 5001}, {"uid", session.uid}, {"name", "快速上传"}, {"size", "12"}, {"visible", 99}},
                        {{"aid", 5002}, {"uid", session.uid}, {"name", "家常菜"}, {"size", 3}, {"visible", 99}}});
  if (method == "photos.createAlbum") {
    // An error object is returned as an ordinary answer; an empty optional is reserved for unknown
    // methods.
    if (field(fields, "name").empty()) return restError(300, "缺少参数 name", fields);
    return json{{"aid", 6001}};
  }
  if (method == "photos.upload") {
    // A part named "upload" with no content counts as missing.
    auto upload = std::find_if(context.parts.begin(), context.parts.end(),
                               [](const FormPart& p) { return p.name == "upload" && !p.content.empty(); });
    if (upload == context.parts.end()) return restError(300, "缺少上传的照片", fields);
    // The three picture sizes share this one address.
    const std::string src = "http://fmn.rrimg.com/photos/" + std::to_string(session.uid) + "/7001.jpg";
    return json{{"pid", 7001},
                {"aid", numberOr(field(fields, "aid"), 5001)},
                {"uid", session.uid},
                {"src", src},
                {"src_small", src},
                {"src_big", src},
                {"caption", field(fields, "caption")}};
  }
  // restCall turns this into error 3.
  return std::nullopt;
}

// Sends the configured substitute reply. Normal writes nothing, so the caller must handle that
// value itself, as restCall does.
void answerOtherwise(httplib::Response& res, MethodAnswer answer, const Fields& fields) {
  switch (answer) {
    case MethodAnswer::ErrorCode:
      return replyJson(res, restError(10001, "服务暂时不可用", fields));
    case MethodAnswer::Error:
      return replyJson(res, {{"error", "invalid_request"}, {"error_description", "请求无效"}});
    case MethodAnswer::ErrorResponse:
      return replyJson(res, {{"error_response", restError(10001, "服务暂时不可用", fields)}});
    case MethodAnswer::True:
      return res.set_content("true", "text/plain");
    case MethodAnswer::False:
      return res.set_content("false", "text/plain");
    case MethodAnswer::Normal:
      return;
  }
}

// The order of the checks matters: the signature can be verified only with the secret of the
// session found just before it. Configured misbehaviour comes after the checks, so a badly signed
// call still gets its signature error.
void restCall(RenrenService& service, const httplib::Request& req, httplib::Response& res,
              const RouteContext& context) {
  const Fields fields = fieldsOf(req, context);
  if (field(fields, "api_key") != service.apiKey())
    return replyJson(res, restError(101, "The api key submitted is not associated with any known application", fields));
  const auto session = service.sessionForKey(field(fields, "session_key"));
  if (!session) return replyJson(res, restError(102, "Session key invalid or no longer valid", fields));
  if (restSignature(fields, session->secret) != field(fields, "sig"))
    return replyJson(res, restError(104, "Incorrect signature", fields));
  const std::string method = field(fields, "method");
  // A configured answer takes precedence over a configured error code for the same method. Both
  // are consulted before the method name is examined, so they also work for methods that
  // methodReply does not know.
  if (const MethodAnswer answer = service.methodAnswer(method); answer != MethodAnswer::Normal)
    return answerOtherwise(res, answer, fields);
  if (const auto [code, message] = service.methodErrorCode(method); code != 0)
    return replyJson(res, restError(code, message, fields));
  auto answer = methodReply(method, fields, *session, context);
  if (!answer) return replyJson(res, restError(3, "Unknown method", fields));
  replyJson(res, *answer);
}

}  // namespace

// The handlers capture the service's address, so the service must stay alive and in place while
// the server runs.
void RenrenService::addRoutes(HttpStandin& server) {
  addPageRoutes(server);
  addPayRoutes(server);
  server.post("/oauth/token", [this](const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
    grantToken(*this, req, res, c);
  });
  server.get("/renren_api/session_key", [this](const httplib::Request& req, httplib::Response& res,
                                               const RouteContext&) { exchangeToken(*this, req, res); });
  server.post("/restserver.do", [this](const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
    restCall(*this, req, res, c);
  });
}

}  // namespace standins::renren

// The routes of the Sina Weibo stand-in under "/2/": the authorization page and its form, the
// code-for-token exchange, the two status posts and the friends list.

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "common/AvatarPicture.h"
#include "common/FormFields.h"
#include "sina/SinaService.h"

namespace standins::sina {
namespace {

using json = nlohmann::json;

// The HTTP status is 400 for every error, so a client can tell errors apart only by "error_code"
// and "error". "request" is the path without its query.
void apiError(httplib::Response& res, const httplib::Request& req, int code, const std::string& error) {
  replyJson(res, {{"error", error}, {"error_code", code}, {"request", req.path}}, 400);
}

void redirect(httplib::Response& res, const std::string& uri,
              const std::vector<std::pair<std::string, std::string>>& query) {
  std::string location = uri + (uri.find('?') == std::string::npos ? "?" : "&");
  for (std::size_t i = 0; i < query.size(); ++i)
    location += (i ? "&" : "") + query[i].first + "=" + urlEscaped(query[i].second);
  res.status = 302;
  res.set_header("Location", location);
}

// The request's own parameters travel through the form as hidden inputs, so the POST passes the
// same checks in authorize() as the GET did. They come from the request and land inside
// attributes, hence the escaping. The notice is empty on the first showing and holds the log-in
// error on a repeat.
void authorizePage(httplib::Response& res, const Fields& fields, const std::string& notice) {
  std::string hidden;
  for (const char* key : {"client_id", "response_type", "redirect_uri", "display"})
    hidden +=
        std::string("<input type=\"hidden\" name=\"") + key + "\" value=\"" + htmlEscaped(field(fields, key)) + "\">\n";
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>授权</title></head><body>\n"
      "<h1>应用授权</h1>\n<p id=\"notice\">" +
      htmlEscaped(notice) +
      "</p>\n"
      "<form id=\"authorize\" method=\"post\" action=\"/2/oauth2/authorize\">\n" +
      hidden +
      "<input type=\"text\" name=\"account\" id=\"account\">\n"
      "<input type=\"password\" name=\"password\" id=\"password\">\n"
      "<button type=\"submit\" name=\"choice\" value=\"allow\" id=\"allow\">授权</button>\n"
      "<button type=\"submit\" name=\"choice\" value=\"cancel\" id=\"cancel\">取消</button>\n"
      "</form>\n</body></html>\n";
  res.set_content(page, "text/html; charset=utf-8");
}

// Serves both the page (GET) and its form (POST). The redirect address is checked first because
// the later refusals are sent to it; without one, the error can only be answered as JSON.
void authorize(SinaService& service, const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
  const Fields fields = fieldsOf(req, c);
  const std::string redirectUri = field(fields, "redirect_uri");
  if (redirectUri.empty()) return apiError(res, req, 21322, "redirect_uri_mismatch");
  // Stands before the split by method, so a form posted directly with another client_id is refused
  // like the page request.
  if (field(fields, "client_id") != kDefaultAppKey)
    return redirect(res, redirectUri,
                    {{"error", "invalid_client"},
                     {"error_code", "21324"},
                     {"error_uri", "/oauth2/authorize"},
                     {"error_description", "unknown client_id"}});
  if (req.method == "GET") return authorizePage(res, fields, "");
  // Tested before the account and password, so cancelling works with both fields left empty.
  if (field(fields, "choice") == "cancel")
    return redirect(res, redirectUri,
                    {{"error", "access_denied"},
                     {"error_code", "21330"},
                     {"error_uri", "/oauth2/authorize"},
                     {"error_description", "user denied"}});
  // A failed log-in is not reported to the redirect address. The page comes back with the posted
  // parameters in its hidden inputs, so the user can try again.
  if (field(fields, "account") != kTestAccount || field(fields, "password") != kTestPassword)
    return authorizePage(res, fields, "用户名或密码错误");
  // The code is stored together with this address, and accessToken() later demands the same one.
  redirect(res, redirectUri, {{"code", service.issueCode(redirectUri, kTestUid)}});
}

// The client and grant type are checked before the code is taken, so a request refused for either
// leaves the code usable.
void accessToken(SinaService& service, const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
  const Fields fields = fieldsOf(req, c);
  if (field(fields, "client_id") != kDefaultAppKey || field(fields, "client_secret") != kDefaultAppSecret)
    return apiError(res, req, 21324, "invalid_client");
  if (field(fields, "grant_type") != "authorization_code") return apiError(res, req, 21328, "unsupported_grant_type");
  // Taking the code removes it at once. An exchange that then fails on the redirect address has
  // spent it, and a second attempt with the right address gets 21325.
  const auto grant = service.takeCode(field(fields, "code"));
  if (!grant) return apiError(res, req, 21325, "invalid_grant");
  if (grant->redirectUri != field(fields, "redirect_uri")) return apiError(res, req, 21322, "redirect_uri_mismatch");
  // Read once, so "expires_in" and "remind_in" agree even if setTokenLifetime() runs in between.
  const long long lifetime = service.tokenLifetime();
  json body = {{"access_token", service.issueToken(grant->uid)},
               {"uid", std::to_string(grant->uid)},
               {"expires_in", lifetime},
               {"refresh_token", "refresh-" + std::to_string(grant->uid)}};
  // "remind_in" is a string while "expires_in" is a number: a lifetime of 86400 gives "86400" and
  // 86400. With RemindIn::Absent neither line applies and the key is left out.
  if (service.remindIn() == RemindIn::Seconds) body["remind_in"] = std::to_string(lifetime);
  if (service.remindIn() == RemindIn::Zero) body["remind_in"] = "0";
  replyJson(res, body);
}

// The token's user, or an error answered.
std::optional<long long> authorizedUser(SinaService& service, const httplib::Request& req, httplib::Response& res,
                                        const Fields& fields) {
  // On nullopt the error reply is already in res, so callers must return without writing another.
  long long uid = 0;
  switch (service.tokenState(field(fields, "access_token"), &uid)) {
    case SinaService::TokenState::Valid:
      return uid;
    case SinaService::TokenState::Expired:
      apiError(res, req, 21327, "expired_token");
      return std::nullopt;
    case SinaService::TokenState::Unknown:
      apiError(res, req, 21332, "invalid_access_token");
      return std::nullopt;
  }
  // The cases above return for each named state; this only gives the function a value on its last
  // path.
  return std::nullopt;
}

// The id goes out both as a number and as a string. The screen name is the same whatever the uid.
json statusObject(long long id, const std::string& text, long long uid) {
  return {
      {"id", id}, {"idstr", std::to_string(id)}, {"text", text}, {"user", {{"id", uid}, {"screen_name", "美食测试"}}}};
}

// Shared by the update and upload routes, which differ in withPicture. The token, text and picture
// are all checked before addStatus(), so a refused post stores nothing.
void postStatus(SinaService& service, const httplib::Request& req, httplib::Response& res, const RouteContext& c,
                bool withPicture) {
  const Fields fields = fieldsOf(req, c);
  const auto uid = authorizedUser(service, req, res, fields);
  if (!uid) return;
  const std::string text = field(fields, "status");
  if (text.empty()) return apiError(res, req, 10016, "miss required parameter (status)");
  std::string picture;
  if (withPicture) {
    // The first part named "pic" counts; later ones of that name are ignored.
    auto pic = std::find_if(c.parts.begin(), c.parts.end(), [](const FormPart& p) { return p.name == "pic"; });
    // Only the eight-byte PNG signature is checked, not the image behind it. The literal contains
    // no zero byte, so starts_with compares all eight.
    if (pic == c.parts.end() || !pic->content.starts_with("\x89PNG\r\n\x1a\n"))
      return apiError(res, req, 20006, "image type not supported (pic must be a PNG)");
    picture = pic->content;
  }
  const long long id = service.addStatus(text, picture);
  json body = statusObject(id, text, *uid);
  if (withPicture) body["original_pic"] = "http://ww1.sinaimg.example/large/" + std::to_string(id) + ".png";
  replyJson(res, body);
}

// Empty, non-numeric and out-of-range text gives the fallback. std::stoll stops at the first
// character that is not a digit, so "12abc" gives 12.
long long number(const std::string& text, long long fallback) {
  try {
    return text.empty() ? fallback : std::stoll(text);
  } catch (...) {
    return fallback;
  }
}

// The cursor is the index of the first friend on the page. With count 50, cursor 0 gives friends 0
// to 49 and next_cursor 50; cursor 300 stops at 320 with 20 friends and next_cursor 0.
void friends(SinaService& service, const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
  const Fields fields = fieldsOf(req, c);
  if (!authorizedUser(service, req, res, fields)) return;
  // The lower bound of 1 makes each page before the end move the cursor on, so a client following
  // it finishes. A count of 1000 becomes 200.
  const long long count = std::clamp(number(field(fields, "count"), 50), 1LL, 200LL);
  // Clamping keeps the sum below from overflowing and end from falling below cursor. A cursor past
  // the list gives an empty page, not an error.
  const long long cursor = std::clamp(number(field(fields, "cursor"), 0), 0LL, static_cast<long long>(kFriendCount));
  const long long end = std::min<long long>(cursor + count, kFriendCount);
  json users = json::array();
  for (long long i = cursor; i < end; ++i) {
    // The id and name follow from the index alone, so a friend is the same on whichever page it
    // appears. Index 0 has id 2800000000 and a name numbered 1.
    const long long id = 2800000000LL + i;
    users.push_back({{"id", id},
                     {"idstr", std::to_string(id)},
                     {"screen_name", "吃货" + std::to_string(i + 1)},
                     {"name", "吃货" + std::to_string(i + 1)},
                     {"profile_image_url", "http://" + c.host + "/head/" + std::to_string(id) + ".png"}});
  }
  // This switch drops "previous_cursor" as well as "next_cursor".
  if (service.friendsWithoutCursor()) return replyJson(res, {{"users", users}, {"total_number", kFriendCount}});
  replyJson(res, {{"users", users},
                  {"next_cursor", end < kFriendCount ? end : 0},
                  {"previous_cursor", cursor},
                  {"total_number", kFriendCount}});
}

}  // namespace

// The handlers capture this, so the server must be stopped before the service's state goes away;
// the destructor sees to that.
void SinaService::addRoutes(HttpStandin& server) {
  auto authorizeRoute = [this](const httplib::Request& req, httplib::Response& res, const RouteContext& c) {
    authorize(*this, req, res, c);
  };
  server.get("/2/oauth2/authorize", authorizeRoute);
  server.post("/2/oauth2/authorize", authorizeRoute);
  server.post("/2/oauth2/access_token", [this](const httplib::Request& req, httplib::Response& res,
                                               const RouteContext& c) { accessToken(*this, req, res, c); });
  server.post("/2/statuses/update.json", [this](const httplib::Request& req, httplib::Response& res,
                                                const RouteContext& c) { postStatus(*this, req, res, c, false); });
  server.post("/2/statuses/upload.json", [this](const httplib::Request& req, httplib::Response& res,
                                                const RouteContext& c) { postStatus(*this, req, res, c, true); });
  // Friends' avatars, served here so downloads stay on loopback.
  server.get("/head/([0-9]+)\\.png", [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    // No token is asked for here, so the picture addresses in the friends list load as plain
    // links.
    res.set_content(avatarPng(req.matches[1]), "image/png");
  });
  server.get("/2/friendships/friends.json", [this](const httplib::Request& req, httplib::Response& res,
                                                   const RouteContext& c) { friends(*this, req, res, c); });
}

}  // namespace standins::sina

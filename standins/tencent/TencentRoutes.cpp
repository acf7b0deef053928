// The routes of the Tencent Weibo stand-in: the log-in page, the token refresh and the API.

#include <httplib.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "common/AvatarPicture.h"
#include "common/FormFields.h"
#include "tencent/TencentService.h"

namespace standins::tencent {
namespace {

using json = nlohmann::json;

// Serves as the route for GET and POST and as the form's action, so the page posts back to the
// handler that made it.
constexpr const char* kAuthorizePath = "/cgi-bin/oauth2/authorize/ios";
constexpr const char* kMiniPicPath = "/pics/minipic.png";
// A 1x1 PNG, the video's small picture.
constexpr const char* kMiniPicBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

// Keeps only the characters a URL never needs to escape and writes the rest as %XX, so '#' (0x23)
// becomes "%23". The loop variable is unsigned because a negative char would be invalid for
// isalnum and would index kHex out of range.
std::string percentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// EVP_DecodeBlock turns every 4 characters into 3 bytes and counts '=' padding as zero bytes, so
// the trailing zeros are taken off again when the text ends in '='. The buffer is as long as the
// text, more than the result needs.
std::string decodeBase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  // A malformed text makes the decoder return -1, which becomes an empty result here.
  out.resize(static_cast<std::size_t>(std::max(length, 0)));
  while (!out.empty() && text.ends_with('=') && out.back() == '\0') out.pop_back();
  return out;
}

// The log-in page repeats these as hidden inputs. The POST needs client_id, response_type and
// redirect_uri among them, since authorize checks those again on every request.
constexpr const char* kPageFields[] = {"client_id", "response_type", "redirect_uri", "appfrom", "htmlVersion"};

// Builds the form from the request's own fields, so a failed log-in can show it again with nothing
// lost but the typed account and password. An empty notice leaves its paragraph out.
std::string loginPage(const Fields& fields, const std::string& notice) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>授权登录</title></head><body>"
      "<h1>腾讯微博授权</h1>";
  if (!notice.empty()) page += "<p id=\"notice\">" + htmlEscaped(notice) + "</p>";
  page += std::string("<form id=\"login\" method=\"post\" action=\"") + kAuthorizePath + "\">";
  for (const char* key : kPageFields)
    page +=
        std::string("<input type=\"hidden\" name=\"") + key + "\" value=\"" + htmlEscaped(field(fields, key)) + "\">";
  // Both buttons carry the name "choice", and the browser submits only the one pressed; authorize
  // tells the two apart by its value.
  page +=
      "<input id=\"account\" name=\"account\" type=\"text\">"
      "<input id=\"password\" name=\"password\" type=\"password\">"
      "<button id=\"allow\" type=\"submit\" name=\"choice\" value=\"allow\">授权</button>"
      "<button id=\"cancel\" type=\"submit\" name=\"choice\" value=\"cancel\">取消</button>"
      "</form></body></html>";
  return page;
}

// A page that sends the browser on to `target` at once.
std::string forwardPage(const std::string& target) {
  // Dumping the target as JSON yields a quoted and escaped string that is also a JavaScript
  // literal. Using replace keeps this page out of the browser's history.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>window.location.replace(" +
         json(target).dump() + ");</script></body></html>";
}

// Returns void so that a handler can answer and leave in one statement, "return html(...)".
void html(httplib::Response& res, const std::string& body) { res.set_content(body, "text/html; charset=utf-8"); }

// Handles both steps of the log-in: GET shows the form, POST judges it. Each outcome of a POST,
// cancelled or granted, travels in the fragment of redirect_uri, except for a wrong account or
// password, which brings the form back.
void authorize(TencentService& service, const httplib::Request& req, httplib::Response& res,
               const RouteContext& context) {
  const Fields fields = fieldsOf(req, context);
  if (field(fields, "client_id") != kDefaultAppKey || field(fields, "response_type") != "token" ||
      field(fields, "redirect_uri").empty()) {
    res.status = 400;
    return html(res, "<html><body>bad request</body></html>");
  }
  if (req.method == "GET") return html(res, loginPage(fields, {}));
  const std::string redirect = field(fields, "redirect_uri");
  // Cancel is looked at before the account and password, so it works with both left empty.
  if (field(fields, "choice") == "cancel") return html(res, forwardPage(redirect + "#errorCode=101"));
  if (field(fields, "account") != kAccount || field(fields, "password") != kPassword)
    return html(res, loginPage(fields, "帐号或密码错误"));
  const Grant grant = service.issueGrant();
  // The values are joined without encoding, which works because issueGrant builds them from
  // letters, digits, '-' and '_' alone.
  const std::string target = redirect + "#access_token=" + grant.accessToken +
                             "&expires_in=" + std::to_string(grant.expiresIn) + "&openid=" + grant.openId +
                             "&openkey=" + grant.openKey + "&name=" + grant.name +
                             "&refresh_token=" + grant.refreshToken;
  if (!service.decoyPage()) return html(res, forwardPage(target));
  // The real target is encoded so that its '#' and '&' stay inside "next"; unencoded, its fragment
  // would be cut off from the query. The decoy text stands in both the query and the fragment, so
  // a client that merely searches a URL for "access_token=" picks up the wrong token.
  html(res, forwardPage("/decoy?access_token=decoy-token&next=" + percentEncode(target) + "#access_token=decoy-token"));
}

// The parameter arrives already percent-decoded, so "next" is again the full redirect URI with its
// fragment, and the page moves there after 300 ms.
void decoy(const httplib::Request& req, httplib::Response& res) {
  const std::string next = req.get_param_value("next");
  // Stays a moment on a page whose URL holds a token-like text, then goes on.
  html(res, "<!DOCTYPE html><html><body><p>decoy</p><script>setTimeout(function(){window.location.replace(" +
                json(next).dump() + ");}, 300);</script></body></html>");
}

// Picks the bytes and the charset label together, so a client that goes by Content-Type decodes
// the reply correctly.
void textReply(TencentService& service, httplib::Response& res, const std::string& text) {
  if (service.gb18030Replies())
    res.set_content(toGb18030(text), "text/plain; charset=gb18030");
  else
    res.set_content(text, "text/plain; charset=utf-8");
}

// Answers in "key=value&..." text, not JSON, for failures too: errorCode 1 for a wrong app key or
// grant type, 8 for a refresh token that no grant holds.
void refreshToken(TencentService& service, const httplib::Request& req, httplib::Response& res,
                  const RouteContext& context) {
  const Fields fields = fieldsOf(req, context);
  if (field(fields, "client_id") != kDefaultAppKey || field(fields, "grant_type") != "refresh_token")
    return textReply(service, res, "errorCode=1&domain=oauth2");
  auto grant = service.refresh(field(fields, "refresh_token"));
  if (!grant) return textReply(service, res, "errorCode=8&domain=oauth2");
  // The name is Chinese here, so that a reply in GB 18030 differs from UTF-8.
  textReply(service, res,
            "access_token=" + grant->accessToken + "&expires_in=" + std::to_string(grant->expiresIn) +
                "&refresh_token=" + grant->refreshToken + "&openid=" + grant->openId + "&openkey=" + grant->openKey +
                "&name=" + grant->name + "&nick=测试用户");
}

void jsonReply(TencentService& service, httplib::Response& res, const json& body) {
  const std::string text = body.dump();
  if (service.gb18030Replies())
    res.set_content(toGb18030(text), "application/json; charset=gb18030");
  else
    res.set_content(text, "application/json; charset=utf-8");
}

// Wraps every JSON reply of the API in one envelope; without a data argument, as in the error
// replies, "data" is null.
json answer(int ret, int errcode, const std::string& msg, json data = nullptr) {
  return {{"ret", ret}, {"errcode", errcode}, {"msg", msg}, {"data", std::move(data)}};
}

// A head path of the sample is served by the stand-in itself, so avatar downloads stay on loopback.
json friendJson(const Friend& f, bool headAsHeadUrl, const std::string& host) {
  json item = {{"name", f.name}, {"nick", f.nick}, {"openid", f.openId}};
  item[headAsHeadUrl ? "headurl" : "head"] = f.headUrl.starts_with("/") ? "http://" + host + f.headUrl : f.headUrl;
  return item;
}

// Entries [start, start + count) of the friends; "hasnext" 0 while more follow (the service's way).
json friendPage(long long start, long long count, bool headAsHeadUrl, const std::string& host,
                const std::vector<Friend>& friends = sampleFriends()) {
  json info = json::array();
  const long long total = static_cast<long long>(friends.size());
  // Clamping keeps any start and count inside the list. With the 37 sample friends, start 0 and
  // count 30 give end 30 and hasnext 0; start 30 gives end 37, the last 7 entries and hasnext 1. A
  // start past the end gives an empty last page.
  start = std::clamp<long long>(start, 0, total);
  const long long end = std::clamp<long long>(start + std::max<long long>(count, 0), start, total);
  for (long long i = start; i < end; ++i)
    info.push_back(friendJson(friends[static_cast<std::size_t>(i)], headAsHeadUrl, host));
  return {{"info", info}, {"hasnext", end < total ? 0 : 1}, {"nextstartpos", end}, {"timestamp", 0}};
}

json topicPage(long long page, long long count) {
  const auto& topics = sampleTopics();
  json info = json::array();
  const long long total = static_cast<long long>(topics.size());
  // Pages count from 1. Of the 20 topics at 15 a page, page 2 starts at 15 and ends at 20, with
  // ids 9015 to 9019 and succnum 5; page 3 would start at 30, is clamped to 20 and comes out
  // empty.
  const long long start = std::clamp<long long>((page - 1) * count, 0, total);
  const long long end = std::clamp<long long>(start + std::max<long long>(count, 0), start, total);
  for (long long i = start; i < end; ++i)
    info.push_back({{"id", std::to_string(9000 + i)}, {"text", topics[static_cast<std::size_t>(i)]}});
  return {{"info", info}, {"succnum", end - start}};
}

// Compares only the leading signature, the 8 bytes of PNG or the first 3 of JPEG; the rest of the
// picture is not examined.
bool isPicture(const std::string& bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff");
}

// The checks run in a fixed order: a preset raw answer, the common values, the token, then the
// method itself. A request wrong in several ways therefore reports the earliest. The method is the
// path after "/api/", slash included, as in "t/add".
void api(TencentService& service, const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
  const std::string method = req.matches[1];
  const Fields fields = fieldsOf(req, context);
  // Comes before every check, so a preset body is sent even for a bad token. It goes out as it is,
  // untouched by the GB 18030 switch.
  if (auto raw = service.rawAnswer(method)) return res.set_content(*raw, "application/json; charset=utf-8");
  const auto grant = service.grantForToken(field(fields, "access_token"));
  if (field(fields, "oauth_consumer_key") != kDefaultAppKey || field(fields, "oauth_version") != "2.a" ||
      field(fields, "scope") != "all" || field(fields, "clientip").empty())
    return jsonReply(service, res, answer(1, 1, "bad common values"));
  // The openid must belong to the same grant as the token; a valid token with another account's
  // openid gets the same error as an unknown token.
  if (!grant || service.tokensRejected() || field(fields, "openid") != grant->openId)
    return jsonReply(service, res, answer(3, 36, "access token is invalid or expired"));
  static const char* kPosts[] = {"t/add", "t/add_pic", "t/add_pic_url", "t/add_multi", "t/re_add"};
  if (std::find(std::begin(kPosts), std::end(kPosts), method) != std::end(kPosts)) {
    if (req.method != "POST") return jsonReply(service, res, answer(1, 2, "POST required"));
    if (method == "t/add_pic") {
      // The part needs a file name too, so a plain form field called "pic" does not count as an
      // upload.
      auto pic = std::find_if(context.parts.begin(), context.parts.end(),
                              [](const FormPart& p) { return p.name == "pic" && !p.fileName.empty(); });
      if (pic == context.parts.end() || !isPicture(pic->content))
        return jsonReply(service, res, answer(1, 9, "pic must be a PNG or JPEG picture"));
    }
    // The id follows the number of logged requests and the time is fixed. Apart from the picture,
    // the content of a post is not checked.
    return jsonReply(
        service, res,
        answer(0, 0, "ok", {{"id", std::to_string(1000 + service.requests().count())}, {"time", 1355360000}}));
  }
  // The method is compared first because takeIdolPageFailure uses the failure up; other methods
  // must not consume it. This also has to precede the normal answer for the same method.
  if (method == "friends/idollist" && service.takeIdolPageFailure(numberOr(field(fields, "startindex"), 0)))
    return jsonReply(service, res, answer(1, 5, "server busy"));
  if (method == "friends/idollist")
    return jsonReply(service, res,
                     answer(0, 0, "ok",
                            friendPage(numberOr(field(fields, "startindex"), 0), numberOr(field(fields, "reqnum"), 30),
                                       false, context.host, service.idols())));
  // Leaves the friends argument out, so the extra idols do not appear here, and asks for the
  // "headurl" key, unlike the other two friend lists.
  if (method == "friends/mutual_list")
    return jsonReply(service, res,
                     answer(0, 0, "ok",
                            friendPage(numberOr(field(fields, "startindex"), 0), numberOr(field(fields, "reqnum"), 10),
                                       true, context.host)));
  if (method == "friends/get_intimate_friends")
    return jsonReply(service, res,
                     answer(0, 0, "ok", friendPage(0, numberOr(field(fields, "reqnum"), 20), false, context.host)));
  if (method == "ht/recent_used")
    return jsonReply(
        service, res,
        answer(0, 0, "ok", topicPage(numberOr(field(fields, "page"), 1), numberOr(field(fields, "reqnum"), 15))));
  if (method == "t/getvideoinfo") {
    const std::string host = "http://" + context.host;
    // The address leads back to this server's own picture route; with the switch off the key
    // stays, holding null.
    json minipic = service.videoPicture() ? json(host + kMiniPicPath) : json(nullptr);
    return jsonReply(service, res,
                     answer(0, 0, "ok",
                            {{"minipic", minipic},
                             {"title", "视频"},
                             {"real", field(fields, "video_url")},
                             {"short", field(fields, "video_url")}}));
  }
  // Any other method that passed the checks succeeds with an empty data object.
  jsonReply(service, res, answer(0, 0, "ok", json::object()));
}

}  // namespace

// The lambdas capture this service, so it must outlive any request the server is handling; the
// destructor stops the server for that reason.
void TencentService::addRoutes(HttpStandin& server) {
  auto authorizeRoute = [this](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
    authorize(*this, req, res, context);
  };
  server.get(kAuthorizePath, authorizeRoute);
  server.post(kAuthorizePath, authorizeRoute);
  server.get("/decoy",
             [](const httplib::Request& req, httplib::Response& res, const RouteContext&) { decoy(req, res); });
  server.get("/cgi-bin/oauth2/access_token",
             [this](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
               refreshToken(*this, req, res, context);
             });
  auto apiRoute = [this](const httplib::Request& req, httplib::Response& res, const RouteContext& context) {
    api(*this, req, res, context);
  };
  // The capture takes everything after "/api/", further slashes included, and api reads it as
  // matches[1].
  server.get("/api/(.+)", apiRoute);
  server.post("/api/(.+)", apiRoute);
  server.get(kMiniPicPath, [](const httplib::Request&, httplib::Response& res, const RouteContext&) {
    res.set_content(decodeBase64(kMiniPicBase64), "image/png");
  });
  // Friends' avatars ("head" + "/100").
  server.get("/head/([^/]+).*", [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    // The capture ends at the next slash, so "/head/100/100" and "/head/100" both ask for the
    // picture of "100".
    res.set_content(avatarPng(req.matches[1]), "image/png");
  });
}

}  // namespace standins::tencent

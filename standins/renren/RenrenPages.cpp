// The Renren stand-in's web pages: the authorisation page and widget dialogs (small HTML forms that
// set a cookie on their host and redirect to the caller's redirect target with the outcome in the
// fragment), the redirect target itself, and the users' head pictures.

#include <httplib.h>

#include <cctype>
#include <string>

#include "common/FormFields.h"
#include "renren/RenrenService.h"

namespace standins::renren {

namespace {

void page(httplib::Response& res, const std::string& title, const std::string& body, const std::string& cookie) {
  if (!cookie.empty()) res.set_header("Set-Cookie", cookie + "; Path=/");
  res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
                      body + "</body></html>",
                  "text/html; charset=utf-8");
}

// The authorisation page: the query travels on in hidden fields; the form posts to "/oauth/grant".
void authorizePage(const httplib::Request& req, httplib::Response& res) {
  std::string fields;
  for (const char* name : {"client_id", "redirect_uri", "scope", "response_type", "display", "ua"})
    fields += hiddenInput(name, req.get_param_value(name));
  page(res, "人人网授权",
       "<form id=\"login\" method=\"post\" action=\"/oauth/grant\">" + fields +
           "<input id=\"username\" name=\"username\"><input id=\"password\" name=\"password\" type=\"password\">"
           "<input id=\"deny\" type=\"hidden\" name=\"deny\" value=\"\"><input type=\"submit\" value=\"授权\"></form>"
           "<a id=\"help\" href=\"/help.html\">帮助</a>",
       "rr_auth=seen");
}

void redirectTo(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
}

void grant(RenrenService& service, const httplib::Request& req, httplib::Response& res) {
  const std::string redirect = req.get_param_value("redirect_uri");
  const auto uid = service.accountUid(req.get_param_value("username"), req.get_param_value("password"));
  if (!req.get_param_value("deny").empty() || req.get_param_value("client_id") != service.apiKey() || !uid)
    return redirectTo(res, redirect + "#error=access_denied");
  const Session session = service.issueSession(*uid);
  const std::string token = service.grantsUnknownTokens() ? "unknown-" + std::to_string(*uid) : session.accessToken;
  std::string location = redirect + "#access_token=" + urlEscaped(token);
  if (const long long expires = service.expiresIn(); expires >= 0) location += "&expires_in=" + std::to_string(expires);
  redirectTo(res, location);
}

// A widget dialog: "outcome" "success" ends with flag=success, anything else without a flag (and
// with the session's token when the dialog was opened with one).
void widgetPage(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
  page(res, "人人网 " + htmlEscaped(name),
       "<form id=\"widget\" method=\"post\" action=\"/dialog/" + htmlEscaped(name) + "/submit\">" +
           hiddenInput("redirect_uri", req.get_param_value("redirect_uri")) +
           hiddenInput("access_token", req.get_param_value("access_token")) +
           "<input id=\"outcome\" name=\"outcome\" value=\"success\"><input type=\"submit\" value=\"发布\"></form>",
       "rr_widget=seen");
}

void widgetSubmit(const httplib::Request& req, httplib::Response& res) {
  std::string redirect = req.get_param_value("redirect_uri");
  if (redirect.empty()) redirect = "/callback.html";
  if (req.get_param_value("outcome") == "success") return redirectTo(res, redirect + "#flag=success&post_id=9001");
  // Without a flag; a dialog opened with a session gets its token back.
  const std::string token = req.get_param_value("access_token");
  redirectTo(res, redirect + "#post_id=9001" + (token.empty() ? "" : "&access_token=" + urlEscaped(token)));
}

// A 2 x 2 PNG (grey), the head picture of every user.
const std::string& headPicture() {
  static const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02"
      "\x08\x00\x00\x00\x00\x57\xdd\x52\xf8\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\x68\x68\x60\x68"
      "\x68\x00\x00\x06\x06\x02\x01\x2c\xc1\x50\xd7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      71);
  return png;
}

}  // namespace

void RenrenService::addPageRoutes(HttpStandin& server) {
  server.get("/oauth/authorize",
             [](const httplib::Request& req, httplib::Response& res, const RouteContext&) { authorizePage(req, res); });
  server.post("/oauth/authorize", [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    authorizePage(req, res);
  });
  server.post("/oauth/grant", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    grant(*this, req, res);
  });
  for (auto add : {&HttpStandin::get, &HttpStandin::post})
    (server.*add)("/dialog/([A-Za-z_]+)", [](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
      widgetPage(req, res);
    });
  server.post("/dialog/([A-Za-z_]+)/submit",
              [](const httplib::Request& req, httplib::Response& res, const RouteContext&) { widgetSubmit(req, res); });
  for (auto add : {&HttpStandin::get, &HttpStandin::post})
    (server.*add)("/(callback|help)\\.html", [](const httplib::Request&, httplib::Response& res, const RouteContext&) {
      page(res, "人人网", "<p>ok</p>", {});
    });
  server.get("/head/([0-9]+)\\.png", [this](const httplib::Request&, httplib::Response& res, const RouteContext&) {
    if (deadHeadPictures()) {
      res.status = 404;
      return;
    }
    res.set_content(headPicture(), "image/png");
  });
}

}  // namespace standins::renren

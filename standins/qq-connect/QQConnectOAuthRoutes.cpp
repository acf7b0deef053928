// The log-in page of the QQ Connect stand-in: "/oauth2.0/m_authorize" shows a form that posts the
// request's parameters back with the account, password and choice; "allow" redirects to the
// request's redirect_uri with the token in the fragment (XOR-scrambled with "token_key" and with
// "serial" for a browser log-in), "cancel" to the app's cancel address (browser: access_denied).

#include <httplib.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/FormFields.h"
#include "qq-connect/QQConnectService.h"

namespace standins::qqconnect {
namespace {

// An absent parameter reads as the empty string, the same as one sent empty, so the comparisons
// below need no separate presence check.
std::string param(const httplib::Request& req, const char* key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// Each byte of the token XOR the key's (cycling), as two lower-case hex digits.
std::string scramble(const std::string& token, const std::string& key) {
  // An empty key leaves plain hex: "A" (0x41) gives "41", while the key "k" (0x6b) turns it into
  // "2a". The output is twice the token's length.
  std::string out;
  // Two hex digits and the terminating zero that snprintf writes.
  char pair[3];
  for (std::size_t i = 0; i < token.size(); ++i) {
    const unsigned char byte =
        static_cast<unsigned char>(token[i]) ^ static_cast<unsigned char>(key.empty() ? 0 : key[i % key.size()]);
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// Only the title is escaped here. The body goes in as markup, so callers must escape whatever
// request text they put into it.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title) + "</title></head><body>" +
         body + "</body></html>";
}

std::string loginPage(const httplib::Request& req, const QQConnectService::AuthorizeSwitches& switches,
                      const std::string& notice) {
  std::string form = "<form id=\"login\" method=\"post\" action=\"/oauth2.0/m_authorize\">";
  for (const auto& [key, value] : req.params) {
    // The form has its own inputs for these three. When a failed log-in is shown again they are
    // among the posted parameters, and a hidden copy placed before the inputs would be found first
    // by param(), bringing back the old password.
    if (key == "account" || key == "password" || key == "choice") continue;
    form += "<input type=\"hidden\" name=\"" + htmlEscaped(key) + "\" value=\"" + htmlEscaped(value) + "\">";
  }
  form +=
      "<input id=\"account\" name=\"account\"><input id=\"password\" name=\"password\" type=\"password\">"
      "<input id=\"choice\" name=\"choice\" type=\"hidden\" value=\"allow\">"
      "<button id=\"allow\" type=\"submit\">授权并登录</button></form>";
  if (switches.browserLink) {
    // Two layers of escaping: the path is percent-encoded as a query value, then HTML-escaped for
    // the attribute. "&amp;" reaches the browser as a plain "&".
    form +=
        "<a id=\"browser\" href=\"auth://browser?redir=" + htmlEscaped(httplib::detail::encode_query_param(req.path)) +
        "&amp;fall_to_wv=1\">浏览器登录</a>";
  }
  return page("QQ登录", (notice.empty() ? "" : "<p id=\"notice\">" + htmlEscaped(notice) + "</p>") + form);
}

}  // namespace

void QQConnectService::addOAuthRoutes(HttpStandin& server) {
  server.get("/oauth2.0/m_authorize", [this](const httplib::Request& req, httplib::Response& res, const RouteContext&) {
    if (param(req, "client_id") != kDefaultAppId) {
      res.set_content(page("错误", "<p id=\"error\">client_id is not valid</p>"), "text/html; charset=utf-8");
      return;
    }
    res.set_content(loginPage(req, authorizeSwitches(), ""), "text/html; charset=utf-8");
  });
  server.post("/oauth2.0/m_authorize", [this](const httplib::Request& req, httplib::Response& res,
                                              const RouteContext&) {
    // One copy serves the whole request, so a test that changes the switches meanwhile can't mix
    // two settings in one reply.
    const AuthorizeSwitches switches = authorizeSwitches();
    const bool browser = param(req, "browser") == "1";
    const std::string state = switches.otherState.empty() ? param(req, "state") : switches.otherState;
    std::string reply;
    if (param(req, "choice") == "cancel") {
      if (!browser) {
        res.set_redirect("tencent" + std::string(kDefaultAppId) + "://cancel");
        return;
      }
      reply = "error=access_denied";
    } else if (param(req, "account") != kTestAccount || param(req, "password") != kTestPassword) {
      // The page is built from the posted parameters, so redirect_uri, state and the rest survive
      // into the next attempt. Wrong credentials win over the error switches below.
      res.set_content(loginPage(req, switches, "帐号或密码不正确"), "text/html; charset=utf-8");
      return;
    } else if (!switches.errorCode.empty()) {
      reply = "error_code=" + switches.errorCode + "&error=login_failed";
    } else if (switches.serviceDisabled) {
      reply = "error=service_disabled_use_browser";
    } else {
      std::vector<std::string> scopes;
      const std::string scope = param(req, "scope");
      // Splits at commas: "a,b" pushes "a", moves start to 2, pushes "b" and stops. "a," also
      // pushes an empty last scope. An empty parameter skips the loop, and the empty list then
      // means every API.
      for (std::size_t start = 0; !scope.empty() && start <= scope.size();) {
        const std::size_t comma = scope.find(',', start);
        scopes.push_back(scope.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      const std::string token = issueToken(kTestOpenId, scopes);
      // issueToken records the unscrambled token, so a browser client has to undo the XOR with its
      // own token_key before the token is recognised.
      reply = "access_token=" + (browser ? scramble(token, param(req, "token_key")) : token) + "&openid=" + kTestOpenId;
      if (!switches.dropExpiresIn) reply += std::string("&expires_in=") + (switches.zeroExpiresIn ? "0" : "7776000");
    }
    // Error replies pass here too, so they carry the state (and a browser's serial) just as a
    // token does.
    reply += "&state=" + httplib::detail::encode_query_param(state);
    if (browser) reply += "&serial=" + param(req, "serial");
    if (!switches.cb.empty()) reply += "&cb=" + httplib::detail::encode_query_param(switches.cb);
    res.set_redirect(param(req, "redirect_uri") + (switches.answerInQuery ? "?" : "#") + reply);
  });
}

}  // namespace standins::qqconnect

/*
 * Drives one log-in through the page's navigations. openWithExtraParams loads the request,
 * webViewKitShouldStartLoad picks out the addresses that end or divert it, and
 * webViewKitDidFinished turns the stored token, or the lack of one, into the delegate's outcome.
 * The browser path keeps a key and a state in loginDict_ under serial_, so setSerial must come
 * before it; handleOpenURL removes the entry when a matching reply arrives. isUseSafari_ tells the
 * closing page whether the outcome belongs to the browser path.
 */
#include "partners/qq-connect/TCLoginViewKit.h"

#include <cctype>
#include <cstdlib>

#include "kit/Clock.h"
#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentLoginReply.h"
#include "partners/qq-connect/URLTools.h"

namespace {

constexpr const char* kAuthScheme = "auth://";
constexpr const char* kBrowserRequest = "auth://browser";

// The page's redirects and the cancel address use schemes the web engine does not know: it must
// ask about them instead of dropping them. The app's own scheme is known before the settings are
// read, so the one of the app id it ships with is registered.
const bool pageSchemesRegistered =
    (kit::WebView::registerPageScheme("auth"), kit::WebView::registerPageScheme("tencent108527364"), true);

// An absent key and an empty value look the same here, so callers that must tell them apart ask
// the map itself.
std::string textOf(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh value no page can guess: 32 hex digits.
std::string freshState() {
  // Pieces are joined and then cut, so the result has 32 characters without relying on the length
  // of one piece.
  std::string state;
  while (state.size() < 32) state += TcApiTool::random16Str();
  return state.substr(0, 32);
}

}  // namespace

TCLoginViewKit::TCLoginViewKit(std::string appId, std::string redirectURI, std::vector<std::string> permissions,
                               kit::Guarded<TCLoginViewDelegate> loginDelegate)
    : appId_(std::move(appId)),
      redirectURI_(std::move(redirectURI)),
      permissions_(std::move(permissions)),
      loginDelegate_(loginDelegate) {
  (void)pageSchemesRegistered;
  // The base class's callbacks must reach this object, because the outcome is worked out in them.
  setDelegate(static_cast<TCWebViewKitDelegate*>(this));
}

TCLoginViewKit::~TCLoginViewKit() = default;

std::string TCLoginViewKit::getOwnBaseUrl() const { return "tencent" + appId_ + "://" + redirectURI_; }

std::string TCLoginViewKit::redirectHost() const {
  std::string host = redirectURI_.empty() ? qqconnect::settings::redirectHost.string() : redirectURI_;
  if (const std::size_t at = host.find("://"); at != std::string::npos) host = host.substr(at + 3);
  return host;
}

std::string TCLoginViewKit::generateUrlString(const std::string& base, const std::optional<TencentParams>& params) {
  if (!params) return base;
  // Values that are not text are skipped, and "first" changes only when a pair is written. A
  // picture under "a" and "1" under "b" therefore give "?b=1", with no stray "&".
  std::string url = base + "?";
  bool first = true;
  for (const auto& [key, value] : *params) {
    const std::string* text = std::get_if<std::string>(&value);
    if (!text) continue;
    if (!first) url += "&";
    first = false;
    url += key + "=" + URLTools::stringByEncodeUrl(*text);
  }
  return url;
}

std::map<std::string, std::string> TCLoginViewKit::parseURLParams(const std::string& text) {
  return URLTools::parseURLParams(text);
}

bool TCLoginViewKit::isPlainScriptName(const std::string& name) { return tencentIsPlainScriptName(name); }

// Later writes win: the SDK's values replace the fixed ones, and the extra ones replace both. An
// extra "state" would go out in place of state_, and the reply would then fail its check.
TencentParams TCLoginViewKit::requestParams(const TencentParams& extraParams) const {
  TencentParams params{{"response_type", std::string("token")},
                       {"client_id", appId_},
                       {"redirect_uri", std::string(kAuthScheme) + redirectHost()},
                       {"display", std::string("mobile")},
                       {"state", state_},
                       {"switch", std::string("1")}};
  for (const auto& [key, value] : TcApiTool::SDKInfo()) params[key] = value;
  for (const auto& [key, value] : extraParams) params[key] = value;
  // Permissions "a" and "b" give the scope "a,b" and replace an extra "scope"; with no permissions
  // the extra one stays.
  if (!permissions_.empty()) {
    std::string scope;
    for (const std::string& permission : permissions_) scope += (scope.empty() ? "" : ",") + permission;
    params["scope"] = scope;
  }
  return params;
}

bool TCLoginViewKit::openWithExtraParams(const TencentParams& extraParams) {
  // The page owns the outcome from here; left set, the flag would make webViewKitDidFinished treat
  // its closing as part of a browser log-in.
  isUseSafari_ = false;
  if (appId_.empty()) {
    isBrowserError_ = false;
    return false;
  }
  // Must come before requestParams, which copies state_ into the request.
  state_ = freshState();
  TencentParams params = requestParams(extraParams);
  // Set by browserAsked when the browser could not take over. It marks one request and is cleared
  // below, so a later log-in starts without it.
  if (isBrowserError_) params["browser_error"] = std::string("1");
  const std::string url = generateUrlString(qqconnect::settings::oauthBaseUrl.string() + "m_authorize", params);
  loadURL(url, std::string(), static_cast<TCWebViewKitDelegate*>(this));
  isBrowserError_ = false;
  return true;
}

void TCLoginViewKit::loadURL(std::string url, std::string title, kit::Guarded<TCWebViewKitDelegate> delegate) {
  // An open window is reused. Without one, the address, title and delegate are stored first,
  // because open() takes no arguments.
  if (webViewController()) {
    TCWebViewKit::loadURL(std::move(url), std::move(title), delegate);
    return;
  }
  setRequestUrl(std::move(url));
  setWebTitle(std::move(title));
  setDelegate(delegate);
  // The qualified name matters: this class's own open() would build another request and come
  // straight back to loadURL.
  TCWebViewKit::open();
}

bool TCLoginViewKit::openWithSafariAndExtraParams(const TencentParams& extraParams) {
  if (appId_.empty()) return false;
  const std::string key = TcApiTool::random16Str();
  // The serial is the key under which the reply is looked up, so a request without one could not
  // be matched.
  if (serial_.empty()) return false;
  state_ = freshState();
  TencentParams params = requestParams(extraParams);
  params["browser"] = std::string("1");
  params["token_key"] = key;
  params["serial"] = serial_;
  if (!TcApiTool::isRegistSchemeInfoPlistFile("tencent" + appId_)) return false;
  params["redirect_uri"] = getOwnBaseUrl();
  const std::string url =
      TencentRequest::serializeURL(qqconnect::settings::oauthBaseUrl.string() + "m_authorize", params);
  kit::Application* app = kit::Application::shared();
  isUseSafari_ = app && app->canOpenUrl(url);
  if (!isUseSafari_) return false;
  // Waiting before the browser opens, which may answer at once; only while the browser has it.
  loginDict_[serial_] = {key, state_, newloginDelegate_};
  isUseSafari_ = app->openUrl(url);
  if (!isUseSafari_) {
    // Nothing will answer this request, so its entry must not stay behind as a waiting log-in.
    loginDict_.erase(serial_);
    return false;
  }
  if (TCLoginViewDelegate* delegate = loginDelegate_.get()) delegate->loginViewKitWentToBrowser(*this);
  return true;
}

// ---- the page's navigations ------------------------------------------------------------------------

bool TCLoginViewKit::webViewKitShouldStartLoad(TCWebViewKit&, const std::string& url, kit::WebNavigationType) {
  // Stops a page that keeps reloading. Once 21 loads are counted, the next navigation is refused
  // whatever its address, and the count starts again from 0.
  if (loginCount_ >= kTencentLoginLoadLimit) {
    loginCount_ = 0;
    return false;
  }
  if (url.empty()) return false;
  // The exact match is tested before the searches below, which find their markers anywhere in an
  // address, query included.
  if (url == requestUrl()) {
    ++loginCount_;
    return true;
  }
  // The redirect is a message rather than a page, so it is read and its loading refused.
  if (contains(url, std::string(kAuthScheme) + redirectHost())) {
    redirectCaught(url);
    return false;
  }
  // A reply in the browser's form can also turn up as a page navigation. It is refused even when
  // handleOpenURL does not take it.
  if (contains(url, "tencent" + appId_ + "://" + qqconnect::settings::replyHost.string() + "/")) {
    (void)handleOpenURL(url);
    loginCount_ = 0;
    return false;
  }
  // The engine may hand the bare address back with a "/" after its host.
  if (const std::string cancel = "tencent" + appId_ + "://cancel"; url == cancel || url == cancel + "/") {
    // With this cleared, webViewKitDidFinished takes its failure path, where isUserCancel_ drops
    // the error so that the delegate sees a cancellation.
    isUseSafari_ = false;
    isUserCancel_ = true;
    loginCount_ = 0;
    closeSoon();
    return false;
  }
  if (!contains(url, kBrowserRequest)) return true;
  browserAsked(url);
  return false;
}

void TCLoginViewKit::redirectCaught(const std::string& url) {
  // A redirect without a token stores nothing but still closes the page, which leaves the outcome
  // to webViewKitDidFinished.
  if (contains(url, "access_token")) {
    const auto params = tencentReplyParams(url);
    // A token counts only with the state this log-in sent.
    if (textOf(params, "state") == state_ && !state_.empty()) {
      accessToken_ = textOf(params, "access_token");
      openId_ = textOf(params, "openid");
      // Without "expires_in" the session ends now: the service always sends it.
      expirationDate_ =
          kit::Date{kit::secondsSince1970() + static_cast<double>(std::atoll(textOf(params, "expires_in").c_str()))};
    } else {
      kit::log(kit::LogLevel::Warning, "QQ log-in: a redirect with another state was ignored");
    }
  }
  closeSoon();
  loginCount_ = 0;
}

void TCLoginViewKit::browserAsked(const std::string& url) {
  const auto params = tencentReplyParams(url);
  if (contains(url, "redir")) errorUrl_ = textOf(params, "redir");
  // The browser is tried first. If it cannot take over, "fall_to_wv=1" repeats the request in the
  // page, and otherwise the address from "redir" is shown when there is one.
  if (openWithSafariAndExtraParams(extraParams_)) {
    loginCount_ = 0;
    return;
  }
  if (textOf(params, "fall_to_wv") == "1") {
    isBrowserError_ = true;
    // Counted so that a page which keeps asking for an unavailable browser runs into
    // kTencentLoginLoadLimit.
    ++loginCount_;
    openWithExtraParams(extraParams_);
    return;
  }
  if (errorUrl_.empty()) return;
  ++loginCount_;
  TCWebViewKit::loadURL(errorUrl_, kTencentErrorTitle, static_cast<TCWebViewKitDelegate*>(this));
}

// ---- outcomes ----------------------------------------------------------------------------------------

void TCLoginViewKit::reportSuccess(const std::string& serial) {
  if (TCLoginViewDelegate* delegate = loginDelegate_.get()) delegate->loginViewKitDidSucceedLogin(*this, serial);
}

void TCLoginViewKit::reportFailure(const std::optional<TencentError>& error, const std::string& serial) {
  if (TCLoginViewDelegate* delegate = loginDelegate_.get()) delegate->loginViewKitDidFail(*this, error, serial);
}

void TCLoginViewKit::webViewKitDidFinished(TCWebViewKit&, const std::optional<TencentError>& lastError) {
  if (accessToken_ && !accessToken_->empty() && expirationDate_) {
    // On the browser path handleOpenURL has already reported the token, so reporting here would
    // announce the same log-in twice.
    if (isUseSafari_) {
      isUseSafari_ = false;
      return;
    }
    reportSuccess(serial_);
    doClose();
    return;
  }
  if (isUseSafari_) {
    // The page closed while the browser's log-in is out: the user gave it up.
    endUnansweredBrowserLogIn();
    doClose();
    return;
  }
  // An empty error means cancelled to the delegate, so an error left by the page must be dropped
  // after a user's cancel.
  std::optional<TencentError> error = lastError;
  if (isUserCancel_) {
    isUserCancel_ = false;
    error.reset();
  }
  reportFailure(error, serial_);
  doClose();
}

void TCLoginViewKit::webViewKitDidLoadWithNetworkError(TCWebViewKit&, const TencentError& error) {
  // While the browser has the log-in, trouble in the page behind it does not decide the outcome.
  if (!isUseSafari_) reportFailure(error, serial_);
}

bool TCLoginViewKit::handleOpenURL(const std::string& url) {
  const std::string replyBase = "tencent" + appId_ + "://" + qqconnect::settings::replyHost.string();
  // The checks from here to the state comparison change nothing, so a refused URL leaves the
  // waiting log-in in place for its real reply.
  if (!url.starts_with(replyBase) && !url.starts_with(getOwnBaseUrl())) return false;
  if (loginDict_.empty()) return false;
  const auto params = tencentReplyParams(url);
  if (params.empty()) return false;
  const std::string serial = textOf(params, "serial");
  auto entry = loginDict_.find(serial);
  // Only a reply to a request of ours, with the state it carried.
  if (entry == loginDict_.end() || entry->second.tokenKey.empty() || textOf(params, "state") != entry->second.state) {
    kit::logText(kit::LogLevel::Warning, "QQ log-in: a browser reply naming no serial and state of ours is dropped");
    return false;
  }

  if (auto cb = params.find("cb"); cb != params.end()) {
    if (isPlainScriptName(cb->second)) {
      // Parameters are handed to the page, never logged: they carry the token.
      kit::Dictionary object;
      for (const auto& [key, value] : params) object[key] = value;
      // The page gets a single call holding all pairs of the reply as one JSON object, "cb"
      // included: "cb=done&serial=7" becomes done({...}) with both inside. doJsFun then closes the
      // window.
      doJsFun(cb->second + "(" + kit::Value(std::move(object)).toJson() + ")");
    } else {
      kit::log(kit::LogLevel::Warning, "QQ log-in: a reply's script name was refused");
      closeSoon();
    }
  } else {
    closeSoon();
  }
  // Copied before the erase, which invalidates entry. Removing the entry also means that the same
  // reply cannot be taken a second time.
  const std::string key = entry->second.tokenKey;
  loginDict_.erase(entry);

  const std::string token = textOf(params, "access_token");
  if (!token.empty()) {
    // The key is the one sent as "token_key" with this very request; another log-in's key would
    // not fit.
    accessToken_ = TcApiTool::decodeAccessToken(token, key);
    if (params.contains("openid")) openId_ = textOf(params, "openid");
    const long long expiresIn = std::atoll(textOf(params, "expires_in").c_str());
    // A missing or non-numeric lifetime reads as 0 and leaves the date alone. If none was stored
    // before, the token is reported as a failure below.
    if (expiresIn != 0) expirationDate_ = kit::Date{kit::secondsSince1970() + static_cast<double>(expiresIn)};
    if (accessToken_ && !accessToken_->empty() && expirationDate_) reportSuccess(serial);
    // A token that cannot be read or lacks its lifetime is no log-in: say so.
    else
      reportFailure(TencentError{}, serial);
    return true;
  }
  const std::string error = textOf(params, "error");
  const bool hasCode = params.contains("error_code");
  // The request goes out again with a new key and state; the old entry is already gone, so serial_
  // can be entered afresh.
  if (error == "service_disabled_use_browser") {
    openWithSafari();
    return true;
  }
  // No error and no code counts as cancelled, and so does "access_denied" alone. "access_denied"
  // with an "error_code" is a failure.
  if ((!params.contains("error") && !hasCode) || (error == "access_denied" && !hasCode))
    reportFailure(std::nullopt, serial);
  else
    reportFailure(TencentError{}, serial);
  return true;
}

void TCLoginViewKit::endUnansweredBrowserLogIn() {
  if (!isUseSafari_ || loginDict_.empty()) return;
  std::vector<std::string> serials;
  // The serials are copied and the map emptied before anyone is told, because a delegate may start
  // another log-in from its callback and change the map during the loop.
  for (const auto& [serial, login] : loginDict_) serials.push_back(serial);
  loginDict_.clear();
  const kit::LifeToken alive = kitGuard().token();
  for (const std::string& serial : serials) {
    reportFailure(std::nullopt, serial);
    // A delegate may destroy this kit while handling the report; members must not be touched after
    // that.
    if (!alive.alive()) return;
  }
  doClose();
}

void TCLoginViewKit::abandon() {
  loginDict_.clear();
  isUseSafari_ = false;
  newloginDelegate_.reset();
  doClose();
}

void TCLoginViewKit::closeSoon() {
  // Asked from inside the web view's own navigation callback: the window (and the web view with
  // it) may only go once that callback has returned.
  kit::callAfter(kitGuard(), std::chrono::milliseconds(0), [this] { doClose(); });
}

void TCLoginViewKit::doJsFun(const std::string& script) {
  TCWebViewController* page = webViewController();
  // With no page to run the script in, closing is all that is left to do.
  if (!page || !page->webview()) {
    doClose();
    return;
  }
  // The script's answer may arrive after this kit is gone, so the token is held by value and asked
  // before "this" is used.
  const kit::LifeToken token = kitGuard().token();
  page->webview()->evaluateJavaScript(script, [token, this](const std::string&) {
    if (token.alive()) doClose();
  });
}

// ---- data --------------------------------------------------------------------------------------------

void TCLoginViewKit::setAuthorData(std::string appId, std::string redirectURI, std::vector<std::string> permissions) {
  appId_ = std::move(appId);
  redirectURI_ = std::move(redirectURI);
  permissions_ = std::move(permissions);
}

// webViewKitDidFinished reads a stored token and date as success, so old ones must be cleared
// before a new log-in.
void TCLoginViewKit::cleanUp() {
  accessToken_.reset();
  openId_.reset();
  expirationDate_.reset();
}

// appId_, serial_, extraParams_ and loginDict_ stay, so a browser reply still under way can be
// matched. Permissions and redirect address have to be set again for the next request.
void TCLoginViewKit::clearData() {
  cleanUp();
  errorUrl_.clear();
  newloginDelegate_.reset();
  permissions_.clear();
  redirectURI_.clear();
}

/*
 * Logs a user in to Sina Weibo, holds the resulting authorization and sends API requests with it.
 * A log-in first tries the Weibo app, whose reply comes back through handleOpenURL() with the
 * token itself; otherwise an authorisation page yields a code, which a second request exchanges
 * for the token. Both paths meet in logInDidFinishWithAuthInfo(), which stores the token, user id
 * and expiry and tells the delegate. The token exchange lives in request_, apart from the API
 * requests in requests_, because it has to run while no valid authorization exists.
 */
#include "partners/sina/SinaWeibo.h"

#include "kit/Clock.h"
#include "kit/CookieStore.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "model/StringHelper.h"
#include "partners/sina/SinaSettings.h"

namespace {

// The parameters copied out of an app reply's URL; the token exchange passes on its whole JSON
// reply instead.
constexpr const char* kAuthKeys[] = {"access_token", "expires_in", "remind_in", "refresh_token", "uid"};

SinaWeiboError sdkError(int code, std::string description, kit::Dictionary userInfo = {}) {
  return {kSinaWeiboSDKErrorDomain, code, std::move(description), std::move(userInfo)};
}

// A JSON member as text: strings as they are, numbers in decimal; nothing for other kinds.
std::optional<std::string> textOf(const kit::Value& value) {
  // Log-in steps compare and store text only, so a uid sent as the number 123 becomes "123". A
  // fraction is cut off: 3600.9 becomes "3600".
  if (const auto* text = value.asString()) return *text;
  if (value.type() == kit::Value::Type::Integer) return std::to_string(*value.asInteger());
  if (value.type() == kit::Value::Type::Double) return std::to_string(static_cast<long long>(*value.asDouble()));
  return std::nullopt;
}

// The reply's members as text, for the log-in steps; secrets never reach a log line.
std::map<std::string, std::string> textMembers(const kit::Value& reply) {
  std::map<std::string, std::string> members;
  // A reply that is no dictionary gives an empty map, which the log-in then reports as a reply
  // without a token.
  if (const auto* dictionary = reply.asDictionary())
    for (const auto& [key, value] : *dictionary)
      if (auto text = textOf(value)) members[key] = *text;
  return members;
}

std::string describeForLog(const std::map<std::string, std::string>& reply) {
  std::string text;
  for (const auto& [key, value] : reply) {
    // Masking goes by these two names; other members are printed in full, so a further secret
    // member must be added here.
    const bool secret = key == "access_token" || key == "refresh_token";
    text += (text.empty() ? "" : ", ") + key + "=" + (secret ? std::string("<hidden>") : value);
  }
  return "{" + text + "}";
}

}  // namespace

SinaWeibo::SinaWeibo(std::string appKey, std::string appSecret, std::string appRedirectURI,
                     kit::Guarded<SinaWeiboDelegate> delegate, std::string ssoCallbackScheme)
    : delegate_(delegate),
      appKey_(std::move(appKey)),
      appSecret_(std::move(appSecret)),
      appRedirectURI_(std::move(appRedirectURI)),
      ssoCallbackScheme_(std::move(ssoCallbackScheme)) {
  if (ssoCallbackScheme_.empty()) ssoCallbackScheme_ = callbackSchemeForKey(appKey_) + "://";
}

// The delegate is dropped first so that nothing set off by the teardown reaches the application.
// API requests are shared with their callers and may live on, so their plain pointer back to this
// object is cleared.
SinaWeibo::~SinaWeibo() {
  delegate_ = nullptr;
  for (const auto& request : requests_) request->setSinaweibo(nullptr);
  if (request_) request_->disconnect();
}

std::string SinaWeibo::apiBaseUrl() { return sina::settings::openPlatformUrl.string() + "/2/"; }

std::string SinaWeibo::callbackSchemeForKey(const std::string& appKey) { return "sinaweibosso." + appKey; }

// Needs all three parts but does not look at the time; isAuthValid() adds that.
bool SinaWeibo::isLoggedIn() const { return !userID_.empty() && !accessToken_.empty() && expirationDate_; }

bool SinaWeibo::isAuthorizeExpired() const {
  // The comparison is strict: an authorization is still good at the very second it expires. A
  // missing date counts as expired.
  return !expirationDate_ || kit::secondsSince1970() > expirationDate_->secondsSince1970;
}

bool SinaWeibo::isAuthValid() const { return isLoggedIn() && !isAuthorizeExpired(); }

// Leaves the refresh token alone; logOut() clears that itself. The cookies go too, since the
// platform's page could otherwise recognise the former user.
void SinaWeibo::removeAuthData() {
  accessToken_.clear();
  userID_.clear();
  expirationDate_.reset();
  kit::CookieStore::deleteCookiesForUrl(sina::settings::openPlatformUrl.string() + "/");
}

void SinaWeibo::logIn() {
  // A valid authorization is reported at once, before logIn() returns, so the delegate must be
  // ready for the call by then.
  if (isAuthValid()) {
    if (auto* d = delegate_.get()) d->sinaweiboDidLogIn(*this);
    return;
  }
  removeAuthData();
  ssoLoggingIn_ = false;
  if (sina::settings::multitasking.boolean()) ssoLoggingIn_ = openSsoApp();
  // Reached when multitasking is off or no app could be opened. With ssoLoggingIn_ false,
  // handleOpenURL() drops any app reply while the page is in use.
  if (!ssoLoggingIn_) showAuthorizeDialog();
}

// Unlike logIn(), this neither stops at a valid authorization nor clears the held one: the old
// token stays usable until a successful reply overwrites it, and survives a cancel or failure.
void SinaWeibo::logInAfresh() {
  kit::CookieStore::deleteCookiesForUrl(sina::settings::openPlatformUrl.string() + "/");
  ssoLoggingIn_ = false;
  if (sina::settings::multitasking.boolean()) ssoLoggingIn_ = openSsoApp();
  if (!ssoLoggingIn_) showAuthorizeDialog();
}

std::string SinaWeibo::ssoCallback() const { return ssoCallbackScheme_ + "sso/" + ssoState_; }

bool SinaWeibo::openSsoApp() {
  auto* app = kit::Application::shared();
  if (!app) return false;
  // The app's reply carries nothing of ours but the address it answers on: a fresh state in that
  // address tells this log-in's reply from any other program's.
  ssoState_ = generateNonce();
  const SinaWeiboParams params{
      {"client_id", appKey_}, {"redirect_uri", appRedirectURI_}, {"callback_uri", ssoCallback()}};
  // A tablet tries the tablet app's address first and falls back to the general one; false from
  // both sends the caller to the authorisation page.
  if (kit::Device::isTablet() && app->openUrl(SinaWeiboRequest::serializeURL("sinaweibohdsso://login", params, "GET")))
    return true;
  return app->openUrl(SinaWeiboRequest::serializeURL("sinaweibosso://login", params, "GET"));
}

void SinaWeibo::showAuthorizeDialog() {
  // Asks for a code, not a token, so the page's success is only half the log-in:
  // requestAccessTokenWithAuthorizationCode() does the rest.
  auto dialog = SinaWeiboAuthorizeView::create(
      {{"client_id", appKey_}, {"response_type", "code"}, {"redirect_uri", appRedirectURI_}, {"display", "mobile"}},
      this);
  dialog->show();
}

void SinaWeibo::logOut() {
  removeAuthData();
  // A refresh token outlasting the log-out would be a credential of a user who left.
  refreshToken_.clear();
  if (auto* d = delegate_.get()) d->sinaweiboDidLogOut(*this);
}

// Ends the log-in without telling the delegate. A late app reply is then dropped because
// ssoLoggingIn_ is false, and a late token reply because its request is no longer request_.
void SinaWeibo::abandonLogIn() {
  if (request_) request_->disconnect();
  request_.reset();
  ssoLoggingIn_ = false;
  ssoState_.clear();
}

// The path is appended to a base ending in "/2/", so it must not begin with a slash. Returns null
// without a valid authorization; the failure then reaches both the application's delegate and the
// request's.
std::shared_ptr<SinaWeiboRequest> SinaWeibo::requestWithURL(const std::string& path, SinaWeiboParams params,
                                                            const std::string& httpMethod,
                                                            kit::Guarded<SinaWeiboRequestDelegate> delegate) {
  if (!isAuthValid()) {
    kit::runOnMain(guard_, [this, delegate] { notifyTokenExpired(delegate); });
    return nullptr;
  }
  // Replaces an "access_token" the caller may have put in the parameters.
  params["access_token"] = accessToken_;
  auto request = SinaWeiboRequest::requestWithURL(apiBaseUrl() + path, httpMethod, std::move(params), delegate);
  // The link and the entry in requests_ are made before connecting, so that requestDidFinish()
  // finds both however early the request ends.
  request->setSinaweibo(this);
  requests_.insert(request);
  request->connect();
  return request;
}

void SinaWeibo::requestDidFinish(SinaWeiboRequest& request) {
  // The link is cut before the erase, which may release the last reference; the request must not
  // be touched after it.
  request.setSinaweibo(nullptr);
  std::erase_if(requests_, [&](const auto& r) { return r.get() == &request; });
}

void SinaWeibo::requestDidFailWithInvalidToken(const SinaWeiboError& error) {
  if (auto* d = delegate_.get()) d->sinaweiboAccessTokenInvalidOrExpired(*this, error);
}

// No request was ever made, so its delegate gets a null request and has to allow for that. The
// delegate is taken by value, and no member is used after the first callback.
void SinaWeibo::notifyTokenExpired(kit::Guarded<SinaWeiboRequestDelegate> requestDelegate) {
  const SinaWeiboError error = sdkError(kSinaWeiboSDKErrorCodeTokenExpired, "Token expired");
  if (auto* d = delegate_.get()) d->sinaweiboAccessTokenInvalidOrExpired(*this, error);
  if (auto* d = requestDelegate.get()) d->requestDidFailWithError(nullptr, error);
}

// Returns true on every path, so the result does not tell whether the URL belonged to a log-in.
bool SinaWeibo::handleOpenURL(const std::string& url) {
  if (!url.starts_with(ssoCallbackScheme_)) return true;
  if (!ssoLoggingIn_) {
    kit::logText(kit::LogLevel::Info, "Sina Weibo: an app reply with no log-in waiting for it is dropped");
    return true;
  }
  // Only at the address this log-in gave the app: anything else (another program's URL, a reply to
  // an earlier log-in) is no answer of it, and the log-in waits on.
  if (url.substr(0, url.find_first_of("?#")) != ssoCallback()) {
    kit::logText(kit::LogLevel::Warning,
                 "Sina Weibo: an app reply naming no state of the log-in under way is dropped; it waits on");
    return true;
  }
  // The state is spent before the outcome is reported. The same URL opened twice is dropped the
  // second time, and a delegate that starts a new log-in from its callback keeps its new state.
  ssoLoggingIn_ = false;
  ssoState_.clear();
  auto value = [&](const char* name) { return SinaWeiboRequest::getParamValueFromUrl(url, name); };
  // Failures are looked for first; a reply with none of these marks is taken as a success and
  // still has to pass the checks on token, uid and expiry.
  if (value("sso_error_user_cancelled")) {
    logInDidCancel();
  } else if (value("sso_error_invalid_params")) {
    sendLogInFailure(sdkError(kSinaWeiboSDKErrorCodeSSOParamsError, "Invalid sso params"));
  } else if (value("error_code")) {
    std::map<std::string, std::string> info;
    for (const char* key : kSinaWeiboFailureKeys)
      if (auto v = value(key)) info[key] = *v;
    logInDidFailWithErrorInfo(info);
  } else {
    std::map<std::string, std::string> info;
    for (const char* key : kAuthKeys)
      if (auto v = value(key)) info[key] = *v;
    logInDidFinishWithAuthInfo(info);
  }
  return true;
}

void SinaWeibo::requestAccessTokenWithAuthorizationCode(const std::string& code) {
  // A newer code replaces an exchange still running; the request callbacks compare against
  // request_, so the old one can no longer finish the log-in.
  if (request_) request_->disconnect();
  // Built directly, since requestWithURL() refuses to send without a valid authorization. OAuth
  // requires the redirect address to be the one the authorisation page was given.
  request_ =
      SinaWeiboRequest::requestWithURL(sina::settings::openPlatformUrl.string() + "/2/oauth2/access_token", "POST",
                                       {{"client_id", appKey_},
                                        {"client_secret", appSecret_},
                                        {"grant_type", "authorization_code"},
                                        {"redirect_uri", appRedirectURI_},
                                        {"code", code}},
                                       this);
  request_->connect();
}

void SinaWeibo::logInDidCancel() {
  if (auto* d = delegate_.get()) d->sinaweiboLogInDidCancel(*this);
}

void SinaWeibo::sendLogInFailure(const SinaWeiboError& error) {
  if (auto* d = delegate_.get()) d->sinaweiboLogInDidFailWithError(*this, error);
}

// Nothing is stored until token, uid and expiry are all present, so a failed reply leaves the held
// authorization as it was.
void SinaWeibo::logInDidFinishWithAuthInfo(const std::map<std::string, std::string>& authInfo) {
  auto get = [&](const char* key) -> std::optional<std::string> {
    auto it = authInfo.find(key);
    return it == authInfo.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto token = get("access_token");
  const auto uid = get("uid");
  if (!token || !uid) {
    // A reply without a token (a spent or refused code, a bare app reply) ends the log-in as a
    // failure: whoever waits for it hears one outcome, never nothing.
    if (get("error_code")) return logInDidFailWithErrorInfo(authInfo);
    return sendLogInFailure(sdkError(kSinaWeiboSDKErrorCodeParseError, "Token reply without access token"));
  }
  const auto remindIn = get("remind_in");
  if (!remindIn) {
    // Without an expiry the authorization would never count as logged in: a failure, not a log-in.
    sendLogInFailure(sdkError(kSinaWeiboSDKErrorCodeNoExpiry, "Token reply without expiry"));
    return;
  }
  const long long seconds = longLongValue(*remindIn);
  // The expiry comes from "remind_in", in seconds from now: "3600" received at 1000 gives 4600.
  // Zero means no practical end.
  expirationDate_ = kit::Date{seconds == 0 ? kDistantFuture : kit::secondsSince1970() + static_cast<double>(seconds)};
  accessToken_ = *token;
  userID_ = *uid;
  // A reply without a refresh token clears the earlier one, which may belong to another user.
  refreshToken_ = get("refresh_token").value_or(std::string());
  // Told last, so the delegate can send requests from within this callback.
  if (auto* d = delegate_.get()) d->sinaweiboDidLogIn(*this);
}

void SinaWeibo::logInDidFailWithErrorInfo(const std::map<std::string, std::string>& errorInfo) {
  auto code = errorInfo.find("error_code");
  const std::string codeText = code == errorInfo.end() ? std::string() : code->second;
  // This code is reported as a cancel, not an error, whether it came from the app, the page or the
  // token exchange.
  if (codeText == "21330") {
    logInDidCancel();
    return;
  }
  kit::Dictionary info;
  // The whole set of pairs travels under "error" in the user info, so the application can read
  // members beyond code and description.
  for (const auto& [key, value] : errorInfo) info[key] = value;
  auto description = errorInfo.find("error_description");
  sendLogInFailure(sdkError(longValue(codeText), description == errorInfo.end() ? std::string() : description->second,
                            {{"error", kit::Value(std::move(info))}}));
}

void SinaWeibo::authorizeViewDidRecieveAuthorizationCode(SinaWeiboAuthorizeView&, const std::string& code) {
  requestAccessTokenWithAuthorizationCode(code);
}

void SinaWeibo::authorizeViewDidFailWithErrorInfo(SinaWeiboAuthorizeView&,
                                                  const std::map<std::string, std::string>& errorInfo) {
  logInDidFailWithErrorInfo(errorInfo);
}

void SinaWeibo::authorizeViewDidCancel(SinaWeiboAuthorizeView&) { logInDidCancel(); }

void SinaWeibo::requestDidFailWithError(SinaWeiboRequest* request, const SinaWeiboError& error) {
  // Ignores a null request and any request that has since been replaced or abandoned.
  if (!request || request != request_.get()) return;
  // Moving it out frees request_ for a new log-in started inside the callback, while the local
  // keeps the finished request alive until this method returns.
  auto finished = std::move(request_);
  sendLogInFailure(error);
}

void SinaWeibo::requestDidFinishLoadingWithResult(SinaWeiboRequest& request, const kit::Value& result) {
  if (&request != request_.get()) return;
  // Held locally for the same reason as in requestDidFailWithError(): the delegate may begin
  // another exchange before this call ends.
  auto finished = std::move(request_);
  const auto reply = textMembers(result);
  kit::log(kit::LogLevel::Info, "access token result = %s", describeForLog(reply).c_str());
  // An error sent as an ordinary JSON reply also comes this way; lacking a token, it is turned
  // into a failure there.
  logInDidFinishWithAuthInfo(reply);
}

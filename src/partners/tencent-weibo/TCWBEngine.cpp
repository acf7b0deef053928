/*
 * Logs a user in to Tencent Weibo, keeps the resulting tokens in the keychain and makes API calls
 * with them. A log-in tries the installed app first and falls back to a web page; both ways end in
 * endLogIn, which gives up the caller's callbacks once. An API call goes from initRequest through
 * send to start, and waits in waitingForRefresh_ while an expired token is refreshed. All engines
 * share two states: the reload flag and the one engine that waits for the app's reply.
 */
#include "partners/tencent-weibo/TCWBEngine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <utility>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/NavigationController.h"
#include "model/StringHelper.h"
#include "partners/PartnerReplyLimit.h"
#include "partners/tencent-weibo/DeviceAddress.h"
#include "partners/tencent-weibo/TCWBText.h"
#include "partners/tencent-weibo/TCWBTokenText.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/tencent-weibo/WBDataManager.h"

namespace {

// Set by a log-out and by a failed app log-in: the next API call of any engine re-reads the keychain.
bool gReloadFlag = false;

constexpr const char* kUserFolder = "TecentMicroBlogSdk";

// The engine whose log-in waits for the Tencent Weibo app's reply: one at most, as the app answers
// the one request on its board.
kit::Guarded<TCWBEngine>& engineWaitingForApp() {
  // A local static is built on first use, so no other static object can reach it too early.
  static kit::Guarded<TCWBEngine> engine;
  return engine;
}

// Text without a leading number, such as a missing keychain item read as "", gives 0, which
// isAuthorizeExpired takes as "no expiry known".
double parseDouble(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0 : value;
}

// Writes six decimals, so 1700000000.5 becomes "1700000000.500000", which parseDouble reads back.
std::string expireText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", seconds);
  return text;
}

}  // namespace

// Nothing is called once the owner has gone, nor on the empty callbacks that endLogIn leaves
// behind.
void TCWBCallbacks::succeed(const kit::Value& result) const {
  if (owner.alive() && onSuccess) onSuccess(result);
}

// `error` may be null: a log-in refused by the app or given an expired token fails without one.
// Callers here pass the address of a local or of their own argument, so a callback must not keep
// the pointer.
void TCWBCallbacks::fail(const TCWBError* error) const {
  if (owner.alive() && onFailure) onFailure(error);
}

bool TCWBEngine::reloadFlag() { return gReloadFlag; }

TCWBEngine::TCWBEngine(std::string appKey, std::string appSecret, std::string redirectUrl)
    : appKey_(std::move(appKey)), appSecret_(std::move(appSecret)), redirectURI_(std::move(redirectUrl)) {
  readAuthorizeDataFromKeychain();
}

// Waiting is given up first, while guard_ still lives and waitsForApp can recognise this engine.
// The refresh handlers hold a bare `this`, hence the cancel.
TCWBEngine::~TCWBEngine() {
  stopWaitingForApp();
  cancelAllRequest();
  if (refresh_) refresh_->cancel();
}

// --- Keychain ------------------------------------------------------------------------------------

std::string TCWBEngine::serviceName() const { return serviceNameFor(appKey_); }

// The key "801" gives "TC_801_WeiBoServiceName". Engines with the same app key thus share one set
// of items, and a change to this text would lose sight of log-ins already stored.
std::string TCWBEngine::serviceNameFor(const std::string& appKey) { return "TC_" + appKey + "_WeiBoServiceName"; }

// Every item is tried even after one has failed. Only the access token, the open id and the name
// decide the result; the other four are stored as far as possible.
bool TCWBEngine::saveAuthorizeDataToKeychain() {
  const std::string service = serviceName();
  auto put = [&](const char* account, const std::string& value) {
    return kit::Keychain::setSecret(service, account, value).has_value();
  };
  const bool token = put(kAccessTokenItem, accessToken_);
  const bool openId = put(kOpenIdItem, openId_);
  put(kOpenKeyItem, openKey_);
  put(kExpireTimeItem, expireText(expireTime_));
  put(kSSOAuthItem, isSSOAuth_ ? "YES" : "NO");
  put(kRefreshTokenItem, refreshToken_);
  const bool name = put(kNameItem, name_);
  return token && openId && name;
}

// A missing item overwrites its member with an empty value. A re-read after a log-out therefore
// logs out another engine with the same app key as well.
void TCWBEngine::readAuthorizeDataFromKeychain() {
  const std::string service = serviceName();
  auto get = [&](const char* account) { return kit::Keychain::secret(service, account).value_or(""); };
  accessToken_ = get(kAccessTokenItem);
  openId_ = get(kOpenIdItem);
  openKey_ = get(kOpenKeyItem);
  expireTime_ = parseDouble(get(kExpireTimeItem));
  isSSOAuth_ = get(kSSOAuthItem) == "YES";
  refreshToken_ = get(kRefreshTokenItem);
  name_ = get(kNameItem);
  // send() demands this flag, so with nothing stored each call ends with kNotLoggedIn until a
  // log-in sets it.
  isRefreshTokenSuccess_ = !accessToken_.empty();
}

// In memory only the access token and its expiry are cleared here; logOut clears the other fields
// itself.
bool TCWBEngine::deleteAuthorizeDataInKeychain() {
  accessToken_.clear();
  expireTime_ = 0;
  const std::string service = serviceName();
  bool all = true;
  for (const char* account :
       {kAccessTokenItem, kOpenIdItem, kOpenKeyItem, kExpireTimeItem, kRefreshTokenItem, kNameItem}) {
    // The removal stands left of "&&", so it runs for each item even when an earlier one failed.
    all = kit::Keychain::removeSecret(service, account).has_value() && all;
  }
  (void)kit::Keychain::removeSecret(service, kSSOAuthItem);
  return all;
}

// A failed store keeps whatever the keychain held: it never deletes the items or writes them empty.
void TCWBEngine::storeToKeychain() {
  if (saveAuthorizeDataToKeychain()) return;
  kit::log(kit::LogLevel::Warning, "Tencent Weibo: the token could not be stored in the keychain (%s)",
           kit::Keychain::backendName().c_str());
}

std::string TCWBEngine::deviceIPAdress() const { return tcwb::deviceIPAdress(); }

// 0 means that no expiry is known, and such a token never counts as expired.
bool TCWBEngine::isAuthorizeExpired() const { return expireTime_ != 0 && kit::secondsSince1970() > expireTime_; }

// --- Log-in --------------------------------------------------------------------------------------

void TCWBEngine::logInWithDelegate(TCWBCallbacks callbacks) {
  // A log-in of this engine still under way gives way: its caller hears nothing more.
  stopWaitingForApp();
  loginCallbacks_ = std::move(callbacks);
  logInUnderWay_ = true;
  if (WBApi::isWeiboAppSupport()) {
    // Waiting before the app opens: its reply may come back before loginApp returns.
    waitForApp();
    // True ends only this step: the callbacks stay stored until the app's reply arrives in
    // onLoginSuccessed or onLoginFailed.
    if (WBApi::loginApp(appKey_, appSecret_)) {
      kit::logText(kit::LogLevel::Info, "sso auth suc!");
      return;
    }
    stopWaitingForApp();
  }
  presentWebLogin(redirectURI_.empty() ? tencentweibo::settings::redirectUri.string() : redirectURI_);
}

// Clears the log-in state before the caller runs the callbacks, so a callback may start a new
// log-in on this engine without having it wiped afterwards. A second call returns empty callbacks,
// which do nothing.
TCWBCallbacks TCWBEngine::endLogIn() {
  logInUnderWay_ = false;
  return std::exchange(loginCallbacks_, {});
}

// The callbacks are dropped uncalled. A web page still open may report later, but its token is
// then refused because logInUnderWay_ is false.
void TCWBEngine::abandonLogIn() {
  stopWaitingForApp();
  (void)endLogIn();
}

bool TCWBEngine::waitsForApp() const { return engineWaitingForApp().get() == this; }

void TCWBEngine::waitForApp() {
  // Another engine's app log-in has no reply to come: the app answers the newest request.
  if (TCWBEngine* other = engineWaitingForApp().get(); other && other != this) other->cancelAppLogIn();
  engineWaitingForApp() = kit::Guarded<TCWBEngine>(this, guard_.token());
}

// Does nothing unless this very engine is waiting, so it cannot end the wait of another one.
void TCWBEngine::stopWaitingForApp() {
  if (!waitsForApp()) return;
  engineWaitingForApp() = nullptr;
  // A reply that comes later is refused unread.
  WBDataManager::resetLoginState();
}

void TCWBEngine::cancelAppLogIn() {
  stopWaitingForApp();
  // As the page's own cancel ends it.
  const TCWBError cancelled = TCWBError::sdkWithCodeKey(101, "203");
  endLogIn().fail(&cancelled);
}

// True means that the reply was read and passed on; false means that it was dropped and changed no
// token.
bool TCWBEngine::handleAppReply(const std::string& url) {
  TCWBEngine* engine = engineWaitingForApp().get();
  if (!engine) {
    // Nothing waits for it (never asked, cancelled, let go or already answered): whatever the user
    // chose since stands, so the reply is neither read nor stored.
    kit::logText(kit::LogLevel::Info, "Tencent Weibo: an app reply with no log-in waiting for it is dropped unread");
    return false;
  }
  return engine->takeAppReply(url);
}

bool TCWBEngine::takeAppReply(const std::string& url) {
  // The scheme is compared in lower case: the app key "AB12" makes "wbab12".
  std::string replyScheme = "wb" + appKey_;
  for (char& c : replyScheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Another "wb" URL is no reply of the app's: the log-in waits on.
  if (kit::UrlSchemes::schemeOf(url) != replyScheme) return false;
  // A reply that reads ends the log-in through onLoginSuccessed or onLoginFailed.
  if (WBApi::handleOpenURL(url, this)) return true;
  // Unsigned, cut short, garbled, a bare URL over our own request, or a token with another state:
  // any local program may open our scheme, so nothing of it is taken and the log-in waits on for
  // the app's own answer (or its bound, or the user back without one).
  kit::logText(kit::LogLevel::Warning,
               "Tencent Weibo: an app reply that cannot be read or names no state of the log-in is dropped; it "
               "waits on");
  return false;
}

// The same redirect URI goes into the query and to the page, because the page knows the end of the
// log-in by comparing addresses with it.
void TCWBEngine::presentWebLogin(const std::string& redirectURI) {
  const TCWBParams params{{"client_id", appKey_},
                          {"response_type", "token"},
                          {"redirect_uri", redirectURI},
                          {"appfrom", "ios"},
                          {"htmlVersion", std::int64_t{1}}};
  const std::string url = TCWBRequest::serializeURL(
      tencentweibo::settings::openHost.string() + "/cgi-bin/oauth2/authorize/ios", params, "GET");
  kit::ViewController* root = rootViewController_.get();
  if (!root) {
    kit::logText(kit::LogLevel::Warning, "Tencent Weibo: no screen to show the log-in page over");
    const TCWBError error = TCWBError::sdkWithCodeKey(101, "203");
    endLogIn().fail(&error);
    return;
  }
  auto page = std::make_shared<TCWBAuthorizeViewController>(
      url, redirectURI, kit::Guarded<TCWBAuthorizeViewControllerDelegate>(this, guard_.token()));
  root->presentViewController(std::make_shared<kit::NavigationController>(page), true);
}

// A reply with "errorCode" changes nothing. Otherwise the token, expiry, name and refresh token
// are replaced even when the reply lacks them, while openid and openkey keep their old values if
// absent.
void TCWBEngine::saveAccessTokenInfo(const std::string& text) {
  const auto pairs = tcwb::createDicforAccesstoken(text);
  if (pairs.contains("errorCode")) return;
  auto value = [&](const char* key) {
    auto it = pairs.find(key);
    return it == pairs.end() ? std::string() : it->second;
  };
  accessToken_ = value("access_token");
  // The reply gives a duration and the member holds a point in time: 3600 received at 1700000000
  // is kept as 1700003600.
  expireTime_ = kit::secondsSince1970() + static_cast<double>(longLongValue(value("expires_in")));
  name_ = value("name");
  refreshToken_ = value("refresh_token");
  if (pairs.contains("openid")) openId_ = value("openid");
  if (pairs.contains("openkey")) openKey_ = value("openkey");
  isRefreshTokenSuccess_ = !accessToken_.empty();
}

// Takes over a token obtained elsewhere and answers before returning; a log-in under way keeps its
// own callbacks. `expiredTime` is in seconds from now, so "-1" lies in the past: what was just
// stored is deleted again and the caller fails with a null error.
void TCWBEngine::logInWithAccessToken(std::string accessToken, const std::string& expiredTime, std::string openID,
                                      std::string refreshToken, TCWBCallbacks callbacks) {
  accessToken_ = std::move(accessToken);
  expireTime_ = kit::secondsSince1970() + static_cast<double>(longLongValue(expiredTime));
  openId_ = std::move(openID);
  refreshToken_ = std::move(refreshToken);
  isRefreshTokenSuccess_ = !accessToken_.empty();
  storeToKeychain();
  if (isAuthorizeExpired()) {
    deleteAuthorizeDataInKeychain();
    callbacks.fail(nullptr);
  } else {
    callbacks.succeed(kit::Value());
  }
}

bool TCWBEngine::logOut() {
  const auto base = kit::Paths::documents() / kUserFolder;
  // The user's file is named after name_, so it has to go before the name is cleared.
  if (!name_.empty()) (void)kit::files::remove(base / tcwbSafeFileName(name_));
  const bool deleted = deleteAuthorizeDataInKeychain();
  name_.clear();
  openId_.clear();
  // The tokens go from memory as well: this engine must not refresh or call for a user who left.
  accessToken_.clear();
  refreshToken_.clear();
  openKey_.clear();
  // Set only when the items are really gone. After a failed removal, a re-read would bring the
  // departed user's tokens back into memory.
  gReloadFlag = deleted;
  return deleted;
}

void TCWBEngine::authorizeDidSucceedWithAccessToken(TCWBAuthorizeViewController&, const std::string& fragment) {
  if (!logInUnderWay_) {
    kit::logText(kit::LogLevel::Info, "Tencent Weibo: a page's token nobody waits for is dropped");
    return;
  }
  gReloadFlag = false;
  saveAccessTokenInfo(fragment);
  isSSOAuth_ = false;
  storeToKeychain();
  endLogIn().succeed(kit::Value());
}

// If the log-in was abandoned meanwhile, endLogIn returns empty callbacks and nobody hears the
// error.
void TCWBEngine::authorizeDidFailuredWithError(TCWBAuthorizeViewController&, const TCWBError& error) {
  gReloadFlag = false;
  endLogIn().fail(&error);
}

// The app's answers reach only the engine waiting for them (takeAppReply).
void TCWBEngine::onLoginSuccessed(const std::string& name, const WBToken& token) {
  stopWaitingForApp();
  if (!logInUnderWay_) return;
  gReloadFlag = false;
  isSSOAuth_ = true;
  accessToken_ = token.accessToken;
  openId_ = token.openid;
  name_ = name;
  expireTime_ = kit::secondsSince1970() + token.expires;
  isRefreshTokenSuccess_ = !accessToken_.empty();
  storeToKeychain();
  endLogIn().succeed(kit::Value());
}

// The flag makes later calls read the stored log-in again, and it stays set until a later log-in
// or log-out resets it.
void TCWBEngine::onLoginFailed(int code, const std::string&) {
  stopWaitingForApp();
  gReloadFlag = true;
  kit::log(kit::LogLevel::Info, "Tencent Weibo: the app refused the log-in (%d)", code);
  endLogIn().fail(nullptr);
}

// --- API calls -----------------------------------------------------------------------------------

void TCWBEngine::initRequest(const std::string& methodName, const std::string& httpMethod, TCWBParams params,
                             TCWBPostDataType postDataType, TCWBCallbacks callbacks) {
  if (refreshToken_.empty() && expireTime_ != 0 && !isSSOAuth_) {
    const TCWBError error = TCWBError::sdk(kExpiredWithoutRefreshToken);
    callbacks.fail(&error);
    return;
  }
  // The re-read comes before the expiry check, which must judge the stored token and not the one
  // in memory.
  if (gReloadFlag) readAuthorizeDataFromKeychain();
  PendingCall call{methodName, httpMethod, std::move(params), postDataType, std::move(callbacks)};
  // A call made during a refresh queues as well, since the token it would use is about to be
  // replaced.
  if (isAuthorizeExpired() || refresh_) {
    waitingForRefresh_.push_back(std::move(call));
    startRefresh();
    return;
  }
  send(std::move(call));
}

// Many waiting calls share one refresh: while refresh_ is set, a further start does nothing.
void TCWBEngine::startRefresh() {
  if (refresh_) return;
  const TCWBParams params{{"client_id", appKey_}, {"grant_type", "refresh_token"}, {"refresh_token", refreshToken_}};
  const std::string url = TCWBRequest::serializeURL(
      tencentweibo::settings::openHost.string() + "/cgi-bin/oauth2/access_token", params, "GET");
  refresh_ = kit::HttpRequest::create(url);
  refresh_->setTimeout(std::chrono::seconds(tencentweibo::settings::requestTimeoutSeconds.integer()));
  refresh_->setDeadline(std::chrono::seconds(tencentweibo::settings::requestDeadlineSeconds.integer()));
  refresh_->setMaxBodyBytes(kPartnerMaxReplyBytes);
  // A server error page is no token text: it counts as no reply.
  refresh_->onFinished = [this](kit::HttpRequest& http) {
    refreshEnded(http.responseStatusCode() < 400 ? std::optional<std::string>(http.responseData()) : std::nullopt);
  };
  refresh_->onFailed = [this](kit::HttpRequest&) { refreshEnded(std::nullopt); };
  kit::logText(kit::LogLevel::Info, "Tencent Weibo: refreshing the access token");
  refresh_->start(guard_);
}

void TCWBEngine::refreshEnded(const std::optional<std::string>& body) {
  // The refresh is cleared and the queue moved out before any callback runs. A callback may call
  // initRequest, which can then start a new refresh and fill the queue without disturbing this
  // loop.
  refresh_.reset();
  std::vector<PendingCall> calls = std::move(waitingForRefresh_);
  waitingForRefresh_.clear();
  const auto text = body ? tcwb::replyText(*body) : std::nullopt;
  if (!text || text->empty()) {
    // No reply: the stored token stays, so that a later call can try again.
    const TCWBError error = TCWBError::sdk(kRefreshWithoutReply);
    for (const auto& call : calls) call.callbacks.fail(&error);
    return;
  }
  if (text->find("errorCode=") != std::string::npos) {
    const auto pairs = tcwb::createDicforAccesstoken(*text);
    isRefreshTokenSuccess_ = false;
    // The service refused the refresh token, so the stored log-in is removed and the waiting calls
    // get the service's own domain and code.
    deleteAuthorizeDataInKeychain();
    auto value = [&](const char* key) {
      auto it = pairs.find(key);
      return it == pairs.end() ? std::string() : it->second;
    };
    const TCWBError error{value("domain"), static_cast<int>(longLongValue(value("errorCode"))), {}, {}};
    for (const auto& call : calls) call.callbacks.fail(&error);
    return;
  }
  // saveAccessTokenInfo blanks the name when the reply has none. The old one is put back, as it is
  // stored again and logOut needs it to find the user's file.
  const std::string keptName = name_;
  saveAccessTokenInfo(*text);
  if (name_.empty()) name_ = keptName;
  isRefreshTokenSuccess_ = !accessToken_.empty();
  if (isRefreshTokenSuccess_) storeToKeychain();
  for (auto& call : calls) send(std::move(call));
}

// The last check before the network: direct calls and those released by a refresh both pass here,
// so a refresh that brought no token ends in kNotLoggedIn.
void TCWBEngine::send(PendingCall call) {
  if (!isRefreshTokenSuccess_ || accessToken_.empty() || openId_.empty()) {
    const TCWBError error = TCWBError::sdk(kNotLoggedIn);
    call.callbacks.fail(&error);
    return;
  }
  // Looked up for the first call that gets this far and then reused, so a later change of network
  // does not show in it.
  if (ip_iphone_.empty()) ip_iphone_ = deviceIPAdress();
  // try_emplace leaves an "appfrom" given by the caller as it is.
  call.params.try_emplace("appfrom", "ios-sdk-2.0");
  const TCWBRequest::CommonValues common{accessToken_, appKey_, openId_, ip_iphone_, "2.a", "all"};
  auto request = TCWBRequest::requestWithCommonValues(
      tencentweibo::settings::openHost.string() + "/api/" + call.methodName + "?", common, call.postDataType,
      call.httpMethod, std::move(call.params), kit::Guarded<WBRequestDelegate>(this, guard_.token()));
  start(std::move(request), std::move(call.callbacks));
}

// Completed entries are removed here and not when their outcome arrives. The new entry is added
// before connect(), so that its outcome finds the callbacks.
void TCWBEngine::start(std::shared_ptr<TCWBRequest> request, TCWBCallbacks callbacks) {
  std::erase_if(httpRequests_, [](const Entry& entry) { return entry.request->isComplete(); });
  httpRequests_.push_back({request, std::move(callbacks)});
  request->connect();
}

// The pointer leads into the vector and is good only until an entry is added or removed. A
// cancelled request has no entry, so a late outcome of it is ignored.
TCWBEngine::Entry* TCWBEngine::entryFor(const TCWBRequest& request) {
  for (auto& entry : httpRequests_)
    if (entry.request.get() == &request) return &entry;
  return nullptr;
}

void TCWBEngine::requestDidFinishLoadingWithResult(TCWBRequest& request, const kit::Value& result) {
  if (Entry* entry = entryFor(request)) {
    // Copied because the callback may start or cancel requests, which moves or destroys the entry
    // while it is still running.
    const TCWBCallbacks callbacks = entry->callbacks;
    callbacks.succeed(result);
  }
}

void TCWBEngine::requestDidFailWithError(TCWBRequest& request, const TCWBError& error) {
  if (Entry* entry = entryFor(request)) {
    const TCWBCallbacks callbacks = entry->callbacks;
    callbacks.fail(&error);
  }
}

void TCWBEngine::cancelAllRequest() {
  for (auto& entry : httpRequests_)
    if (!entry.request->isComplete()) entry.request->disconnect();
  httpRequests_.clear();
}

// The delegate serves only as an address to compare and is never dereferenced. Its calls waiting
// for a refresh go too, without a callback, while the refresh itself runs on for the others.
void TCWBEngine::cancelSpecifiedDelegateAllRequest(const void* delegate) {
  std::erase_if(httpRequests_, [&](Entry& entry) {
    if (entry.callbacks.delegate != delegate) return false;
    if (!entry.request->isComplete()) entry.request->disconnect();
    return true;
  });
  std::erase_if(waitingForRefresh_, [&](const PendingCall& call) { return call.callbacks.delegate == delegate; });
}

// Completed entries stay in the list until the next start, so its size would count too many. Calls
// waiting for a refresh are not included.
std::size_t TCWBEngine::runningRequestCount() const {
  return static_cast<std::size_t>(std::count_if(httpRequests_.begin(), httpRequests_.end(),
                                                [](const Entry& entry) { return !entry.request->isComplete(); }));
}

/*
 * Holds the Renren session and sends signed API calls with it. The token, session key and secret
 * live in the keychain, the expiry date and user id in the user defaults, and the session fields
 * are reloaded from there at each validity check. Requests are completed with common arguments,
 * signed, and sent with this object as the usual request delegate. Replies come back through
 * requestDidLoad() or requestDidFailWithROError(), which route log-in and user id answers
 * internally and pass the rest to renrenDelegate_. A log-in counts only after its token has been
 * exchanged for session keys.
 */
#include "partners/renren/Renren.h"

#include <cstdio>

#include "kit/Clock.h"
#include "kit/CookieStore.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "partners/renren/ROUtility.h"
#include "partners/renren/RenrenSettings.h"

namespace {

// The secrets of the session live in the keychain under the names older versions used as keys in
// the user defaults (where they are moved from when found).
constexpr const char* kKeychainService = "renren";
constexpr const char* kAccessTokenKey = "rr-access_Token";
constexpr const char* kSessionKeyKey = "rr-session_Key";
constexpr const char* kSecretKey = "rr-secret_Key";
// This list drives both the move out of the user defaults and the deletion at log-out, so a
// further secret must be added here as well.
constexpr const char* kSecretKeys[] = {kAccessTokenKey, kSessionKeyKey, kSecretKey};

// Used to send the call and again in requestDidLoad() to recognise its answer.
constexpr const char* kLoggedInUserMethod = "users.getLoggedInUser";

// A missing or unreadable secret comes back as an empty text, which the session checks treat as
// absent. Not finding one is the normal state when logged out, so it is not logged.
std::string storedSecret(const char* key) {
  auto secret = kit::Keychain::secret(kKeychainService, key);
  // A refused keychain file is logged once by the keychain itself.
  if (!secret && secret.error().code != kit::ErrorCode::NotFound && !kit::Keychain::isRefusal(secret.error()))
    kit::log(kit::LogLevel::Warning, "Renren session: cannot read %s from the keychain: %s", key,
             secret.error().describe().c_str());
  return secret ? *secret : std::string();
}

void storeSecret(const char* key, const std::string& value) {
  // An empty value removes the entry, which delUserSessionInfo() relies on. Removing an entry that
  // does not exist is not logged as an error.
  auto stored = value.empty() ? kit::Keychain::removeSecret(kKeychainService, key)
                              : kit::Keychain::setSecret(kKeychainService, key, value);
  if (!stored && stored.error().code != kit::ErrorCode::NotFound && !kit::Keychain::isRefusal(stored.error()))
    kit::log(kit::LogLevel::Error, "Renren session: cannot store %s in the keychain: %s", key,
             stored.error().describe().c_str());
}

// Sessions stored in the clear by older versions move into the keychain.
void moveSecretsOutOfDefaults() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  bool moved = false;
  for (const char* key : kSecretKeys) {
    if (!defaults.hasValue(key)) continue;
    const std::string value = defaults.stringForKey(key);
    // An empty old value is only removed from the defaults: passing it to storeSecret() would
    // delete a secret already in the keychain.
    if (!value.empty()) storeSecret(key, value);
    defaults.remove(key);
    moved = true;
  }
  if (moved) (void)defaults.synchronize();
}

std::string errorCodeTitle(int code) {
  // The longest text, for a negative ten-digit code, takes 22 characters and the terminator, so 48
  // bytes suffice.
  char title[48];
  std::snprintf(title, sizeof title, "Error code:%d", code);
  return title;
}

}  // namespace

Renren::Renren() {
  appKey_ = renren::settings::apiKey.string();
  appId_ = renren::settings::appId.string();
}

Renren& Renren::sharedRenren() {
  static Renren* shared = [] {
    auto* renren = new Renren();  // lives as long as the process, like the app's other singletons
    // Called for its side effect: it loads the stored session into the fields. The result does not
    // matter here.
    renren->isSessionValid();
    return renren;
  }();
  return *shared;
}

std::unique_ptr<Renren> Renren::newRenRen() {
  auto renren = std::make_unique<Renren>();
  renren->isSessionValid();
  return renren;
}

void Renren::loadStoredSession() {
  // The move must come first, or a session still lying in the defaults would be read as missing
  // from the keychain.
  moveSecretsOutOfDefaults();
  accessToken_ = storedSecret(kAccessTokenKey);
  sessionKey_ = storedSecret(kSessionKeyKey);
  secret_ = storedSecret(kSecretKey);
  expirationDate_ = kit::UserDefaults::standard().dateForKey(kRenrenExpirationDateKey);
}

// The fields are overwritten from storage on each call, so a change made only in memory is lost at
// the next check; code that changes the session must save or delete it too. The date must lie
// strictly in the future: one equal to the current time is expired. The secret is not tested here
// but in canSign().
bool Renren::isSessionValid() {
  loadStoredSession();
  return !accessToken_.empty() && expirationDate_ && !sessionKey_.empty() &&
         expirationDate_->secondsSince1970 > kit::secondsSince1970();
}

bool Renren::canSign() { return isSessionValid() && !secret_.empty(); }

// Empty fields are skipped rather than erased, since erasing belongs to delUserSessionInfo(). The
// secret is written along with the session key, because the two are used as a pair for signing.
void Renren::saveUserSessionInfo() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  if (!accessToken_.empty()) storeSecret(kAccessTokenKey, accessToken_);
  if (expirationDate_) defaults.set(kRenrenExpirationDateKey, *expirationDate_);
  if (!sessionKey_.empty()) {
    storeSecret(kSessionKeyKey, sessionKey_);
    storeSecret(kSecretKey, secret_);
  }
  (void)defaults.synchronize();
}

// Clears storage only; logout() clears the fields in memory itself. The user id goes too, so that
// the next log-in asks for it again.
void Renren::delUserSessionInfo() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  for (const char* key : kSecretKeys) {
    storeSecret(key, {});
    defaults.remove(key);
  }
  defaults.remove(kRenrenExpirationDateKey);
  defaults.remove(kRenrenUserIdKey);
  // Without this the web pages would go on receiving the cookies of the session that was just
  // ended.
  kit::CookieStore::deleteCookiesForUrl(renren::settings::oauthBaseUrl.string() + "/");
  kit::CookieStore::deleteCookiesForUrl(renren::settings::widgetBaseUrl.string() + "/");
  (void)defaults.synchronize();
}

void Renren::getLoggedInUserId() {
  // The id is asked for once and then kept until log-out. The answer arrives in requestDidLoad(),
  // which hands it to didGetLoggedInUser().
  if (kit::UserDefaults::standard().hasValue(kRenrenUserIdKey)) return;
  auto param = std::make_shared<RORequestParam>();
  param->method = kLoggedInUserMethod;
  requestWithParam(param, this);
}

void Renren::sendRequestWithUrl(const std::string& url, std::shared_ptr<RORequestParam> param,
                                const std::string& httpMethod, kit::Guarded<RORequestDelegate> delegate) {
  // Without a delegate of its own the request answers to this object, which forwards the result to
  // renrenDelegate_.
  if (!delegate) delegate = this;
  // The member holds just the latest request; starting another one gives up this reference to the
  // one before.
  request_ = RORequest::getRequestWithParam(std::move(param), httpMethod, delegate, url);
  request_->connect();
}

std::shared_ptr<RORequest> Renren::openUrl(const std::string& url, ROParams params, const std::string& httpMethod,
                                           kit::Guarded<RORequestDelegate> delegate) {
  if (!delegate) delegate = this;
  request_ = RORequest::getRequestWithParams(std::move(params), httpMethod, delegate, url);
  request_->connect();
  return request_;
}

// Both refusals only write to the log: no request is made and the delegate is not called.
void Renren::requestWithParam(std::shared_ptr<RORequestParam> param, kit::Guarded<RORequestDelegate> delegate) {
  if (!param->method || param->method->empty()) {
    kit::logText(kit::LogLevel::Warning, "API Method must be specified");
    return;
  }
  // A session without its secret cannot sign, so it is refused like an invalid one.
  if (!canSign()) {
    kit::logText(kit::LogLevel::Warning, "Session is not valid! Request abort!!");
    return;
  }
  // canSign() has just reloaded the session, so the arguments and the signature use the stored key
  // and secret.
  setGeneralRequestArgs(*param);
  sendRequestWithUrl(renren::settings::apiBaseUrl.string() + "/restserver.do", std::move(param), "POST", delegate);
}

void Renren::setGeneralRequestArgs(RORequestParam& param) {
  param.sessionKey = sessionKey_;
  param.apiKey = appKey_;
  param.callID = ROUtility::generateCallId();
  param.xn_ss = "1";
  param.format = "json";
  param.apiVersion = "3.0";
  // A parameter object may be sent twice. Its former signature must be gone before the dictionary
  // is made, or it would be signed as one more parameter.
  param.sig.reset();
  // Stays last, because the signature covers the arguments set above; one changed afterwards would
  // no longer match it.
  param.sig = ROUtility::generateSig(param.requestParamToDictionary(), secret_);
}

std::optional<std::string> Renren::getSecretKeyByToken(const std::string& accessToken) {
  return ROUtility::getSecretKeyByToken(accessToken);
}

std::optional<std::string> Renren::getSessionKeyByToken(const std::string& accessToken) {
  return ROUtility::getSessionKeyByToken(accessToken);
}

// The reply is recognised by isPasswordFlow() in requestDidLoad() and goes on to didLogIn(). This
// request carries no signature, since there is no session secret yet.
void Renren::passwordFlowAuthorizationWithParam(std::shared_ptr<ROPasswordFlowRequestParam> param,
                                                kit::Guarded<RenrenDelegate> delegate) {
  renrenDelegate_ = delegate;
  param->apiKey = appKey_;
  // While the stored session is valid, no request is sent.
  if (isSessionValid()) return;
  sendRequestWithUrl(renren::settings::oauthBaseUrl.string() + "/oauth/token", std::move(param), "POST", this);
}

void Renren::logout(kit::Guarded<RenrenDelegate> delegate) {
  renrenDelegate_ = delegate;
  accessToken_.clear();
  expirationDate_.reset();
  secret_.clear();
  sessionKey_.clear();
  // Clearing the fields is not enough, since isSessionValid() would load the session back from
  // storage. The delegate is told after both are done, so it already sees the logged-out state.
  delUserSessionInfo();
  tellDelegate(RenrenDelegate::Message::DidLogout, [this](RenrenDelegate& d) { d.renrenDidLogout(*this); });
}

// The counterpart of requestWithParam() for a plain parameter map. It returns null when the method
// is missing or the session cannot sign, and the request otherwise.
std::shared_ptr<RORequest> Renren::requestWithParams(ROParams params, kit::Guarded<RenrenDelegate> delegate) {
  if (!params.contains("method")) {
    kit::logText(kit::LogLevel::Warning, "API Method must be specified");
    return nullptr;
  }
  if (!canSign()) {
    kit::logText(kit::LogLevel::Warning, "Session is not valid! Request abort!!");
    return nullptr;
  }
  // The common arguments overwrite entries of the same name that the caller supplied.
  params["session_key"] = sessionKey_;
  params["call_id"] = ROUtility::generateCallId();
  params["api_key"] = appKey_;
  params["v"] = std::string("3.0");
  params["format"] = std::string("json");
  params["xn_ss"] = std::string("1");
  params.erase("sig");
  // The right side of the assignment is evaluated first, so "sig" is not in the map while the
  // others are being signed.
  params["sig"] = ROUtility::generateSig(params, secret_);
  // Replaced only once the call is accepted, so a refused one leaves the earlier delegate in
  // place.
  renrenDelegate_ = delegate;
  return openUrl(renren::settings::apiBaseUrl.string() + "/restserver.do", std::move(params), "POST", this);
}

template <class Param>
bool Renren::typedCallAccepted(const Param& param, const char* method) {
  // The typed parameter carries its own method name. One with another name, or with none, is
  // refused before the delegate is replaced.
  if (param.method != method) {
    kit::logText(kit::LogLevel::Warning, "API Method Error!");
    return false;
  }
  return true;
}

// The typed calls share a pattern: check the method name, remember the caller's delegate, and send
// with this object as request delegate. As renrenDelegate_ is a single slot, answers go to the
// delegate that was set last.
void Renren::createAlbum(std::shared_ptr<ROCreateAlbumRequestParam> param, kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "photos.createAlbum")) return;
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

void Renren::getAlbums(std::shared_ptr<ROAlbumsInfoRequestParam> param, kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "photos.getAlbums")) return;
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

void Renren::getUsersInfo(std::shared_ptr<ROUserInfoRequestParam> param, kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "users.getInfo")) return;
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

// The photo itself stays out of the signature, because generateSig() takes text values only.
void Renren::publishPhoto(std::shared_ptr<ROPublishPhotoRequestParam> param, kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "photos.upload")) return;
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

void Renren::getFriends(std::shared_ptr<ROGetFriendsRequestParam> param, kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "friends.get")) return;
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

void Renren::getFriendsInfo(std::shared_ptr<ROGetFriendsInfoRequestParam> param,
                            kit::Guarded<RenrenDelegate> delegate) {
  if (!typedCallAccepted(*param, "friends.getFriends")) return;
  // requestWithParam() makes this test too; making it here first keeps the earlier delegate when
  // the call is refused.
  if (!canSign()) {
    kit::logText(kit::LogLevel::Warning, "Session not valid!! Request abort!");
    return;
  }
  renrenDelegate_ = delegate;
  requestWithParam(std::move(param), this);
}

// Names the request messages this object handles; one added to the class as a handler needs an
// entry here.
bool Renren::answers(Message message) const {
  return message == Message::DidLoad || message == Message::DidFailWithError || message == Message::DidFailWithROError;
}

void Renren::requestDidFailWithError(RORequest&, const ROError&) {
  kit::logText(kit::LogLevel::Warning, "Failed to expire the session");
}

void Renren::requestDidFailWithROError(RORequest& request, const ROError& error) {
  // The parameter object can be null, so it is tested before it is asked for its kind; such a
  // request counts as an ordinary call.
  const bool passwordLogin = request.requestParamObject() && request.requestParamObject()->isPasswordFlow();
  const bool heard = passwordLogin
                         ? tellDelegate(RenrenDelegate::Message::LoginFailWithError,
                                        [&](RenrenDelegate& d) { d.renrenLoginFailWithError(*this, error); })
                         : tellDelegate(RenrenDelegate::Message::RequestFailWithError,
                                        [&](RenrenDelegate& d) { d.renrenRequestFailWithError(*this, error); });
  // An error that no delegate took is shown to the user, so a failure does not pass unseen.
  if (!heard) kit::AlertView::make(errorCodeTitle(error.code()), error.localizedDescription(), nullptr, "ok")->show();
}

// Three ways out: a password log-in continues in didLogIn(), the internal user id call is absorbed
// here, and other answers go to the delegate as the whole response object.
void Renren::requestDidLoad(RORequest& request, const kit::Value& result) {
  const auto& param = request.requestParamObject();
  if (param && param->isPasswordFlow()) {
    const auto& response = request.responseObject();
    // The log-in reads the root of the response rather than result, and passes an empty value on
    // when there is no response.
    const kit::Value* root = response ? response->value() : nullptr;
    didLogIn(root ? *root : kit::Value());
    return;
  }
  if (param && param->method == kLoggedInUserMethod) {
    didGetLoggedInUser(result);
    return;
  }
  tellDelegate(RenrenDelegate::Message::RequestDidReturnResponse,
               [&](RenrenDelegate& d) { d.renrenRequestDidReturnResponse(*this, request.responseObject()); });
}

// Takes the token and lifetime from the reply, then exchanges the token. The expiry is worked out
// before the exchange starts, so the time that takes does not lengthen it. The life guard keeps
// the callback from running on a destroyed object.
void Renren::didLogIn(const kit::Value& result) {
  const kit::Value* tokenValue = result.find("access_token");
  const kit::Value* expiresIn = result.find("expires_in");
  const std::string token = tokenValue ? roTextValue(*tokenValue).value_or("") : "";
  const auto expiry = ROUtility::getDateFromString(expiresIn ? std::optional<kit::Value>(*expiresIn) : std::nullopt);
  // With no token there is nothing to exchange; completeLogIn() then reports the failure along the
  // same path as a refused exchange.
  if (token.empty()) return completeLogIn(token, expiry, std::nullopt);
  // The exchange runs on the network thread; the log-in ends when it answers.
  ROUtility::exchangeTokenForSession(token, lifeGuard(),
                                     [this, token, expiry](auto keys) { completeLogIn(token, expiry, keys); });
}

// Takes the session whole or not at all, and returns whether it was kept. A failed exchange
// arrives as missing keys and leaves both texts empty, which the test below catches.
bool Renren::storeSession(const std::string& token, std::optional<kit::Date> expiry,
                          const std::optional<ROUtility::ROSessionKeys>& keys) {
  accessToken_ = token;
  expirationDate_ = expiry;
  secret_ = keys ? keys->secret : std::string();
  sessionKey_ = keys ? keys->sessionKey : std::string();
  // A session without its key or secret can sign nothing: keep none of it.
  if (accessToken_.empty() || secret_.empty() || sessionKey_.empty()) {
    accessToken_.clear();
    expirationDate_.reset();
    secret_.clear();
    sessionKey_.clear();
    kit::logText(kit::LogLevel::Warning, "Renren log-in: no session key for the access token");
    return false;
  }
  // Saving is what makes the log-in last, because the next validity check reads the session from
  // storage.
  saveUserSessionInfo();
  return true;
}

void Renren::completeLogIn(const std::string& token, std::optional<kit::Date> expiry,
                           const std::optional<ROUtility::ROSessionKeys>& keys) {
  // The delegate hears exactly one of two messages, if it answers them: failure when no complete
  // session came back, or success after it has been stored.
  if (!storeSession(token, expiry, keys)) {
    const ROError error = ROError::errorWithCode(kRenrenParserErrorCode, "Renren did not grant a session");
    tellDelegate(RenrenDelegate::Message::LoginFailWithError,
                 [&](RenrenDelegate& d) { d.renrenLoginFailWithError(*this, error); });
    return;
  }
  // Must follow the storing, since this call is signed with the session read back from storage. It
  // does not wait for the answer, so the delegate may hear of the log-in before the user id is
  // known.
  getLoggedInUserId();
  tellDelegate(RenrenDelegate::Message::DidLogin, [this](RenrenDelegate& d) { d.renrenDidLogin(*this); });
}

void Renren::didGetLoggedInUser(const kit::Value& result) {
  const kit::Value* uid = result.find("uid");
  const auto text = uid ? roTextValue(*uid) : std::nullopt;
  // A reply without a usable "uid" stores nothing, so a later getLoggedInUserId() asks again.
  if (!text) return;
  kit::UserDefaults::standard().set(kRenrenUserIdKey, *text);
  (void)kit::UserDefaults::standard().synchronize();
  // Posted after the id is stored, so observers can read it from the user defaults at once.
  kit::NotificationCenter::defaultCenter().post(kNotificationDidGetLoggedInUserId);
}

// Returns false when the delegate is gone or does not answer this message.
// requestDidFailWithROError() uses that to decide whether to show an alert; the other callers
// ignore it.
bool Renren::tellDelegate(RenrenDelegate::Message message, const std::function<void(RenrenDelegate&)>& send) {
  RenrenDelegate* delegate = renrenDelegate_.get();
  if (!delegate || !delegate->answers(message)) return false;
  send(*delegate);
  return true;
}

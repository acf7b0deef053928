/*
 * Turns one QQ Zone log-in into one call back to its caller. logIn parks the caller's callbacks in
 * pending_ and starts a TencentOAuth object with itself as delegate; the delegate methods later
 * take the callbacks out again and answer through them. Whichever ending comes first empties
 * pending_, so a later one finds nothing to call. The expired callback is not kept, as no ending
 * here reports a refused token.
 */
#include "share/send/QZoneAccountBinding.h"

#include <utility>

#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"

QZoneAccountBinding::QZoneAccountBinding() = default;
QZoneAccountBinding::~QZoneAccountBinding() = default;

namespace {
constexpr const char* kQZoneFailed = "QQ空间登录失败";
}  // namespace

void QZoneAccountBinding::logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded,
                                PartnerLogInFailed failed, std::function<void()>) {
  // A new object drops the previous one's log-in, whose caller then hears nothing.
  pending_ = {std::move(succeeded), std::move(failed)};
  oauth_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(), this);
  // A false return ends the log-in at once: failed runs before logIn returns, which is why
  // pending_ has to be filled by now.
  if (!oauth_->authorize({"add_share"}, false)) fail({.reason = kQZoneFailed});
}

void QZoneAccountBinding::abandonLogIn() {
  pending_ = {};
  if (oauth_) oauth_->abandonLogIn();
}

bool QZoneAccountBinding::waitsOutsideTheApp() const { return oauth_ && oauth_->waitsOutsideTheApp(); }

bool QZoneAccountBinding::logOut() {
  // oauth_ is null until a first log-in through this binding, yet a session may already be stored,
  // so the store is cleared either way.
  if (oauth_) oauth_->logout(nullptr);
  TencentOAuthStore::clear();
  return true;
}

void QZoneAccountBinding::fail(const PartnerLogInFailure& failure) {
  // Emptied before the call, since the callback may start a new log-in whose own callbacks a later
  // clearing would wipe out.
  if (auto failed = std::exchange(pending_, {}).failed) failed(failure);
}

void QZoneAccountBinding::tencentDidLogin() {
  if (!oauth_) return;
  // Values the client does not give become empty strings; refreshToken and userId are left empty.
  const PartnerSession session{.accessToken = oauth_->accessToken().value_or(""),
                               .openId = oauth_->openId().value_or(""),
                               .localAppId = oauth_->localAppId().value_or(""),
                               .expirationDate = oauth_->expirationDate().value_or(kit::Date{}).secondsSince1970};
  if (auto succeeded = std::exchange(pending_, {}).succeeded) succeeded(session);
}

PartnerLogInFailure QZoneAccountBinding::notLoggedIn(bool cancelled) {
  if (cancelled) return {.cancelled = true};
  return {.reason = kQZoneFailed};
}

PartnerLogInFailure QZoneAccountBinding::noNetwork() { return {.reason = std::string(kQZoneFailed) + ": 网络不可用"}; }

void QZoneAccountBinding::tencentDidNotLogin(bool cancelled) { fail(notLoggedIn(cancelled)); }

void QZoneAccountBinding::tencentDidNotNetWork() { fail(noNetwork()); }

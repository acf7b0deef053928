#include "share/send/QZoneAccountBinding.h"

#include <utility>

#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"

QZoneAccountBinding::QZoneAccountBinding() = default;
QZoneAccountBinding::~QZoneAccountBinding() = default;

void QZoneAccountBinding::logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded,
                                std::function<void()> failed, std::function<void()>) {
  // A new object drops the previous one's log-in, whose caller then hears nothing.
  pending_ = {std::move(succeeded), std::move(failed)};
  oauth_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(), this);
  if (!oauth_->authorize({"add_share"}, false)) fail();
}

bool QZoneAccountBinding::logOut() {
  if (oauth_) oauth_->logout(nullptr);
  TencentOAuthStore::clear();
  return true;
}

void QZoneAccountBinding::fail() {
  if (auto failed = std::exchange(pending_, {}).failed) failed();
}

void QZoneAccountBinding::tencentDidLogin() {
  if (!oauth_) return;
  const PartnerSession session{.accessToken = oauth_->accessToken().value_or(""),
                               .openId = oauth_->openId().value_or(""),
                               .localAppId = oauth_->localAppId().value_or(""),
                               .expirationDate = oauth_->expirationDate().value_or(kit::Date{}).secondsSince1970};
  if (auto succeeded = std::exchange(pending_, {}).succeeded) succeeded(session);
}

void QZoneAccountBinding::tencentDidNotLogin(bool) { fail(); }

void QZoneAccountBinding::tencentDidNotNetWork() { fail(); }

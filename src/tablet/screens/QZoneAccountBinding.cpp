#include "tablet/screens/QZoneAccountBinding.h"

#include <utility>

#include "kit/Log.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"

namespace {
const std::vector<std::string> kPermissions{"add_share"};
}  // namespace

QZoneAccountBinding::QZoneAccountBinding() = default;
QZoneAccountBinding::~QZoneAccountBinding() = default;

void QZoneAccountBinding::logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded,
                                std::function<void()> failed, std::function<void()>) {
  // A log-in still waiting for its answer is dropped with its facade: only the newest caller hears.
  pending_ = {std::move(succeeded), std::move(failed)};
  facade_ = std::make_unique<TencentOAuth>(qqconnect::settings::appId.string(), this);
  (void)TencentOAuthStore::restore(*facade_);
  // The facade shows the log-in in a window of its own (or hands it to the QQ Zone app).
  if (!facade_->authorize(kPermissions, false)) fail();
}

bool QZoneAccountBinding::logOut() {
  if (facade_) facade_->logout(nullptr);
  TencentOAuthStore::clear();
  return true;
}

void QZoneAccountBinding::fail() {
  if (auto failed = std::exchange(pending_, {}).failed) failed();
}

void QZoneAccountBinding::tencentDidLogin() {
  if (!facade_) return;
  if (!TencentOAuthStore::save(*facade_)) kit::logText(kit::LogLevel::Warning, "the QQ Zone log-in could not be stored");
  const TencentOAuth& f = *facade_;
  const PartnerSession session{.accessToken = f.accessToken().value_or(""),
                               .openId = f.openId().value_or(""),
                               .localAppId = f.localAppId().value_or(""),
                               .expirationDate = f.expirationDate().value_or(kit::Date{}).secondsSince1970};
  if (auto succeeded = std::exchange(pending_, {}).succeeded) succeeded(session);
}

void QZoneAccountBinding::tencentDidNotLogin(bool) { fail(); }

void QZoneAccountBinding::tencentDidNotNetWork() { fail(); }

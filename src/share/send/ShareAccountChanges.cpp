#include "share/send/ShareAccountChanges.h"

#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "share/ShareInfoDao.h"

namespace share::accounts {

namespace {

void removeDefaults(std::initializer_list<const char*> keys) {
  auto& defaults = kit::UserDefaults::standard();
  for (const char* key : keys) defaults.remove(key);
  (void)defaults.synchronize();
}

}  // namespace

ShareInfo cleared(const std::string& provider) { return {provider, "", "", "", "", false, false}; }

ShareInfo boundSina(const PartnerSession& session) {
  // The tokens went to the client's own store (keychain); the expiry, no secret, goes where the
  // start-up check reads it.
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{session.expirationDate});
  (void)defaults.synchronize();
  return {"sina", session.accessToken, "", "oauth", session.userId, true, true};
}

ShareInfo boundTencent(const PartnerSession& session) {
  auto& defaults = kit::UserDefaults::standard();
  if (session.expirationDate != 0) defaults.set("qq-expireTime", session.expirationDate);
  (void)defaults.synchronize();
  // The tokens themselves stay in the Tencent Weibo engine's keychain.
  return {"qq", "qq", "qq", "oauth", session.openId, true, true};
}

ShareInfo boundQZone(const PartnerSession& session) {
  // Kept where TencentOAuthStore restores it for the senders: the token in the keychain, each other
  // part that came back in the defaults.
  auto& defaults = kit::UserDefaults::standard();
  if (!session.accessToken.empty())
    (void)kit::Keychain::setSecret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey,
                                   session.accessToken);
  if (session.expirationDate != 0)
    defaults.set(TencentOAuthStore::kExpirationDateKey, kit::Date{session.expirationDate});
  if (!session.openId.empty()) defaults.set(TencentOAuthStore::kOpenIdKey, session.openId);
  if (!session.localAppId.empty()) defaults.set(TencentOAuthStore::kLocalAppIdKey, session.localAppId);
  (void)defaults.synchronize();
  return {"qzone", session.accessToken, session.openId, "oauth", session.openId, true, true};
}

ShareInfo sinaExpired(const std::string& userId) {
  removeDefaults({"sina-weibo-oauth-expireTime"});
  return {"sina", "", "", "oauth", userId, false, false};
}

bool unbindVanu(const StoreRecord& store) {
  if (!store(cleared("vanu"))) return false;
  // The log-in goes whole: the id, the password as typed and its digest (the name stays to be
  // offered again).
  VanuUtils::forgetLogIn();
  (void)kit::Keychain::removeSecret(VanuUtils::kPasswordService, VanuUtils::kPasswordAccount);
  (void)kit::Keychain::removeSecret(VanuUtils::kPasswordService, VanuUtils::kPasswordDigestAccount);
  return true;
}

bool unbindSina(const StoreRecord& store) {
  if (!store(cleared("sina"))) return false;
  PartnerAccounts::endLogIn(PartnerAccount::Sina);  // its late answer binds nothing
  if (auto binding = PartnerAccounts::binding(PartnerAccount::Sina)) binding->logOut();
  SinaWeiboAuthStore::clear();
  removeDefaults({"sina-weibo-oauth-expireTime"});
  return true;
}

bool unbindTencent(const StoreRecord& store) {
  const ShareInfo before = ShareInfoDao().autoLoadShareInfo("qq");
  if (!store(cleared("qq"))) return false;
  PartnerAccounts::endLogIn(PartnerAccount::TencentWeibo);
  auto binding = PartnerAccounts::binding(PartnerAccount::TencentWeibo);
  if (binding && !binding->logOut()) {
    (void)store(before);
    return false;
  }
  removeDefaults({"qq-expireTime"});
  return true;
}

bool unbindQZone(const StoreRecord& store) {
  if (!store(cleared("qzone"))) return false;
  PartnerAccounts::endLogIn(PartnerAccount::QZone);
  if (auto binding = PartnerAccounts::binding(PartnerAccount::QZone)) binding->logOut();
  TencentOAuthStore::clear();  // token, expiry, open id and local app id
  return true;
}

}  // namespace share::accounts

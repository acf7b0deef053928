#include "share/send/ShareExpiry.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "net/VanuUtils.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "share/ShareInfoDao.h"

namespace share::expiry {

namespace {

// The reset row: not bound, not shared to, no tokens (insert takes them out of the keychain too).
// True when stored. The share's own failure note is what the user sees of an expiry; a reset the
// store refused (the keychain or the database not writable) leaves the account whole, its client's
// session too, and the next share meets the refused token again and tries anew.
bool resetRow(const char* provider, const char* authType = "") {
  ShareInfo info;
  info.provider = provider;
  info.authType = authType;
  const bool stored = ShareInfoDao().insert(info);
  if (!stored) kit::log(kit::LogLevel::Warning, "the expired %s account could not be reset", provider);
  // Whatever the store kept, a screen showing the account reads it again.
  kit::NotificationCenter::defaultCenter().post(kAccountExpiredNotification, std::string(provider));
  return stored;
}

void removeDefaults(std::initializer_list<const char*> keys) {
  auto& defaults = kit::UserDefaults::standard();
  for (const char* key : keys) defaults.remove(key);
  (void)defaults.synchronize();
}

}  // namespace

bool isSinaExpiry(long long code) { return (code >= 21314 && code <= 21317) || code == 21327 || code == 21332; }

bool isTencentExpiry(long long ret, long long errcode) {
  return ret == 3 && ((errcode >= 32 && errcode <= 38) || (errcode >= 10037 && errcode <= 10039));
}

bool isQZoneExpiry(long long ret) { return (ret >= 9016 && ret <= 9019) || ret == -23; }

// The row first: only once it says unbound do the clients forget their sessions.
void unbindSina(SinaWeibo* client) {
  if (!resetRow("sina", "oauth")) return;
  removeDefaults({"sina-weibo-oauth-expireTime"});
  SinaWeiboAuthStore::clear();
  if (client) client->removeAuthData();
}

void unbindTencent(TCWBEngine& engine) {
  if (!resetRow("qq")) return;
  removeDefaults({"qq-expireTime"});
  engine.deleteAuthorizeDataInKeychain();
}

void unbindQZone() {
  if (!resetRow("qzone")) return;
  TencentOAuthStore::clear();  // token, expiry, open id and local app id
}

void endVanuLogin() {
  if (!resetRow("vanu")) return;
  VanuUtils::clearUserLoginData();
}

}  // namespace share::expiry

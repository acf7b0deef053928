#pragma once
// What the tests that bind partner accounts through their pages (share settings, the tablet's
// settings panel) set up and read alike: the QQ Connect stand-in with the in-app log-in, and the
// Sina Weibo and Tencent Weibo clients' log-ins, QQ Zone bound without its page, and the Tencent
// Weibo client's keychain items.

#include <memory>
#include <optional>
#include <string>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UrlSchemes.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "share/ShareInfoDao.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

namespace testsupport {

// Starts the QQ Connect stand-in in `standin` with the client's settings, Open API and log-in page
// at it, and no QQ Zone app: the log-in takes the client's web page. The app's info declares the
// URL scheme of the app id the client is set to (the setting, so the two cannot part).
inline void startQQConnect(std::optional<QQConnectStandin>& standin) {
  standin.emplace();
  standin->pointSettingsHere();
  OpenApi::reset();
  ConfigManager::reset();
  standin->pointOpenApiHere();
  standin->pointLogInPageHere();
  for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) (void)kit::UrlSchemes::unregisterHandler(scheme);
  const std::string scheme = "tencent" + qqconnect::settings::appId.string();
  TcApiTool::setAppInfo(
      {{"CFBundleDisplayName", "菜谱"},
       {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{scheme}}}}}});
}

// Undoes startQQConnect, if it ran: the stand-in stopped, the client's Open API, configuration,
// statistics and app info forgotten, so the next test starts them afresh.
inline void stopQQConnect(std::optional<QQConnectStandin>& standin) {
  if (!standin) return;
  standin.reset();
  TcApiTool::setAppInfo({});
  MTA::reset();
  ConfigManager::reset();
  OpenApi::reset();
}

// QQ Zone bound as a finished log-in leaves it: a session of the stand-in's for an hour stored where
// the senders restore it, and the account's record bound and on.
inline bool bindQZone(QQConnectStandin& standin) {
  constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  TencentOAuth oauth(qqconnect::settings::appId.string(), nullptr);
  oauth.setAccessToken(standin.service().issueToken(kOpenId));
  oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
  oauth.setOpenId(std::string(kOpenId));
  return TencentOAuthStore::save(oauth) && ShareInfoDao().insert({"qzone", "token", "", "oauth", kOpenId, true, true});
}

// The Tencent Weibo client's keychain item `account` (TCWBEngine::kAccessTokenItem and the like)
// under the app key it is set to, or "<none>".
inline std::string tencentKeychain(const char* account) {
  TCWBEngine engine(tencentweibo::settings::appKey.string(), tencentweibo::settings::appSecret.string(),
                    tencentweibo::settings::redirectUri.string());
  return kit::Keychain::secret(engine.serviceName(), account).value_or("<none>");
}

// A Sina Weibo client with the app's key, logged in to the stand-in as its test user for a day.
inline std::unique_ptr<SinaWeibo> sinaClientLoggedIn(SinaStandin& sina) {
  auto client = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                            sina::settings::redirectUri.string());
  client->setAccessToken(sina.service().issueToken(standins::sina::kTestUid));
  client->setUserID(std::to_string(standins::sina::kTestUid));
  client->setExpirationDate(kit::Date{kit::secondsSince1970() + 86400});
  return client;
}

// Logs the Tencent Weibo client in with a grant of the stand-in's, stored where its engine finds
// it (the keychain), as a finished log-in leaves it. The grant, or nothing when the log-in failed.
inline std::optional<standins::tencent::Grant> logInToTencent(TencentStandin& tencent) {
  const auto grant = tencent.service().issueGrant();
  struct Caller {
    const kit::LifeGuard& lifeGuard() const { return guard; }
    kit::LifeGuard guard;
  } caller;
  TCWBEngine engine(tencentweibo::settings::appKey.string(), tencentweibo::settings::appSecret.string(),
                    tencentweibo::settings::redirectUri.string());
  bool loggedIn = false;
  engine.logInWithAccessToken(grant.accessToken, "3600", grant.openId, grant.refreshToken,
                              TCWBCallbacks::of(
                                  &caller, [&](const kit::Value&) { loggedIn = true; }, [](const TCWBError*) {}));
  if (!loggedIn) return std::nullopt;
  return grant;
}

}  // namespace testsupport

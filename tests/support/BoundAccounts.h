#pragma once
// Sina Weibo and Tencent Weibo bound as the app binds them: their rows in share_info, their tokens
// in the keychain, their clients' own log-ins (Sina Weibo's token in the keychain with its user id
// and expiry time in the user defaults, the Tencent Weibo engine's items in the keychain), and the
// expiry times a week ahead in the user defaults (with whatever else the caller set there first,
// saved in the same write).

#include <gtest/gtest.h>

#include <string>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "share/ShareInfoDao.h"

namespace testsupport {

inline void bindSinaAndTencentForAWeek() {
  const double weekAhead = kit::secondsSince1970() + 7 * 86400;
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{weekAhead});
  defaults.set("qq-expireTime", weekAhead);
  defaults.set(SinaWeiboAuthStore::kDefaultsKey,
               kit::Dictionary{{SinaWeiboAuthStore::kUserIDKey, "1"},
                               {SinaWeiboAuthStore::kExpirationDateKey, kit::Date{weekAhead}}});
  ASSERT_TRUE(defaults.synchronize());
  ASSERT_TRUE(kit::Keychain::setSecret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey,
                                       "sina-token"));
  const std::string engine = TCWBEngine::serviceNameFor(tencentweibo::settings::appKey.string());
  for (const auto& [item, value] : {std::pair{TCWBEngine::kAccessTokenItem, std::string("qq-token")},
                                    std::pair{TCWBEngine::kOpenIdItem, std::string("qq-open-id")},
                                    std::pair{TCWBEngine::kRefreshTokenItem, std::string("qq-refresh")},
                                    std::pair{TCWBEngine::kExpireTimeItem, std::to_string(weekAhead)}})
    ASSERT_TRUE(kit::Keychain::setSecret(engine, item, value));
  ShareInfoDao store(ShareInfoDao::openUserDb());
  ASSERT_TRUE(store.insert({"sina", "sina-token", "", "oauth", "1", true, true}));
  ASSERT_TRUE(store.insert({"qq", "qq", "qq", "oauth", "2", true, true}));
}

}  // namespace testsupport

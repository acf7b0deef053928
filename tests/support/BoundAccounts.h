#pragma once
// Sina Weibo and Tencent Weibo bound as the app binds them: their rows in share_info, their tokens
// in the keychain, and their expiry times a week ahead in the user defaults (with whatever else the
// caller set there first, saved in the same write).

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"
#include "share/ShareInfoDao.h"

namespace testsupport {

inline void bindSinaAndTencentForAWeek() {
  const double weekAhead = kit::secondsSince1970() + 7 * 86400;
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("sina-weibo-oauth-expireTime", kit::Date{weekAhead});
  defaults.set("qq-expireTime", weekAhead);
  ASSERT_TRUE(defaults.synchronize());
  ShareInfoDao store(ShareInfoDao::openUserDb());
  ASSERT_TRUE(store.insert({"sina", "sina-token", "", "oauth", "1", true, true}));
  ASSERT_TRUE(store.insert({"qq", "qq", "qq", "oauth", "2", true, true}));
}

}  // namespace testsupport

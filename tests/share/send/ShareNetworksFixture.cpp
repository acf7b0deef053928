#include "ShareNetworksFixture.h"

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "model/StringHelper.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "recipe/Community.h"
#include "share/ShareInfoDao.h"
#include "share/send/ShareClients.h"
#include "support/PartnerAccountSetUp.h"

namespace sharetest {

std::string repeat(const std::string& piece, std::size_t times) {
  // With times at 0 the result is empty; "ab" three times gives "ababab".
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

void ShareNetworksTest::SetUp() {
  UiTest::SetUp();
  // The user database must be in place first: every log-in below inserts its account row into it.
  ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
  recipe_.emplace();
  sina_.emplace();
  tencent_.emplace();
  qq_.emplace();
  qq_->pointOpenApiHere();
  OpenApi::reset();
  ConfigManager::reset();
  MTA::reset();
  logInToSina();
  logInToTencent();
  logInToVanu();
  logInToQZone();
  // Cleared last, so an alert raised during the log-ins is not counted as the test's own.
  kit::AlertView::clearShownLog();
}

void ShareNetworksTest::TearDown() {
  // The hook captures this fixture, so it is withdrawn before the client it hands out is freed.
  ShareClients::shared().sinaweibo = nullptr;
  sinaClient_.reset();
  MTA::reset();
  ConfigManager::reset();
  OpenApi::reset();
  qq_.reset();
  tencent_.reset();
  sina_.reset();
  recipe_.reset();
  ShareInfoDao::setUserDb(nullptr);
  UiTest::TearDown();
}

void ShareNetworksTest::logInToSina() {
  sinaClient_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                            sina::settings::redirectUri.string());
  sinaClient_->setAccessToken(sina_->service().issueToken(standins::sina::kTestUid));
  sinaClient_->setUserID(std::to_string(standins::sina::kTestUid));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  sinaClient_->setExpirationDate(kit::Date{std::chrono::duration<double>(now).count() + 86400});
  // A failed ASSERT returns from this helper only: SetUp goes on to the next log-in, and
  // GoogleTest then skips the test body but still runs TearDown.
  ASSERT_TRUE(SinaWeiboAuthStore::save(*sinaClient_));
  ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
  kit::UserDefaults::standard().set("sina-weibo-oauth-expireTime", kit::Value(std::string("later")));
  ShareInfoDao().insert({"sina", "token", "", "oauth", "uid", true, true});
}

void ShareNetworksTest::logInToTencent() {
  const auto grant = testsupport::logInToTencent(*tencent_);
  // Checked before the account row below reads grant->openId.
  ASSERT_TRUE(grant);
  ASSERT_TRUE(tencentTokenStored());
  kit::UserDefaults::standard().set("qq-expireTime", kit::Value(std::int64_t{3600}));
  ShareInfoDao().insert({"qq", "token", "secret", "oauth", grant->openId, true, true});
}

void ShareNetworksTest::logInToVanu() {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("vanu_uid", kit::Value(std::string(standins::recipe::kSampleVanuId)));
  defaults.set("vanu_password", kit::Value(md5(standins::recipe::kSamplePassword)));
  // The community's account, as its log-in binds it: every screen reads the community from it.
  ShareInfoDao().insert({"vanu", standins::recipe::kSampleVanuId, standins::recipe::kSampleVanuId, "xauth",
                         standins::recipe::kSampleVanuId, true, true});
}

void ShareNetworksTest::logOutOfVanu() {
  auto& defaults = kit::UserDefaults::standard();
  defaults.remove("vanu_uid");
  defaults.remove("vanu_password");
  // Unbinding is an insert too: a "vanu" row with blank fields and both flags false, not a
  // deletion.
  ASSERT_TRUE(ShareInfoDao().insert({"vanu", "", "", "", "", false, false}));
}

void ShareNetworksTest::logInToQZone() {
  // One id serves the token, the saved session and the account row, so the three agree.
  constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  TencentOAuth oauth(qqconnect::settings::appId.string(), nullptr);
  oauth.setAccessToken(qq_->service().issueToken(kOpenId));
  oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
  oauth.setOpenId(std::string(kOpenId));
  ASSERT_TRUE(TencentOAuthStore::save(oauth));
  ShareInfoDao().insert({"qzone", "token", "", "oauth", kOpenId, true, true});
}

bool ShareNetworksTest::qzoneSessionStored() {
  // Restores into a throwaway object, built with the same app id as the session logInToQZone
  // saved.
  TencentOAuth oauth(qqconnect::settings::appId.string(), nullptr);
  return TencentOAuthStore::restore(oauth);
}

bool ShareNetworksTest::tencentTokenStored() {
  // The engine is built only to learn the service name under which the token is kept.
  return kit::Keychain::secret(makeEngine()->serviceName(), TCWBEngine::kAccessTokenItem).has_value();
}

std::unique_ptr<TCWBEngine> ShareNetworksTest::makeEngine() {
  namespace tc = tencentweibo::settings;
  return std::make_unique<TCWBEngine>(tc::appKey.string(), tc::appSecret.string(), tc::redirectUri.string());
}

std::size_t ShareNetworksTest::posts(standins::RequestLog& log, const std::string& suffix) {
  // Only the end of the path counts, so "t/add" does not match "t/add_pic", and tencentPosts can
  // sum its three routes without counting a post twice.
  return log.withPathEnding(suffix).size();
}

std::vector<std::string> ShareNetworksTest::alertMessages() {
  std::vector<std::string> out;
  for (const auto& shown : kit::AlertView::shownLog()) out.push_back(shown.title + "|" + shown.message);
  return out;
}

}  // namespace sharetest

#include "BurstWalkFixture.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "kit/Keychain.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/ui/Internal.h"
#include "support/BoundAccounts.h"
#include "support/PartnerAccountSetUp.h"
#include "walk/BurstWalk.h"

namespace apptest {

void BurstWalkFixture::SetUp() {
  if (kit::ui::platformIsOffscreen())
    GTEST_SKIP() << "the walk's web pages are native widgets only in a real X display";
  AppTest::SetUp();
  qq_.emplace();
  qq_->pointOpenApiHere();
  qq_->pointLogInPageHere();
  sina_.emplace();
  tencent_.emplace();
  standins::recipe::UpdateOffer offer;
  offer.version = "9.9";
  offer.detail = "新版本：更多菜谱";
  standin().service().setUpdateOffer(offer);
}

void BurstWalkFixture::TearDown() {
  // GoogleTest runs TearDown even after a skip in SetUp, so the same test here keeps a skipped run
  // from tearing down what was never set up.
  if (kit::ui::platformIsOffscreen()) return;
  AppTest::TearDown();
  // Tests set tall or tablet options on the shared application; the defaults go back so that the
  // next test does not inherit them.
  application().setOptions({});
  qq_.reset();
  sina_.reset();
  tencent_.reset();
}

void BurstWalkFixture::startFresh(const std::function<void()>& seed) {
  // Read before the old run is taken down and put back before the launch, so a tablet test stays a
  // tablet through all its runs.
  const kit::ApplicationOptions options = application().options();
  endDelegate();
  dismissOverlays();
  restartHome();
  if (seed) seed();
  application().setOptions(options);
  // The network on, whatever the last run turned off.
  kit::Settings::setOverride("network.kind", "wifi");
  kit::Reachability::shared().refresh();
  launch(false);
}

std::vector<std::string> BurstWalkFixture::requestsSince(const std::vector<std::size_t>& counts) {
  std::vector<std::string> out;
  const std::vector<standins::RequestLog*> logs = {&standin().requests(), &sina_->requests(), &tencent_->requests(),
                                                   &qq_->requests()};
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const auto all = logs[i]->all();
    // With a count of 3 and 5 requests logged, entries 3 and 4 are read. `logs` must keep the
    // order of requestCounts, as the two are matched by index alone.
    for (std::size_t r = counts[i]; r < all.size(); ++r)
      if (!walk::burst::noise(all[r].path)) out.push_back(all[r].service + " " + all[r].method + " " + all[r].path);
  }
  // Runs are compared list against list, so the order of arrival must not count.
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t BurstWalkFixture::inFlightAtServices() {
  return standin().requests().inFlight() + sina_->requests().inFlight() + tencent_->requests().inFlight() +
         qq_->requests().inFlight();
}

std::vector<std::size_t> BurstWalkFixture::requestCounts() {
  return {standin().requests().count(), sina_->requests().count(), tencent_->requests().count(),
          qq_->requests().count()};
}

void BurstWalkFixture::bindWithLiveTokens() {
  testsupport::bindSinaAndTencentForAWeek();
  ASSERT_TRUE(kit::Keychain::setSecret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey,
                                       sina_->service().issueToken(1)));
  const standins::tencent::Grant grant = tencent_->service().issueGrant();
  const std::string engine = TCWBEngine::serviceNameFor(tencentweibo::settings::appKey.string());
  for (const auto& [item, value] :
       {std::pair{TCWBEngine::kAccessTokenItem, grant.accessToken}, std::pair{TCWBEngine::kOpenIdItem, grant.openId},
        std::pair{TCWBEngine::kRefreshTokenItem, grant.refreshToken}})
    ASSERT_TRUE(kit::Keychain::setSecret(engine, item, value));
}

void BurstWalkFixture::bindQZoneWithLiveSession() {
  constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  TencentOAuth oauth(qqconnect::settings::appId.string(), nullptr);
  if (qzoneToken_.empty()) qzoneToken_ = qq_->service().issueToken(kOpenId);
  oauth.setAccessToken(qzoneToken_);
  // 7 * 86400 is 604800 seconds, a week from now.
  oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + 7 * 86400});
  oauth.setOpenId(std::string(kOpenId));
  ASSERT_TRUE(TencentOAuthStore::save(oauth));
  // The home is emptied before each run: the store is opened on its file as the app opens it.
  ShareInfoDao store(ShareInfoDao::openUserDb());
  ASSERT_TRUE(store.insert({"qzone", "token", "", "oauth", kOpenId, true, true}));
}

standins::Misbehaviours& BurstWalkFixture::misbehaviourAt(walk::burst::Service service) {
  return service == walk::burst::Service::Sina ? sina_->misbehaviour() : standin().misbehaviour();
}

standins::RequestLog& BurstWalkFixture::requestsAt(walk::burst::Service service) {
  return service == walk::burst::Service::Sina ? sina_->requests() : standin().requests();
}

void BurstWalkFixture::restartHome() {
  for (const auto& entry : std::filesystem::directory_iterator(home().path())) std::filesystem::remove_all(entry);
  home().restart();
}

}  // namespace apptest

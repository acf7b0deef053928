#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "net/NetSettings.h"
#include "support/LogCapture.h"
#include "support/NetworkInterfaces.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kRecommend = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";

class NetworkUtilsTest : public testsupport::KitTest {
 protected:
  // After the home: the home's fresh start clears the host settings the stand-in sets.
  void SetUp() override {
    testsupport::KitTest::SetUp();
    standin_.emplace();
  }
  void TearDown() override {
    standin_.reset();
    testsupport::KitTest::TearDown();
  }

  // Forces one kind of network for the whole unit. All three monitors are refreshed, so none still
  // answers for the previous kind.
  void useNetwork(const char* kind) {
    kit::Settings::setOverride("network.kind", kind);
    const NetworkUnit& unit = NetworkUnit::sharedInstance();
    // The unit's notifiers may run (they start a second after its first use): each looks now.
    for (const auto& monitor : {unit.internetReach(), unit.wifiReach(), unit.hostReach()}) monitor->refresh();
  }

  // Optional so that it can start in SetUp, after the home, and not when the fixture is
  // constructed.
  std::optional<testsupport::RecipeStandin> standin_;
};

TEST_F(NetworkUtilsTest, urlFollowsTheConnectivity) {
  const std::string wifiUrl = "http://" + standin_->wifiHost() + "/rireze/mtmpfile/" + kRecommend;
  const std::string wwanUrl = "http://" + standin_->wwanHost() + "/rireze/mtmpfile/" + kRecommend;
  // If both hosts were the same, the cases below could not tell which one was chosen.
  ASSERT_NE(wifiUrl, wwanUrl);
  struct Case {
    const char* kind;
    int status;
    std::optional<std::string> url;
  };
  // Offline there is no host to choose, so the expected URL is absent, not empty.
  const Case cases[] = {{"none", NetworkUnit::kNone, std::nullopt},
                        {"wwan", NetworkUnit::kMobileData, wwanUrl},
                        {"wifi", NetworkUnit::kWiFi, wifiUrl}};
  for (const Case& c : cases) {
    useNetwork(c.kind);
    const NetworkUnit& unit = NetworkUnit::sharedInstance();
    EXPECT_EQ(unit.networkStatus(), c.status) << c.kind;
    EXPECT_EQ(unit.isNetworkDisable(), c.status == NetworkUnit::kNone) << c.kind;
    EXPECT_EQ(unit.isWifiEnable(), c.status == NetworkUnit::kWiFi) << c.kind;
    EXPECT_EQ(NetworkUtils::creatRequestUrl(kRecommend), c.url) << c.kind;
    // The fixed forms answer whatever the connectivity.
    EXPECT_EQ(NetworkUtils::creatRequestWIFI(kRecommend), wifiUrl) << c.kind;
    EXPECT_EQ(NetworkUtils::creatRequestWWAN(kRecommend), wwanUrl) << c.kind;
  }
}

TEST_F(NetworkUtilsTest, builtUrlFetchesAListThatParses) {
  useNetwork("wifi");
  // The URL is dereferenced unchecked, which holds only because the Wi-Fi kind was set just
  // before; offline it would be empty.
  auto reply = kit::HttpRequest::create(*NetworkUtils::creatRequestUrl(kRecommend))->startSynchronous();
  ASSERT_TRUE(reply) << reply.error().describe();
  ASSERT_EQ(reply->status, 200);
  std::vector<CookItem> items;
  int total = 0;
  ASSERT_EQ(RecipeListReply::parseResourceXml(reply->body, items, total), RecipeListReply::kSuccess);
  EXPECT_EQ(items.size(), 10u);
  EXPECT_EQ(total, 10);
  EXPECT_FALSE(items[0].cbName.empty());
  // The name of the service that took the request shows that it went to the Wi-Fi host.
  EXPECT_EQ(standin_->requests().withPathEnding("get_recommend_cookbook.php").at(0).service, "recipe-wifi");
}

class NetworkUnitTest : public testsupport::KitTest {
 protected:
  void TearDown() override {
    // The unit lives on for the rest of the process: give it back its own host, on a fixed kind.
    kit::Settings::setOverride("network.kind", "wifi");
    NetworkUnit::sharedInstance().setHostReach(kit::Reachability::withHostName(net::settings::probeHost.string()));
    testsupport::KitTest::TearDown();
  }
};

TEST_F(NetworkUnitTest, eachAnswerComesFromItsOwnMonitor) {
  NetworkUnit& unit = NetworkUnit::sharedInstance();
  unit.startNotifier();
  const auto host = kit::Reachability::withHostName("localhost");
  // Looking up localhost keeps the test independent of any outside network.
  unit.setHostReach(host);
  EXPECT_NE(unit.internetReach(), unit.wifiReach());
  EXPECT_EQ(unit.hostReach(), host);

  struct Case {
    const char* what;
    std::vector<testsupport::NetworkInterface> interfaces;
    int status;
    bool wifi;
    bool hostNeedsConnection;
    const char* logLine;
  };
  const Case cases[] = {
      {"wired", {{"eth0", "up"}}, NetworkUnit::kWiFi, true, false, "Cellular data network is active."},
      {"mobile data", {{"wwan0", "up"}}, NetworkUnit::kMobileData, false, false, "Cellular data network is active."},
      {"mobile data not connected",
       {{"wwan0", "down"}},
       NetworkUnit::kNone,
       false,
       true,
       "Cellular data network is available."},
  };
  // An interface that is down still counts as available: mobile data then gives no network, but
  // the host says that a connection is required.
  for (const Case& c : cases) {
    testsupport::useNetworkInterfaces(home().path(), c.interfaces);
    unit.internetReach()->refresh();
    unit.wifiReach()->refresh();
    // The host's answer comes from a look-up on a worker.
    ASSERT_TRUE(testsupport::spinUntil([&] {
      // Refreshes on every pass, since the monitor may still hold the previous case's answer.
      // Status and connection flag must both match before the checks go on.
      host->refresh();
      return host->currentStatus() == c.status && host->connectionRequired() == c.hostNeedsConnection;
    })) << c.what;
    EXPECT_EQ(unit.networkStatus(), c.status) << c.what;
    EXPECT_EQ(unit.isNetworkDisable(), c.status == NetworkUnit::kNone) << c.what;
    EXPECT_EQ(unit.isWifiEnable(), c.wifi) << c.what;
    testsupport::LogCapture log;
    // The log level is global, so it is saved here and put back right after the one call that
    // needs debug output.
    const kit::LogLevel level = kit::logLevel();
    kit::setLogLevel(kit::LogLevel::Debug);  // the explanatory lines are at debug level
    // isHostReach is true in the case where the host still needs a connection, and false in the
    // two connected ones.
    EXPECT_EQ(unit.isHostReach(), c.hostNeedsConnection) << c.what;
    kit::setLogLevel(level);
    EXPECT_TRUE(log.contains(c.logLine)) << c.what << ": " << log.text();
  }
}

}  // namespace

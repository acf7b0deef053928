// The older network-type monitor, on made-up interfaces and a host that resolves at once.

#include "net/NetworkReachability.h"

#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "support/NetworkInterfaces.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

class NetworkReachabilityTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    kit::Settings::setOverride("network.second_probe_host", "localhost");
    kit::Settings::setOverride("network.poll_ms", "100");
  }

  // Waits for the running check to hear its host.
  [[nodiscard]] static bool checkEnds() {
    return testsupport::spinUntil([] { return !NetworkReachability::currentNetwork().isChecking(); });
  }
};

TEST_F(NetworkReachabilityTest, saysMobileDataUntilAnsweredThenFollowsItsHost) {
  testsupport::useNetworkInterfaces(home().path(), {{"eth0", "up"}});
  NetworkReachability& network = NetworkReachability::currentNetwork();
  // The monitor is the process's: only the first run of this test (--gtest_repeat) asks it first.
  if (network.hostReach() == nullptr) {
    ASSERT_TRUE(NetworkReachability::needsChecking());
    // Nothing heard yet: the cautious guess, while the check runs.
    EXPECT_EQ(network.networkType(), kit::ReachableViaWWAN);
    EXPECT_TRUE(network.isChecking());
    ASSERT_TRUE(checkEnds());
  }
  ASSERT_TRUE(
      testsupport::spinUntil([&] { return testsupport::seen(network.networkType()) == kit::ReachableViaWiFi; }));
  EXPECT_FALSE(NetworkReachability::needsChecking());

  // Another monitor's news is not our host's.
  const auto other = kit::Reachability::forLocalWiFi();
  kit::NotificationCenter::defaultCenter().post(kit::kReachabilityChangedNotification, other.get());
  EXPECT_EQ(network.networkType(), kit::ReachableViaWiFi);

  // Offline is said as such, and the next ask checks again.
  testsupport::useNetworkInterfaces(home().path(), {{"eth0", "down"}});
  ASSERT_TRUE(testsupport::spinUntil([&] { return NetworkReachability::needsChecking(); }));
  EXPECT_EQ(network.lastStatus(), kit::NotReachable);
  EXPECT_EQ(network.networkType(), kit::NotReachable);
  EXPECT_TRUE(network.isChecking());
  testsupport::useNetworkInterfaces(home().path(), {{"wwan0", "up"}});
  // A check begun before the link came up may still hear "none" and begin the next one.
  ASSERT_TRUE(
      testsupport::spinUntil([&] { return testsupport::seen(network.networkType()) == kit::ReachableViaWWAN; }));
  EXPECT_FALSE(NetworkReachability::needsChecking());
}

}  // namespace

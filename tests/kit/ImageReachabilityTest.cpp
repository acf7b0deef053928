/*
 * Tests picture decoding and encoding, and the monitors that report how the network can be
 * reached. The picture tests start from one hand-written GIF, enlarge it and feed the encoded
 * results back through the decoder, whole or cut short. The reachability tests set the network by
 * overriding a setting or by describing interfaces, then compare a monitor's status with what it
 * announces through the default notification center. The shared monitor and that center outlive a
 * test, so observers hang on a local guard and a started notifier is stopped again.
 */
#include <gtest/gtest.h>

#include "kit/Image.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "support/NetworkInterfaces.h"
#include "support/Spin.h"
#include "support/TempHome.h"

namespace {

class ImageTest : public testsupport::KitTest {};

// A 2 x 1 GIF (red, blue), written by hand: Qt reads GIF but does not write it.
const unsigned char kTinyGif[] = {'G',  'I', 'F',  '8',  '9', 'a',  2, 0, 1, 0,
                                  0x80, 0,   0,                                  // header, 2-entry global palette
                                  0xFF, 0,   0,    0,    0,   0xFF,              // palette: red, blue
                                  0x2C, 0,   0,    0,    0,   2,    0, 1, 0, 0,  // image descriptor 2 x 1
                                  2,    2,   0x44, 0x0A, 0,                      // LZW min size 2; codes: clear,0,1,end
                                  0x3B};

TEST_F(ImageTest, DecodesPngJpegAndGifAndEncodesBack) {
  // The length has to be passed: the bytes hold zeros, and a view built from the pointer alone
  // would end at the first of them, after 7 bytes.
  auto gif = kit::Image::decode(std::string_view(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif));
  ASSERT_TRUE(gif) << gif.error().describe();
  EXPECT_EQ(gif->width(), 2);
  EXPECT_EQ(gif->height(), 1);

  const kit::Image big = gif->scaled(40, 30);
  auto png = big.encodePng();
  auto jpeg = big.encodeJpeg(90);
  ASSERT_TRUE(png && jpeg);
  // A PNG starts with the byte 0x89 and then these letters, hence the offset of 1. A JPEG starts
  // with 0xFF, which needs the cast because a plain char may be signed and would compare as -1.
  EXPECT_EQ(png->substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
  for (const std::string* bytes : {&*png, &*jpeg}) {
    auto back = kit::Image::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 40);
    EXPECT_EQ(back->height(), 30);
  }
  // From (30, 20) only 40 - 30 = 10 columns and 30 - 20 = 10 rows are left of the 50 x 50 asked
  // for.
  const kit::Image corner = big.cropped(30, 20, 50, 50);  // clipped to the picture
  EXPECT_EQ(corner.width(), 10);
  EXPECT_EQ(corner.height(), 10);
}

TEST_F(ImageTest, BadPictureDataIsAnErrorNotACrash) {
  std::string truncatedPng =
      *kit::Image(*kit::Image::decode(std::string_view(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif)))
           .scaled(16, 16)
           .encodePng();
  truncatedPng.resize(truncatedPng.size() / 2);
  // The last input is a GIF header that breaks off after the width; the explicit length 8 keeps
  // its final zero byte, which a string made from the literal alone would lose.
  for (const std::string& bad :
       {std::string(), std::string("<html>not a picture</html>"), truncatedPng, std::string("GIF89a\x02\x00", 8)}) {
    auto image = kit::Image::decode(bad);
    EXPECT_FALSE(image);
    if (!image) {
      EXPECT_EQ(image.error().code, kit::ErrorCode::Parse);
    }
  }
  // A default-made image is null: encoding it fails, while scaling it gives another null image.
  EXPECT_FALSE(kit::Image().encodePng());
  EXPECT_TRUE(kit::Image().scaled(10, 10).isNull());
  EXPECT_FALSE(kit::Image::named("no-such-picture.png"));
}

class ReachabilityTest : public testsupport::KitTest {};

TEST_F(ReachabilityTest, TheSettingDecidesAndChangesAreAnnounced) {
  kit::Reachability& reach = kit::Reachability::shared();
  EXPECT_EQ(reach.currentStatus(), kit::ReachableViaWiFi);
  // currentStatus() follows the override at once, with no refresh() between; further down it is
  // refresh() that leads to the announcement.
  kit::Settings::setOverride("network.kind", "wwan");
  EXPECT_EQ(reach.currentStatus(), kit::ReachableViaWWAN);
  kit::Settings::setOverride("network.kind", "none");
  EXPECT_EQ(reach.currentStatus(), kit::NotReachable);

  kit::LifeGuard guard;
  std::vector<int> announced;
  kit::NotificationCenter::defaultCenter().addObserver(guard, kit::kReachabilityChangedNotification,
                                                       [&](const kit::Notification& n) {
                                                         // The posted object is itself a pointer, so objectAs
                                                         // gives a pointer to a pointer; -1 records a
                                                         // notification that carries no monitor.
                                                         auto* sender = n.objectAs<kit::Reachability*>();
                                                         announced.push_back(sender ? (*sender)->currentStatus() : -1);
                                                       });
  reach.refresh();  // none -> none: nothing to say
  kit::Settings::setOverride("network.kind", "wifi");
  reach.refresh();
  reach.refresh();
  // The whole list is compared: of the three refreshes only the one that finds none turned into
  // wifi may announce, so a repeat fails the test.
  EXPECT_EQ(announced, std::vector<int>{kit::ReachableViaWiFi});
}

class ReachabilityInterfacesTest : public testsupport::KitTest {
 protected:
  // Replaces the whole set instead of adding to it: in the table below the mobile data case
  // follows one with eth0 up and still expects no WiFi.
  void useInterfaces(const std::vector<testsupport::NetworkInterface>& interfaces) {
    testsupport::useNetworkInterfaces(home().path(), interfaces);
  }
  // The shared monitor outlives the test: it must not go on watching this test's folder.
  void TearDown() override {
    // googletest runs TearDown after a failed ASSERT too, so the monitor is stopped even when a
    // test returns before its own stopNotifier().
    kit::Reachability::shared().stopNotifier();
    testsupport::KitTest::TearDown();
  }
};

TEST_F(ReachabilityInterfacesTest, TheInterfacesDecideEachMonitorsAnswer) {
  struct Case {
    const char* what;
    std::vector<testsupport::NetworkInterface> interfaces;
    kit::NetworkStatus internet;
    bool connectionRequired;
    kit::NetworkStatus localWiFi;
  };
  // A wired link counts as WiFi for both monitors, while mobile data satisfies only the internet
  // one. A connection is required when mobile data is present but down and no other link is up:
  // ppp0 down beside eth0 up needs none.
  const Case cases[] = {
      {"loopback only", {{"lo", "unknown"}}, kit::NotReachable, false, kit::NotReachable},
      {"wireless up", {{"lo", "unknown"}, {"wlan0", "up", true}}, kit::ReachableViaWiFi, false, kit::ReachableViaWiFi},
      {"wired up", {{"eth0", "up"}}, kit::ReachableViaWiFi, false, kit::ReachableViaWiFi},
      {"mobile data up", {{"wwan0", "up"}}, kit::ReachableViaWWAN, false, kit::NotReachable},
      {"mobile data down", {{"wwan0", "down"}, {"eth0", "down"}}, kit::NotReachable, true, kit::NotReachable},
      {"wired up beside idle mobile data",
       {{"ppp0", "down"}, {"eth0", "up"}},
       kit::ReachableViaWiFi,
       false,
       kit::ReachableViaWiFi},
  };
  const auto localWiFi = kit::Reachability::forLocalWiFi();
  kit::Reachability& internet = kit::Reachability::shared();
  for (const Case& c : cases) {
    useInterfaces(c.interfaces);
    internet.refresh();  // in case a notifier runs and keeps the last look
    EXPECT_EQ(internet.currentStatus(), c.internet) << c.what;
    EXPECT_EQ(internet.connectionRequired(), c.connectionRequired) << c.what;
    EXPECT_EQ(localWiFi->currentStatus(), c.localWiFi) << c.what;
    EXPECT_FALSE(localWiFi->connectionRequired()) << c.what;
  }
}

TEST_F(ReachabilityInterfacesTest, HostMonitorLooksTheNameUpOffTheMainThreadAndAnnouncesItsFirstAnswer) {
  struct Case {
    const char* host;
    std::vector<testsupport::NetworkInterface> interfaces;
    kit::NetworkStatus status;
    bool connectionRequired;
  };
  // The last two cases tell apart two reasons for NotReachable: a name that does not resolve
  // requires no connection, localhost with only idle mobile data does. Names under .invalid are
  // reserved so that they never resolve.
  const Case cases[] = {
      {"localhost", {{"eth0", "up"}}, kit::ReachableViaWiFi, false},
      {"localhost", {{"wwan0", "up"}}, kit::ReachableViaWWAN, false},
      {"no-such-host.invalid", {{"eth0", "up"}}, kit::NotReachable, false},
      {"localhost", {{"wwan0", "down"}}, kit::NotReachable, true},
  };
  for (const Case& c : cases) {
    useInterfaces(c.interfaces);
    const auto monitor = kit::Reachability::withHostName(c.host);
    // A new guard for each case drops the previous case's observer, so nothing from an earlier
    // pass calls back into this one.
    kit::LifeGuard guard;
    int announced = 0;
    kit::NotificationCenter::defaultCenter().addObserver(guard, kit::kReachabilityChangedNotification,
                                                         [&](const kit::Notification& n) {
                                                           auto* sender = n.objectAs<kit::Reachability*>();
                                                           if (sender && *sender == monitor.get()) ++announced;
                                                         });
    monitor->startNotifier();
    // The look-up runs on a worker: until it answers, the monitor says nothing is reachable.
    EXPECT_FALSE(monitor->hasAnswered()) << c.host;
    EXPECT_EQ(monitor->currentStatus(), kit::NotReachable) << c.host;
    ASSERT_TRUE(testsupport::spinUntil([&] { return monitor->hasAnswered(); })) << c.host;
    EXPECT_EQ(monitor->currentStatus(), c.status) << c.host;
    EXPECT_EQ(monitor->connectionRequired(), c.connectionRequired) << c.host;
    // One announcement is due even where the answer is NotReachable, the same status the monitor
    // gave while it was waiting.
    EXPECT_EQ(announced, 1) << c.host;
    monitor->stopNotifier();
  }
}

TEST_F(ReachabilityInterfacesTest, AStillNotifierRunsNoTimerYetHearsLinksChange) {
  useInterfaces({{"eth0", "up"}});
  kit::Reachability& internet = kit::Reachability::shared();
  // Takes eth0 up as the last known state before anyone listens, so the list below starts with the
  // change to down.
  internet.refresh();
  kit::LifeGuard guard;
  std::vector<int> announced;
  kit::NotificationCenter::defaultCenter().addObserver(guard, kit::kReachabilityChangedNotification,
                                                       [&](const kit::Notification& n) {
                                                         auto* sender = n.objectAs<kit::Reachability*>();
                                                         if (sender && *sender == &internet)
                                                           announced.push_back(internet.currentStatus());
                                                       });
  internet.startNotifier();
  EXPECT_TRUE(kit::runningTimers().empty()) << "nothing looks at the network while it stays as it is";

  useInterfaces({{"eth0", "down"}});
  ASSERT_TRUE(testsupport::spinUntil([&] { return announced == std::vector<int>{kit::NotReachable}; }));
  useInterfaces({{"eth0", "down"}, {"wlan0", "up", true}});  // a link that comes
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(announced.size()) == 2; }));
  EXPECT_EQ(announced.back(), kit::ReachableViaWiFi);
  EXPECT_TRUE(kit::runningTimers().empty());
  internet.stopNotifier();
}

TEST_F(ReachabilityInterfacesTest, HostMonitorWithAFixedKindAnswersAtOnceWithoutALookUp) {
  kit::Settings::setOverride("network.kind", "wwan");
  // This name cannot resolve, so a look-up would end in NotReachable; WWAN shows that the setting
  // is used instead.
  const auto monitor = kit::Reachability::withHostName("no-such-host.invalid");
  EXPECT_EQ(monitor->currentStatus(), kit::ReachableViaWWAN);
  monitor->startNotifier();
  // Checked without spinning first: the answer has to be there when startNotifier() returns.
  EXPECT_TRUE(monitor->hasAnswered());
  EXPECT_EQ(monitor->currentStatus(), kit::ReachableViaWWAN);
  EXPECT_FALSE(monitor->connectionRequired());
  monitor->stopNotifier();
}

}  // namespace

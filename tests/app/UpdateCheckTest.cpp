// The update check against the stand-in: the offer alert, "不再提醒" remembered across launches,
// "马上升级" opening only web addresses (or the store page), and replies that offer nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "app/AppInfo.h"
#include "app/AppUpdateManager.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/HttpRequest.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Simulate.h"
#include "ui/GuideViewController.h"
#include "ui/LinkOpening.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"

namespace apptest {
namespace {

using kit::AlertView;

class UpdateCheckTest : public AppTest {
 protected:
  // A returning user, whose guide was paged through on an earlier start: the check runs at launch.
  void SetUp() override {
    AppTest::SetUp();
    kit::UserDefaults::standard().set("showGuideView", kit::Value(false));
    (void)kit::UserDefaults::standard().synchronize();
  }
  void offer(const std::string& version, const std::string& appUrl = "http://127.0.0.1/lumora/download") {
    standins::recipe::UpdateOffer o;
    o.version = version;
    o.appUrl = appUrl;
    o.detail = "新版本：更多菜谱";
    standin().service().setUpdateOffer(o);
  }
  std::vector<AlertView::Record> offerAlerts() const {
    std::vector<AlertView::Record> out;
    for (const auto& r : AlertView::shownLog())
      if (r.title.starts_with("新版本(")) out.push_back(r);
    return out;
  }
  std::size_t openedCount() { return application().openedUrls().size(); }
  // The offer's "马上升级", tapped as a user does once the offer is on screen.
  void tapUpdateNow() {
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return offerAlerts().size() == 1 && !AlertView::visibleAlerts().empty(); }));
    kit::Button* button = uitest::findButton(*AlertView::visibleAlerts().front(), "马上升级");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(testsupport::pastDoubleClick());  // an alert with a choice takes no press at once
    ASSERT_TRUE(kit::simulate::tap(*button));
  }
  std::vector<AlertView::Record> linkNotOpenedAlerts() const {
    std::vector<AlertView::Record> out;
    for (const auto& r : AlertView::shownLog())
      if (r.title == ui::kLinkNotOpenedTitle) out.push_back(r);
    return out;
  }
};

TEST_F(UpdateCheckTest, TheOfferAlertAndNotRemindIsRemembered) {
  offer("2.1");
  AlertView::queueAnswer(2);  // "不再提醒"
  launch();
  auto shown = offerAlerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "新版本(2.1)下载");
  EXPECT_EQ(shown[0].message, "新版本：更多菜谱");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"取消", "马上升级", "不再提醒"}));
  const auto checks = standin().requests().withPathEnding("Other/update_check.php");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].service, "recipe-wwan");
  EXPECT_EQ(checks[0].param("cid"), "cook_iphone");
  EXPECT_EQ(checks[0].param("vid"), app::bundleVersion());
  ASSERT_TRUE(testsupport::spinUntil([] { return AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("version_not_remind"), "2.1");

  // The same version again: nothing. Another one: offered, and "取消" keeps the remembered one.
  AlertView::clearShownLog();
  relaunch();
  EXPECT_TRUE(offerAlerts().empty());
  offer("2.2");
  AlertView::queueAnswer(0);
  relaunch();
  ASSERT_EQ(offerAlerts().size(), 1u);
  EXPECT_EQ(offerAlerts()[0].title, "新版本(2.2)下载");
  ASSERT_TRUE(testsupport::spinUntil([] { return AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("version_not_remind"), "2.1");
}

// A first start shows the guide alone; the offer comes once the guide has been paged through.
TEST_F(UpdateCheckTest, OnAFirstStartTheGuideComesBeforeTheOffer) {
  kit::UserDefaults::standard().remove("showGuideView");
  (void)kit::UserDefaults::standard().synchronize();
  offer("2.1");
  AlertView::queueAnswer(0);  // 取消
  launch();
  auto* guide = rootAs<GuideViewController>(*delegate);
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(offerAlerts().empty()) << "nothing covers the guide";
  EXPECT_TRUE(standin().requests().withPathEnding("Other/update_check.php").empty());

  guide->scrollView().setContentOffset({320, 0});
  ASSERT_TRUE(kit::simulate::tap(*guide->endButton()));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(offerAlerts().size()) == 1; }));
  EXPECT_EQ(offerAlerts()[0].title, "新版本(2.1)下载");
  EXPECT_EQ(rootAs<GuideViewController>(*delegate), nullptr);
}

TEST_F(UpdateCheckTest, UpdateNowOpensOnlyAWebAddressOrTheStorePage) {
  kit::Settings::setOverride("app.store_page", "itms-apps://store.example/lumora");
  struct Case {
    std::string appUrl;
    bool offered;
    bool toldNotOpened = false;  // nothing on a desktop opens the store app's scheme
  };
  const Case cases[] = {
      {"http://127.0.0.1/lumora/download", true},
      {"HTTPS://downloads.example/lumora.tar", true},
      {"itms-apps://store.example/lumora", true, true},  // the configured store page
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"lumora-evil://run", false},
      {"http:///no-host", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appUrl);
    AlertView::clearShownLog();
    offer("3.0", c.appUrl);
    if (c.offered) AlertView::queueAnswer(1);  // "马上升级"
    if (c.toldNotOpened) AlertView::queueAnswer(0);
    const std::size_t before = openedCount();
    launch();
    ASSERT_EQ(offerAlerts().size(), c.offered ? 1u : 0u);
    if (c.offered) {
      ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(openedCount()) == before + 1; }));
      EXPECT_EQ(application().openedUrls().back(), c.appUrl);
    }
    EXPECT_TRUE(testsupport::spinUntil([] { return AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(openedCount(), before + (c.offered ? 1u : 0u));
    EXPECT_EQ(linkNotOpenedAlerts().size(), c.toldNotOpened ? 1u : 0u);
  }
}

// A link nothing on this computer opens (the store app's scheme) is not dropped in silence.
TEST_F(UpdateCheckTest, UpdateNowSaysSoWhenNothingOpensTheLink) {
  kit::Settings::setOverride("app.store_page", "itms-apps://store.example/lumora");
  offer("3.0", "itms-apps://store.example/lumora");
  launch();
  tapUpdateNow();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(linkNotOpenedAlerts().size()) == 1; }));
  EXPECT_NE(linkNotOpenedAlerts()[0].message.find("itms-apps://store.example/lumora"), std::string::npos);
}

// The stand-in's own offer names its download page, on the port it serves, and the page is there.
// In a window the link goes to the desktop's opener; one that finds no browser (a stand-in failing
// as the real one does, exit status 3) is told in the same alert.
TEST_F(UpdateCheckTest, UpdateNowOpensTheStandinsDownloadPage) {
  standins::recipe::UpdateOffer stock;  // the offer scripts/run.sh's stand-in makes
  stock.version = "3.0";
  standin().service().setUpdateOffer(stock);
  const std::string page = "http://" + standin().wwanHost() + standins::recipe::kDownloadPage;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const bool window = !kit::ui::platformIsOffscreen();
  if (window) {
    const std::filesystem::path bin = testsupport::KitTest::home().path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"no browser for $1\" >&2\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  }
  const std::size_t before = openedCount();
  launch();
  tapUpdateNow();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(openedCount()) == before + 1; }));
  EXPECT_EQ(application().openedUrls().back(), page);
  if (window) {
    const bool told = testsupport::spinUntil([&] { return testsupport::seen(linkNotOpenedAlerts().size()) == 1; });
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(told) << "the failed opener is reported";
    EXPECT_NE(linkNotOpenedAlerts()[0].message.find(page), std::string::npos);
  } else {
    EXPECT_TRUE(testsupport::spinUntil([] { return AlertView::visibleAlerts().empty(); }));
    EXPECT_TRUE(linkNotOpenedAlerts().empty());
  }
  auto reply = kit::HttpRequest::create(page)->startSynchronous();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find("3.0"), std::string::npos);
}

TEST_F(UpdateCheckTest, RepliesThatOfferNothing) {
  using app::AppUpdateManager;
  auto reply = [](const std::string& inner, const std::string& result = "0000") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><result>" + result + "</result>" + inner + "</xml>";
  };
  const std::string fullInfo =
      "<info><update>1</update><version>2.1</version><app_url>http://h/x</app_url><detail>d</detail></info>";
  ASSERT_TRUE(AppUpdateManager::parseReply(reply(fullInfo)));
  EXPECT_EQ(AppUpdateManager::parseReply(reply(fullInfo))->version, "2.1");
  EXPECT_FALSE(AppUpdateManager::parseReply(reply(fullInfo, "0001")));
  EXPECT_FALSE(AppUpdateManager::parseReply(reply("")));
  EXPECT_FALSE(AppUpdateManager::parseReply(
      reply("<info><update>1</update><version>2.1</version><app_url>http://h/x</app_url></info>")));
  EXPECT_FALSE(AppUpdateManager::parseReply("<xml><result>0000</result><info>"));
  EXPECT_FALSE(AppUpdateManager::parseReply("not xml at all"));

  // No update, or a failing service: the start-up check shows nothing.
  standins::recipe::UpdateOffer none;
  none.available = false;
  standin().service().setUpdateOffer(none);
  launch();
  EXPECT_TRUE(offerAlerts().empty());
  offer("2.1");
  for (standins::Fault fault :
       {standins::Fault::NotXml, standins::Fault::ResultFail, standins::Fault::Status, standins::Fault::CloseEarly}) {
    standin().misbehaviour().add({fault, {}, "update_check.php", 1});
    relaunch();
    EXPECT_TRUE(offerAlerts().empty()) << static_cast<int>(fault);
  }
}

// A service that trickles its answer a byte at a time, with the shared deadline shorter than the
// check's time-out (60 s): the check ends at the deadline, offers nothing, and a later check works.
TEST_F(UpdateCheckTest, ATricklingServiceEndsTheCheckAtTheSharedDeadline) {
  using namespace std::chrono_literals;
  kit::Settings::setOverride("http.request_deadline_seconds", "20");
  offer("2.1");
  standin().misbehaviour().add({.fault = standins::Fault::Trickle,
                                .delay = 300ms,
                                .match = "update_check.php",
                                .partBytes = standins::kOutlastingTrickleBytes});
  testsupport::SteppedTimeouts timeouts;
  app::AppUpdateManager manager;
  manager.checkUpdate();
  ASSERT_TRUE(testsupport::spinUntil([&] { return !standin().requests().withPathEnding("update_check.php").empty(); }));
  const auto stepped = timeouts.stepUntil([&] { return manager.checksFinished() == 1; }, 1s, 40);
  ASSERT_TRUE(stepped) << "the check was still connected after 40 s";
  EXPECT_GE(*stepped, 20s);
  EXPECT_LE(*stepped, 26s);
  EXPECT_TRUE(offerAlerts().empty());

  manager.checkUpdate();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(manager.checksFinished()) == 2; }));
  EXPECT_EQ(offerAlerts().size(), 1u);
}

TEST_F(UpdateCheckTest, AnAskedForCheckAlsoSaysWhenNothingIsNew) {
  standins::recipe::UpdateOffer none;
  none.available = false;
  standin().service().setUpdateOffer(none);
  app::AppUpdateManager manager;
  manager.setMode(1);
  manager.checkUpdate();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(manager.checksFinished()) == 1; }));
  ASSERT_FALSE(AlertView::shownLog().empty());
  EXPECT_EQ(AlertView::shownLog().back().title, "没有发现新版本");
  EXPECT_EQ(AlertView::shownLog().back().message, "太好了，已经是最新版");
  EXPECT_EQ(AlertView::shownLog().back().buttons, (std::vector<std::string>{"确定"}));

  // An offer in this mode ignores "不再提醒" and offers no such button.
  kit::UserDefaults::standard().set("version_not_remind", "2.1");
  offer("2.1");
  manager.checkUpdate();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(manager.checksFinished()) == 2; }));
  EXPECT_EQ(AlertView::shownLog().back().title, "新版本(2.1)下载");
  EXPECT_EQ(AlertView::shownLog().back().buttons, (std::vector<std::string>{"取消", "马上升级"}));
}

}  // namespace
}  // namespace apptest

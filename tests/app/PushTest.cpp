// Push notifications: an "update" push that starts the app opens the store page and ends the
// process before any screen is made; one that arrives while the app runs offers the update.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/AppInfo.h"
#include "app/PushPayload.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "support/LogCapture.h"
#include "support/Spin.h"

namespace apptest {
namespace {

using kit::AlertView;

class PushTest : public AppTest {};

TEST_F(PushTest, AnUpdatePushAtLaunchOpensTheStorePageAndEndsTheProcess) {
  kit::Settings::setOverride("app.store_page", "https://store.example/lumora");
  application().setIconBadgeNumber(3);
  kit::PushService::shared().setLaunchPayload(R"({"aps":{"alert":"新版本来了"},"server":{"type":"update"}})");
  launch(false);
  EXPECT_EQ(exits, (std::vector<int>{0}));
  // Fatal, because back() below needs a non-empty list.
  ASSERT_FALSE(application().openedUrls().empty());
  EXPECT_EQ(application().openedUrls().back(), "https://store.example/lumora");
  EXPECT_EQ(application().iconBadgeNumber(), 0);
  EXPECT_EQ(delegate->window()->rootViewController(), nullptr);
  EXPECT_EQ(delegate->updateManager(), nullptr);
}

TEST_F(PushTest, OtherPushesAtLaunchStartTheAppAsUsual) {
  // In turn: no server object, a server type other than update, text that is not JSON, and valid
  // JSON whose top level is an array instead of an object.
  for (const char* payload : {R"({"aps":{"alert":"你好"}})", R"({"server":{"type":"news"}})", "not json", "[1,2]"}) {
    SCOPED_TRACE(payload);
    kit::PushService::shared().setLaunchPayload(payload);
    launch();
    EXPECT_TRUE(exits.empty());
    EXPECT_NE(delegate->window()->rootViewController(), nullptr);
  }
}

TEST_F(PushTest, AnUpdatePushWhileRunningOffersTheUpdateUnlessInTheBackground) {
  launch();
  // Drops whatever the launch itself showed, so the counts below are of alerts raised by pushes.
  AlertView::clearShownLog();
  const std::string update = R"({"aps":{"alert":"新版本来了"},"server":{"type":"update"}})";

  // A non-zero badge makes the later check for 0 meaningful: the push clears it even in the
  // background, where no alert is shown.
  application().setIconBadgeNumber(2);
  application().enterBackground();
  kit::PushService::shared().deliver(update);
  EXPECT_EQ(application().iconBadgeNumber(), 0);
  EXPECT_TRUE(AlertView::shownLog().empty());
  application().enterForeground();

  kit::PushService::shared().deliver(R"({"aps":{"alert":"今日推荐"}})");
  EXPECT_TRUE(AlertView::shownLog().empty());

  // Later checks compare with this count, so URLs opened earlier do not matter.
  const std::size_t before = application().openedUrls().size();
  // Index 1 is the second entry of the buttons checked below.
  AlertView::queueAnswer(1);  // "马上升级"
  kit::PushService::shared().deliver(update);
  ASSERT_EQ(AlertView::shownLog().size(), 1u);
  const auto& shown = AlertView::shownLog()[0];
  EXPECT_EQ(shown.title, "Lumora");
  EXPECT_EQ(shown.message, "新版本来了");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"取消", "马上升级"}));
  EXPECT_EQ(shown.tag, app::AppDelegate::kPushUpdateAlertTag);
  ASSERT_TRUE(
      testsupport::spinUntil([&] { return testsupport::seen(application().openedUrls().size()) == before + 1; }));
  EXPECT_EQ(application().openedUrls().back(), app::storePageUrl());

  AlertView::queueAnswer(0);  // "取消" opens nothing
  kit::PushService::shared().deliver(update);
  // The alert must be gone before the URLs are counted, or the count could pass before the answer
  // took effect.
  ASSERT_TRUE(testsupport::spinUntil([] { return AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(application().openedUrls().size(), before + 1);
}

TEST_F(PushTest, RegistrationFailureIsOnlyLogged) {
  kit::PushService::shared().setRegistrationFailure("no push service");
  launch(false);
  // An empty request list proves something only once the token check has finished. The update
  // check must also have finished, or be held back by the guide.
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return delegate->tokenChecksFinished() > 0 &&
           (delegate->updateManager()->checksFinished() > 0 || delegate->updateCheckWaitsForGuide());
  }));
  EXPECT_TRUE(standin().requests().withPathEnding("version_save.php").empty());
  EXPECT_NE(delegate->window()->rootViewController(), nullptr);
  kit::PushService::shared().setRegistrationFailure("");
}

// A desktop has no push service: unless a token is configured (as hex digits) registration fails,
// the failure is logged and nothing is uploaded.
TEST_F(PushTest, WithoutAConfiguredTokenRegistrationFailsAndNothingIsUploaded) {
  // 1F2E3 has only hex digits but an odd number of them, five, so they cannot pair into bytes; the
  // last value has an even sixteen but ends in two G's. Both give the same reason.
  const struct {
    const char* configured;
    const char* reason;
  } cases[] = {{"", "no push service on this device"},
               {"1F2E3", "push.device_token is not hex digits"},
               {"1F2E3D4C5B6A79GG", "push.device_token is not hex digits"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    kit::Settings::setOverride("push.device_token", c.configured);
    // Made anew each round and before the launch, so a reason is matched against its own launch's
    // log.
    testsupport::LogCapture log;
    launch(false);
    ASSERT_TRUE(testsupport::spinUntil([&] {
      return log.contains(std::string("Fail to register for remote notifications: ") + c.reason) &&
             delegate->tokenChecksFinished() > 0 &&
             (delegate->updateManager()->checksFinished() > 0 || delegate->updateCheckWaitsForGuide());
    }));
    EXPECT_FALSE(log.contains("deviceToken is:"));
    EXPECT_FALSE(log.contains("79GG"));  // the configured value is never logged
    EXPECT_NE(delegate->window()->rootViewController(), nullptr);
  }
  EXPECT_TRUE(standin().requests().withPathEnding("version_save.php").empty());
  EXPECT_EQ(delegate->tokenUploadsFinished(), 0);
}

}  // namespace
}  // namespace apptest

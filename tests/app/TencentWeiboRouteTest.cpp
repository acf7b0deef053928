// The application's route for "wb" URLs: a Tencent Weibo app reply reaches the engine whose log-in
// waits for the app, whose log-in the next engine finds in the keychain; a reply no log-in waits for
// stores nothing; other URLs are not routed there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TencentWeiboRoute.h"
#include "kit/Pasteboard.h"
#include "kit/ui/Application.h"
#include "kit/ui/UiFixture.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TMEncryption.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "partners/tencent-weibo/WBDataManager.h"

namespace {

class TencentWeiboRouteTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WBDataManager::resetLoginState();
    board_ = *kit::Pasteboard::withName(tencentweibo::settings::exchangeBoard.string(), true);
    ASSERT_TRUE(board_->setString("3.9.5\n"));
    // The Tencent Weibo app, in process: it answers every request with a signed log-in that echoes
    // the request's state (its last line).
    kit::Application::shared()->registerUrlScheme("tencentweibo", [this](const std::string&) {
      const std::string secret = tencentweibo::settings::appSecret.string();
      auto items = board_->items();
      items.resize(2);
      const auto found = items[1].find(kit::Pasteboard::kPlainTextType);
      const std::string request =
          found == items[1].end()
              ? std::string()
              : TMEncryption::stringDecryption(found->second, tencentweibo::settings::requestKey.string()).value_or("");
      const std::string state = request.substr(request.rfind('\n') + 1);
      const std::string reply = "wblogin\n0\nt\nr\n" + TMEncryption::hmacSha1Base64(secret, "tr") +
                                "\nOPENID\nroute-token\n3600\nrt\nroute_user\n\n\n" + state;
      items[1] = {{kit::Pasteboard::kPlainTextType,
                   *TMEncryption::stringEncryption(reply, tencentweibo::settings::replyKey.string())}};
      return board_->setItems(items).has_value();
    });
  }
  void TearDown() override {
    kit::Application::shared()->unregisterUrlScheme("tencentweibo");
    WBDataManager::resetLoginState();
    UiTest::TearDown();
  }
  std::shared_ptr<kit::Pasteboard> board_;
};

TEST_F(TencentWeiboRouteTest, AWbUrlReachesTheLogInWaitingForTheApp) {
  EXPECT_EQ(app::tencentWeiboReplyScheme(), "wb702318645");
  const std::string key = tencentweibo::settings::appKey.string();
  const std::string secret = tencentweibo::settings::appSecret.string();
  // The request written with no engine waiting for its reply: the reply is not read or stored.
  ASSERT_TRUE(WBApi::loginApp(key, secret));
  EXPECT_EQ(app::routeTencentWeiboUrl("wb702318645://sdk/login"), false);
  EXPECT_EQ(TCWBEngine(key, secret, "").accessToken(), "");

  kit::LifeGuard caller;
  std::vector<std::string> heard;
  TCWBEngine engine(key, secret, "");
  engine.logInWithDelegate({caller.token(), nullptr, [&](const kit::Value&) { heard.push_back("success"); },
                            [&](const TCWBError*) { heard.push_back("failure"); }});
  ASSERT_TRUE(engine.waitsForApp());
  EXPECT_EQ(app::routeTencentWeiboUrl("wb702318645://sdk/login"), true);
  EXPECT_EQ(heard, std::vector<std::string>{"success"});
  TCWBEngine later(key, secret, "");
  EXPECT_EQ(later.accessToken(), "route-token");
  EXPECT_EQ(later.name(), "route_user");
  // Answered once; other URLs are not this route's.
  EXPECT_EQ(app::routeTencentWeiboUrl("wb702318645://sdk/login"), false);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(app::routeTencentWeiboUrl("tencent108527364://qzapp"), std::nullopt);
  EXPECT_EQ(app::routeTencentWeiboUrl("sinaweibosso.1234://"), std::nullopt);
}

}  // namespace

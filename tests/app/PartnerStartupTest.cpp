// The partner clients in the app's start-up and URL routing: WeChat registered at launch, the Sina
// Weibo log-in restored only when all of it is stored, each URL prefix routed, WeChat's answer
// reaching the notification, and a message read by the stand-in WeChat program.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/UserDefaults.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/sina/SinaWeiboRequest.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/WXApi.h"
#include "support/ChildProcess.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kAppId = "wx3e9d07b1c54a28f6";

class SinaRecorder : public SinaWeiboDelegate {
 public:
  void sinaweiboDidLogIn(SinaWeibo&) override { events.push_back("didLogIn"); }
  void sinaweiboLogInDidCancel(SinaWeibo&) override { events.push_back("cancel"); }
  std::vector<std::string> events;
};

class PartnerStartupTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WXApi::reset();
    kit::NotificationCenter::defaultCenter().addObserver(guard_, "WXAPIDelegateOnRespNotification",
                                                         [this](const kit::Notification& n) {
                                                           if (auto* r = n.objectAs<std::shared_ptr<BaseResp>>())
                                                             responses.push_back(*r);
                                                         });
  }
  void TearDown() override {
    application().unregisterUrlScheme("sinaweibosso");
    WXApi::reset();
    AppTest::TearDown();
  }
  void putWeChatRecord(kit::Dictionary record) {
    auto bytes = wechat::plist::write(kit::Dictionary{{kAppId, std::move(record)}});
    ASSERT_TRUE(bytes);
    ASSERT_TRUE((*kit::Pasteboard::withName("wechat_data", true))->setData("content", *bytes));
  }

  std::vector<std::shared_ptr<BaseResp>> responses;
  kit::LifeGuard guard_;
};

TEST_F(PartnerStartupTest, WeChatIsRegisteredAndSinaRestoredOnlyWithAllThreeStored) {
  const struct {
    const char* name;
    bool token, expiry, uid;
  } cases[] = {
      {"all three", true, true, true},
      {"no token", false, true, true},
      {"no expiry", true, false, true},
      {"no user id", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SinaWeiboAuthStore::clear();
    kit::Dictionary stored;
    if (c.expiry) stored["ExpirationDateKey"] = kit::Date{kit::secondsSince1970() + 3600};
    if (c.uid) stored["UserIDKey"] = "1902547361";
    kit::UserDefaults::standard().set("SinaWeiboAuthData", stored);
    if (c.token) {
      ASSERT_TRUE(kit::Keychain::setSecret("SinaWeiboAuthData", "AccessTokenKey", "2.00stored"));
    }
    launch();
    ASSERT_TRUE(delegate->sinaweibo());
    const bool all = c.token && c.expiry && c.uid;
    EXPECT_EQ(delegate->sinaweibo()->isLoggedIn(), all);
    EXPECT_EQ(delegate->sinaweibo()->accessToken(), all ? "2.00stored" : "");
  }
  EXPECT_EQ(WXApi::registeredAppId(), kAppId);
  auto board = kit::Pasteboard::withName("wechat_register", false);
  ASSERT_TRUE(board);
  auto list = wechat::plist::read((*board)->dataForType("content").value_or(""));
  ASSERT_TRUE(list);
  const kit::Value* entry = list->find(kAppId);
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry->find("appName")->asString(), "Lumora recipes");
  EXPECT_EQ(*entry->find("appIdentifier")->asString(), "org.lumora.Lumora");
  EXPECT_TRUE(entry->find("appIcon"));
}

TEST_F(PartnerStartupTest, EachPrefixIsRouted) {
  launch();
  SinaRecorder sina;
  delegate->sinaweibo()->setDelegate(kit::Guarded<SinaWeiboDelegate>(&sina, guard_.token()));

  // "wx": WeChat's answer becomes the notification.
  putWeChatRecord({{"command", "2020"}, {"result", "0"}});
  EXPECT_TRUE(application().handleIncomingUrl(std::string(kAppId) + "://platformId=wechat", "com.tencent.xin"));
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_TRUE(dynamic_cast<SendMessageToWXResp*>(responses[0].get()));
  EXPECT_EQ(responses[0]->errCode, 0);

  // "te" goes to the QQ Connect client: a QQ Zone app answer with no request pending is refused, a
  // browser reply reaches the registered facade (the call-back ending in "?#" is answered at once); a
  // "wb" reply with no Tencent Weibo log-in pending is refused by its engine.
  EXPECT_FALSE(application().handleIncomingUrl("tencent108527364://qzapp/mqzone/0?x"));
  EXPECT_TRUE(application().handleIncomingUrl("tencent108527364://qzapp/mqzone/0?#"));
  {
    struct Facade : OpenApiFacade {
      std::string appId() const override { return "108527364"; }
      std::optional<std::string> openId() const override { return std::nullopt; }
      std::optional<std::string> accessToken() const override { return std::nullopt; }
      std::optional<kit::Date> expirationDate() const override { return std::nullopt; }
      void setOpenId(std::optional<std::string>) override {}
      void setAccessToken(std::optional<std::string>) override {}
      void setExpirationDate(std::optional<kit::Date>) override {}
      bool handleOpenURL(const std::string& url) override {
        handed.push_back(url);
        return true;
      }
      std::vector<std::string> handed;
    } facade;
    OpenApi::registerApp("108527364", nullptr, &facade);
    EXPECT_TRUE(application().handleIncomingUrl("tencent108527364://tauth.qq-connect.example/#serial=1"));
    EXPECT_EQ(facade.handed, std::vector<std::string>{"tencent108527364://tauth.qq-connect.example/#serial=1"});
    OpenApi::reset();
  }
  EXPECT_FALSE(application().handleIncomingUrl("wb702318645://sso?access_token=x"));

  // Everything else goes to the Sina Weibo client, which answers YES.
  // It answers at the address the log-in gave the Sina Weibo app, which names that log-in's state.
  std::string askedSina;
  application().registerUrlScheme("sinaweibosso", [&](const std::string& url) {
    askedSina = url;
    return true;
  });
  delegate->sinaweibo()->logIn();
  ASSERT_TRUE(delegate->sinaweibo()->ssoLoggingIn());
  const std::string callback = SinaWeiboRequest::getParamValueFromUrl(askedSina, "callback_uri").value_or("");
  ASSERT_TRUE(callback.starts_with("sinaweibosso.4172958306://")) << askedSina;
  EXPECT_TRUE(application().handleIncomingUrl(callback + "?access_token=t&uid=7&remind_in=60"));
  EXPECT_EQ(sina.events, std::vector<std::string>{"didLogIn"});
  EXPECT_TRUE(application().handleIncomingUrl("lumora://anything"));

  // An activation ends no log-in: only the end of its own program does (PartnerAccounts).
  delegate->sinaweibo()->logOut();
  delegate->sinaweibo()->logIn();
  application().resignActive();
  application().becomeActive();
  EXPECT_EQ(sina.events, std::vector<std::string>{"didLogIn"});
  EXPECT_TRUE(delegate->sinaweibo()->ssoLoggingIn());
  delegate->sinaweibo()->abandonLogIn();
  EXPECT_TRUE(responses.size() == 1u) << "no stray WeChat answer";
}

// The stand-in WeChat as another program: it reads the app's web-page message off the boards and
// answers with a 2020 record, opening the app's own scheme (handed to this test by `lumora URL`).
TEST_F(PartnerStartupTest, AMessageReadByWeChatComesBackAsItsAnswer) {
  launch();
  application().startUrlHandover();
  const std::string partner = testsupport::buildProgram("standins/lumora-partner-app").string();
  ASSERT_EQ(testsupport::runProgram({partner, "install", "weixin"}), 0);
  ASSERT_TRUE(kit::UrlSchemes::registerHandler(kAppId, testsupport::appAsUrlHandler()));
  ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "partner-weixin.script",
                                          std::string("wechat-read\nwechat-registered\nwechat-write ") + kAppId +
                                              " command=2020 result=0 returnFromApp=0 sdkver=1.2\nopen " + kAppId +
                                              "://platformId=wechat\n"));
  ASSERT_TRUE(WXApi::isWXAppInstalled());

  auto page = WXWebpageObject::object();
  page->webpageUrl = "http://lumora.example.com/book/12.html";
  auto message = WXMediaMessage::message();
  message->title = "红烧肉";
  message->description = "家常菜";
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToWXReq>();
  request->message = message;
  request->scene = 1;
  ASSERT_TRUE(WXApi::sendReq(request));
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return testsupport::seen(application().state()) == kit::ApplicationState::Active; }, 60s));
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_TRUE(dynamic_cast<SendMessageToWXResp*>(responses[0].get()));
  EXPECT_EQ(responses[0]->errCode, 0);

  const std::string log = kit::files::readAll(*kit::SharedFolder::path() / "partner-weixin.log").value_or("");
  for (const std::string& line :
       {std::string("url weixin://app/") + kAppId + "/", std::string("wechat ") + kAppId + " title 红烧肉",
        std::string("wechat ") + kAppId + " mediaUrl http://lumora.example.com/book/12.html",
        std::string("wechat ") + kAppId + " command 1010", std::string("wechat ") + kAppId + " scene 1",
        std::string("register ") + kAppId + " appName Lumora recipes", std::string("open 0")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  application().stopUrlHandover();
}

}  // namespace

// The settings panel's Sina Weibo, Tencent Weibo and QQ Zone rows on the real clients against their
// stand-ins: the partner's page filled by script, the session stored where the clients keep it
// (tokens in the keychain, never in the defaults), a cancelled page changing nothing, and unbinding
// taking every stored credential.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "TabletFixture.h"
#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/LogCapture.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/PartnerAccountSetUp.h"
#include "support/SinaStandin.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "support/TencentStandin.h"
#include "tablet/TabletScreens.h"
#include "ui/CustomStatusBar.h"
#include "tablet/screens/MoreViewController_iPad.h"
#include "share/send/QZoneAccountBinding.h"

namespace tablettest {
namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;
using testsupport::tencentKeychain;
using Panel = MoreViewController_iPad;
using QQService = standins::qqconnect::QQConnectService;

// A limit only a fault pays: the first page of a run also starts the web engine and, in a window,
// the GL driver, which under the sanitizers on a loaded machine takes a good part of 30 s.
constexpr auto kPageWait = 60s;

std::string evaluate(kit::WebView& web, const std::string& script) {
  return testsupport::evaluatePage(web, script, kPageWait);
}

void submit(kit::WebView& web, const std::string& choice) { testsupport::submitPartnerLogIn(web, choice, kPageWait); }

// Whether the load of the page `page()` gives ended well; a failure (at once, with the engine's
// reason) or a load that never ends is a test failure.
bool loadEnds(const std::function<kit::WebView*()>& page) {
  const ::testing::AssertionResult loaded = testsupport::pageLoaded(page);
  EXPECT_TRUE(loaded);
  return static_cast<bool>(loaded);
}

class PartnerAccountBindingTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    ASSERT_TRUE(share::initUserDb());
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    kit::Settings::setOverride("tencentweibo.redirect_uri", "http://lumora.invalid/tcwb/redirect");
    WBDataManager::resetLoginState();
    sinaStandin_.emplace();
    tencentStandin_.emplace();
    sina_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                        sina::settings::redirectUri.string());
    PartnerAccounts::installPartnerBindings(sina_.get());
  }
  void TearDown() override {
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone})
      PartnerAccounts::setBinding(account, nullptr);
    window().setRootViewController(nullptr);
    nav_.reset();
    panel_.reset();
    sina_.reset();
    testsupport::stopQQConnect(qqStandin_);
    tencentStandin_.reset();
    sinaStandin_.reset();
    WBDataManager::resetLoginState();
    TabletTest::TearDown();
  }
  Panel& open() {
    panel_ = std::make_shared<Panel>();
    nav_ = std::make_shared<kit::NavigationController>(panel_);
    window().setRootViewController(nav_);
    panel_->view().layoutIfNeeded();
    return *panel_;
  }
  std::string rowState(int r) {
    auto cell = panel_->cellForRow(panel_->tableView(), {0, r});
    auto* state = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3));
    return state ? state->text() : "";
  }
  void select(int r) { panel_->didSelectRow(panel_->tableView(), {0, r}); }
  // Answers the unbinding question with "确定".
  void unbind(int r) {
    kit::AlertView::queueAnswer(1);
    select(r);
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  }
  static std::string defaultsFile() { return kit::files::readAll(kit::UserDefaults::standard().file()).value_or(""); }

  // The Sina Weibo dialog once its page has loaded.
  SinaWeiboAuthorizeView* sinaPage() {
    SinaWeiboAuthorizeView* shown = nullptr;
    if (!loadEnds([&]() -> kit::WebView* {
          shown = uitest::findView<SinaWeiboAuthorizeView>(window());
          return shown ? &shown->webView() : nullptr;
        }))
      return nullptr;
    return spinUntil([&] { return seen(shown->webView().title()) == "授权"; }, kPageWait) ? shown : nullptr;
  }
  // The Tencent Weibo page presented over the panel once its form shows.
  TCWBAuthorizeViewController* tencentPage() {
    TCWBAuthorizeViewController* page = nullptr;
    const auto shown = [&]() -> kit::WebView* {
      auto* presented = panel_->presentedViewController();
      if (!presented) presented = nav_->presentedViewController();
      auto* pageNav = dynamic_cast<kit::NavigationController*>(presented);
      page = pageNav ? dynamic_cast<TCWBAuthorizeViewController*>(pageNav->topViewController()) : nullptr;
      return page ? page->webView() : nullptr;
    };
    const bool loaded =
        loadEnds(shown) && spinUntil(
                               [&] {
                                 kit::WebView* web = shown();
                                 return web && !web->isLoading() &&
                                        web->currentUrl().find("/cgi-bin/oauth2/authorize/ios") != std::string::npos;
                               },
                               kPageWait);
    return loaded ? page : nullptr;
  }
  void startQQConnect() { testsupport::startQQConnect(qqStandin_); }
  // The QQ log-in page of the binding's facade once it has loaded.
  TCLoginViewKit* qzonePage() {
    TCLoginViewKit* loginKit = nullptr;
    const auto shown = [&]() -> kit::WebView* {
      auto binding = std::dynamic_pointer_cast<QZoneAccountBinding>(PartnerAccounts::binding(PartnerAccount::QZone));
      loginKit = binding && binding->oauth() ? binding->oauth()->loginViewKit() : nullptr;
      TCWebViewController* page = loginKit ? loginKit->webViewController() : nullptr;
      return page ? page->webview() : nullptr;
    };
    const bool loaded = loadEnds(shown) && spinUntil(
                                               [&] {
                                                 kit::WebView* web = shown();
                                                 return web && !web->isLoading() && web->title() == "QQ登录";
                                               },
                                               kPageWait);
    return loaded ? loginKit : nullptr;
  }
  void submitQQ(TCLoginViewKit& page, const std::string& choice) {
    evaluate(*page.webViewController()->webview(),
             "document.getElementById('account').value='" + std::string(QQService::kTestAccount) +
                 "';document.getElementById('password').value='" + QQService::kTestPassword +
                 "';document.getElementById('choice').value='" + choice +
                 "';document.getElementById('login').submit();'sent'");
  }
  static std::optional<std::string> qzoneKeychainToken() {
    auto token = kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey);
    return token ? std::optional<std::string>(*token) : std::nullopt;
  }

  std::optional<testsupport::QQConnectStandin> qqStandin_;
  std::optional<testsupport::SinaStandin> sinaStandin_;
  std::optional<testsupport::TencentStandin> tencentStandin_;
  std::unique_ptr<SinaWeibo> sina_;
  std::shared_ptr<Panel> panel_;
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(PartnerAccountBindingTest, SinaWeiboBindsThroughItsPageAndUnbindsWhole) {
  open();
  // A cancelled page leaves the row as it was.
  select(1);
  SinaWeiboAuthorizeView* page = sinaPage();
  ASSERT_TRUE(page);
  submit(page->webView(), "cancel");
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
  EXPECT_EQ(rowState(1), "未绑定");
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on);

  select(1);
  page = sinaPage();
  ASSERT_TRUE(page);
  submit(page->webView(), "allow");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(1)) == "已绑定"; }, kPageWait));
  const std::string token = sina_->accessToken();
  const std::string uid = std::to_string(standins::sina::kTestUid);
  EXPECT_EQ(sinaStandin_->service().tokenState(token), standins::sina::SinaService::TokenState::Valid);
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", token, "", "oauth", uid, true, true}));
  // Stored as the client's own store keeps it: a fresh client restores the log-in; the token only
  // in the keychain.
  SinaWeibo restored("k", "s", "r");
  ASSERT_TRUE(SinaWeiboAuthStore::restore(restored));
  EXPECT_EQ(restored.accessToken(), token);
  EXPECT_EQ(restored.userID(), uid);
  EXPECT_EQ(kit::UserDefaults::standard().dateForKey("sina-weibo-oauth-expireTime"), sina_->expirationDate());
  EXPECT_EQ(defaultsFile().find(token), std::string::npos);

  unbind(1);
  EXPECT_EQ(rowState(1), "未绑定");
  EXPECT_FALSE(sina_->isLoggedIn());
  SinaWeibo afterwards("k", "s", "r");
  EXPECT_FALSE(SinaWeiboAuthStore::restore(afterwards));
  EXPECT_FALSE(kit::Keychain::secret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey));
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("SinaWeiboAuthData"));
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("sina-weibo-oauth-expireTime"));
}

// The token exchange after the page, sent whole and never answered (held past its deadline on a
// stepped clock, or reset once the service took it): the service may have logged the user in, so
// the log-in is told as unknown and the user may bind again, never as a failure to connect.
TEST_F(PartnerAccountBindingTest, AnUnansweredTokenExchangeIsToldAsUnknown) {
  const struct {
    const char* name;
    standins::Fault fault;
  } cases[] = {{"held past its deadline", standins::Fault::Hold}, {"reset once taken", standins::Fault::Swallow}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    testsupport::SteppedTimeouts timeouts;
    sinaStandin_->misbehaviour().add({.fault = c.fault, .match = "/2/oauth2/access_token"});
    select(1);
    SinaWeiboAuthorizeView* page = sinaPage();
    ASSERT_TRUE(page);
    kit::AlertView::queueAnswer(0);
    submit(page->webView(), "allow");
    const auto exchanges = [&] { return sinaStandin_->requests().withPathEnding("/2/oauth2/access_token").size(); };
    ASSERT_TRUE(spinUntil([&] { return seen(exchanges()) == 1; }, kPageWait));
    ASSERT_TRUE(timeouts.stepUntil([] { return !kit::AlertView::shownLog().empty(); }, 10s));
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录结果未知");
    EXPECT_EQ(kit::AlertView::shownLog()[0].message,
              "登录请求已发到新浪微博，但没有收到回复，无法确定是否已登录；可以重新绑定");
    EXPECT_EQ(rowState(1), "未绑定");
    sinaStandin_->misbehaviour().clear();
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
    ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
    sinaStandin_->requests().clear();
  }
}

// A log-in page that cannot load (nothing answers on the partner's port) ends in one alert in the
// user's words; the engine's own code goes to the log, not to the user. The row stays unbound.
TEST_F(PartnerAccountBindingTest, APageThatCannotLoadSaysSoInWords) {
  engine_test::ClosedPort closed;
  kit::Settings::setOverride("sina.open_platform_url", "http://127.0.0.1:" + std::to_string(closed.port()));
  testsupport::LogCapture log;
  open();
  kit::simulate::layoutAll();
  kit::TableViewCell* row = panel_->tableView().cellForRow({0, 1});
  ASSERT_TRUE(row && kit::simulate::tap(*row));
  // The failure comes once the web engine has started, which a loaded machine takes long over.
  ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }, 3 * kPageWait));
  const auto& shown = kit::AlertView::shownLog().front();
  EXPECT_EQ(shown.title, "登录失败");
  EXPECT_EQ(shown.message, "新浪微博登录失败: 无法连接到服务器，请检查网络后重试");
  EXPECT_EQ(shown.message.find("ERR_"), std::string::npos);
  EXPECT_TRUE(log.contains("新浪微博登录失败: the server could not be reached")) << log.text();
  EXPECT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
  EXPECT_EQ(rowState(1), "未绑定");
}

// The panel closed while the partner's page was still open (the page sits on the window, not on the
// panel): the allowed log-in binds the account all the same, stored as the panel would have, and is
// told over whatever is up, naming the network.
TEST_F(PartnerAccountBindingTest, ALogInWhosePanelClosedFirstStillBindsAndIsTold) {
  kit::AlertView::clearShownLog();
  CustomStatusBar::sharedInstance().clearShownLog();
  open();
  kit::simulate::layoutAll();
  kit::TableViewCell* row = panel_->tableView().cellForRow({0, 1});
  ASSERT_TRUE(row && kit::simulate::tap(*row));
  SinaWeiboAuthorizeView* page = sinaPage();
  ASSERT_TRUE(page);

  const std::weak_ptr<Panel> closed = panel_;
  window().setRootViewController(nullptr);
  nav_.reset();
  panel_.reset();
  ASSERT_TRUE(spinUntil([&] { return closed.expired(); }));

  submit(page->webView(), "allow");
  ASSERT_TRUE(spinUntil([] { return ShareInfoDao().autoLoadShareInfo("sina").on; }, kPageWait));
  const std::string uid = std::to_string(standins::sina::kTestUid);
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"),
            (ShareInfo{"sina", sina_->accessToken(), "", "oauth", uid, true, true}));
  EXPECT_EQ(kit::UserDefaults::standard().dateForKey("sina-weibo-oauth-expireTime"), sina_->expirationDate());
  SinaWeibo restored("k", "s", "r");
  EXPECT_TRUE(SinaWeiboAuthStore::restore(restored));
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), std::vector<std::string>{"已绑定新浪微博"});
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  open();
  EXPECT_EQ(rowState(1), "已绑定");
}

TEST_F(PartnerAccountBindingTest, TencentWeiboBindsThroughItsPageAndUnbindsWhole) {
  open();
  select(2);
  TCWBAuthorizeViewController* page = tencentPage();
  ASSERT_TRUE(page);
  submit(*page->webView(), "cancel");
  ASSERT_TRUE(
      spinUntil([&] { return !panel_->presentedViewController() && !nav_->presentedViewController(); }, kPageWait));
  EXPECT_EQ(rowState(2), "未绑定");
  EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), "<none>");

  select(2);
  page = tencentPage();
  ASSERT_TRUE(page);
  submit(*page->webView(), "allow");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(2)) == "已绑定"; }, kPageWait));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"),
            (ShareInfo{"qq", "qq", "qq", "oauth", standins::tencent::kOpenId, true, true}));
  // The token stays in the engine's keychain, where every later engine finds it.
  const std::string token = tencentKeychain(TCWBEngine::kAccessTokenItem);
  ASSERT_TRUE(tencentStandin_->service().grantForToken(token));
  EXPECT_GT(kit::UserDefaults::standard().doubleForKey("qq-expireTime"), kit::secondsSince1970());
  EXPECT_EQ(defaultsFile().find(token), std::string::npos);

  unbind(2);
  EXPECT_EQ(rowState(2), "未绑定");
  EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), "<none>");
  EXPECT_EQ(tencentKeychain(TCWBEngine::kRefreshTokenItem), "<none>");
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qq-expireTime"));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"), (ShareInfo{"qq", "", "", "", "", false, false}));
}

TEST_F(PartnerAccountBindingTest, QZoneBindsThroughItsPageAndUnbindsWhole) {
  startQQConnect();
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("qzone-local_appid", std::string("old-app"));
  open();
  select(3);
  TCLoginViewKit* page = qzonePage();
  ASSERT_TRUE(page);
  submitQQ(*page, "cancel");
  ASSERT_TRUE(spinUntil([&] { return !page->window(); }, kPageWait));
  EXPECT_EQ(rowState(3), "未绑定");
  EXPECT_FALSE(qzoneKeychainToken());
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("qzone").on);

  select(3);
  page = qzonePage();
  ASSERT_TRUE(page);
  submitQQ(*page, "allow");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(3)) == "已绑定"; }, kPageWait));
  const std::string token = qzoneKeychainToken().value_or("<none>");
  ASSERT_TRUE(qqStandin_->service().tokenRecord(token));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qzone"),
            (ShareInfo{"qzone", token, QQService::kTestOpenId, "oauth", QQService::kTestOpenId, true, true}));
  EXPECT_EQ(defaults.stringForKey("qzone-openid"), QQService::kTestOpenId);
  EXPECT_GT(defaults.dateForKey("qzone-expiration_date").value_or(kit::Date{}).secondsSince1970,
            kit::secondsSince1970());
  EXPECT_EQ(defaults.stringForKey("qzone-local_appid"), "old-app");  // none came back: kept
  EXPECT_FALSE(defaults.hasValue("qzone-access_token"));
  EXPECT_EQ(defaultsFile().find(token), std::string::npos);
  // A sender finds the session where the binding stored it.
  TencentOAuth sender(qqconnect::settings::appId.string(), nullptr);
  ASSERT_TRUE(TencentOAuthStore::restore(sender));
  EXPECT_EQ(sender.accessToken(), token);

  unbind(3);
  EXPECT_EQ(rowState(3), "未绑定");
  EXPECT_FALSE(qzoneKeychainToken());
  for (const char* key : {"qzone-access_token", "qzone-expiration_date", "qzone-openid", "qzone-local_appid"})
    EXPECT_FALSE(defaults.hasValue(key)) << key;
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qzone"), (ShareInfo{"qzone", "", "", "", "", false, false}));
  // The next panel finds nothing to restore.
  TencentOAuth next(qqconnect::settings::appId.string(), nullptr);
  EXPECT_FALSE(TencentOAuthStore::restore(next));
}

}  // namespace
}  // namespace tablettest

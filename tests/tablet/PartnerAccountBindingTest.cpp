// The settings panel's Sina Weibo, Tencent Weibo and QQ Zone rows on the real clients against their
// stand-ins: the partner's page filled by script, the session stored where the clients keep it
// (tokens in the keychain, never in the defaults), a cancelled page changing nothing, and unbinding
// taking every stored credential; Tencent Weibo through its app, and QQ Zone through the QQ Zone app
// and the browser (all played by lumora-partner-app), whose every log-in ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TabletFixture.h"
#include "app/PartnerClients.h"
#include "app/TencentWeiboRoute.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Keychain.h"
#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/Settings.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableViewCell.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/QZoneBoard.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "qq-connect/QZoneAppGrant.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/InstalledTestClock.h"
#include "support/PartnerAccountSetUp.h"
#include "support/PastDoubleClick.h"
#include "support/SinaStandin.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "support/TencentStandin.h"
#include "tencent/TencentAppGrant.h"
#include "tablet/TabletScreens.h"
#include "ui/CustomStatusBar.h"
#include "tablet/screens/MoreViewController_iPad.h"
#include "share/screens/ShareViewController.h"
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
  // What a page presented over the panel shows now, for a wait that ran out: its address and
  // whether it still loads, or that none is shown.
  std::string shownPage() {
    auto* presented = panel_->presentedViewController();
    if (!presented) presented = nav_->presentedViewController();
    auto* pageNav = dynamic_cast<kit::NavigationController*>(presented);
    auto* page = pageNav ? dynamic_cast<TCWBAuthorizeViewController*>(pageNav->topViewController()) : nullptr;
    if (!page || !page->webView()) return presented ? "another screen is presented" : "no page is shown";
    return "the page shows " + page->webView()->currentUrl() + (page->webView()->isLoading() ? ", loading" : "");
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
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(2)) == "已绑定"; }, kPageWait)) << shownPage();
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

// How the Tencent Weibo app answers a tap on the panel's row, and what the row, the account and the
// user are told once the user is back in the app.
struct AppAnswer {
  const char* name;
  const char* mode;  // the stand-in app's answer (standins/partner/TencentWeiboApp.h); "silent": none
  bool answersLate;  // once the user is back, the app answers "ok" all the same
  const char* row;
  const char* told;  // what the user is told ("title | message"); "" for nothing
  bool bound;
};

void PrintTo(const AppAnswer& answer, std::ostream* out) { *out << answer.name; }

const AppAnswer kAppAnswers[] = {
    {"AnswersOk", "ok", false, "已绑定", "", true},
    {"AnswersAFailureCode", "code=201", false, "未绑定", "登录失败 | 腾讯微博登录失败", false},
    {"ReturnsWithNoAnswer", "silent", false, "未绑定",
     "登录未完成 | 腾讯微博没有返回登录结果，这次绑定已结束；可以重新绑定", false},
    {"AnswersOnceNoLogInWaits", "silent", true, "未绑定",
     "登录未完成 | 腾讯微博没有返回登录结果，这次绑定已结束；可以重新绑定", false},
};

// The Tencent Weibo app is the stand-in partner app, installed for "tencentweibo": it answers on the
// exchange board and opens the reply scheme, whose handler is the real `lumora`, which hands the URL
// to this test's application; the app is active again once the partner app has ended. The
// application's routes are the app's own (app::PartnerClients, as AppDelegate calls them).
// The partners played outside the app: lumora-partner-app, whose answers come back through the real
// `lumora` program's hand-over.
std::string partner() { return testsupport::buildProgram("standins/lumora-partner-app").string(); }

// Incoming URLs and activations routed to the partner clients, as AppDelegate routes them.
class PartnerRouting : public kit::ApplicationDelegate {
 public:
  bool openUrl(kit::Application&, const std::string& url, const std::string&) override {
    const bool taken = clients.handleOpenURL(url);
    handed.push_back(url);  // once the clients have done with it
    return taken;
  }
  app::PartnerClients clients;
  std::vector<std::string> handed;
};

std::shared_ptr<PartnerRouting>& routing() {
  static std::shared_ptr<PartnerRouting> current;
  return current;
}

void startPartnerRouting() {
  routing() = std::make_shared<PartnerRouting>();
  kit::Application::shared()->launch(routing());
  kit::Application::shared()->startUrlHandover();
}

void stopPartnerRouting() {
  kit::Application::shared()->stopUrlHandover();
  // The application keeps its delegate: leave it one that holds no partner clients.
  kit::Application::shared()->launch(std::make_shared<kit::ApplicationDelegate>());
  routing().reset();
}

class TencentWeiboAppBindingTest : public PartnerAccountBindingTest, public testing::WithParamInterface<AppAnswer> {
 protected:
  void SetUp() override {
    PartnerAccountBindingTest::SetUp();
    startPartnerRouting();
    ASSERT_EQ(testsupport::runProgram({partner(), "install", "tencentweibo"}), 0);
    ASSERT_TRUE(kit::UrlSchemes::registerHandler(app::tencentWeiboReplyScheme(), testsupport::appAsUrlHandler()));
    auto board = kit::Pasteboard::withName(tencentweibo::settings::exchangeBoard.string(), true);
    ASSERT_TRUE(board && (*board)->setString("3.9.5\nTencent Weibo"));
  }
  void TearDown() override {
    stopPartnerRouting();
    PartnerAccountBindingTest::TearDown();
  }

  static std::filesystem::path sharedFile(const std::string& name) { return *kit::SharedFolder::path() / name; }
  static std::string partnerLog() { return kit::files::readAll(sharedFile("partner-tencentweibo.log")).value_or(""); }
  static void scriptTheApp(const std::string& mode) {
    ASSERT_TRUE(
        kit::files::writeAtomically(sharedFile("partner-tencentweibo.script"),
                                    "wblogin " + tencentweibo::settings::exchangeBoard.string() + " " + mode + "\n"));
    (void)kit::files::remove(sharedFile("partner-tencentweibo.log"));
  }
  // Taps the row with the app set to answer `mode`, and waits until the user is back in the app.
  void tapWithTheAppAnswering(const std::string& mode) {
    scriptTheApp(mode);
    kit::simulate::layoutAll();
    kit::TableViewCell* row = panel_->tableView().cellForRow({0, 2});
    ASSERT_TRUE(row && kit::simulate::tap(*row));
    ASSERT_TRUE(spinUntil([] { return partnerLog().find("done") != std::string::npos; })) << partnerLog();
    ASSERT_TRUE(spinUntil([] { return seen(kit::Application::shared()->state()) == kit::ApplicationState::Active; }));
    EXPECT_NE(partnerLog().find("request ok " + tencentweibo::settings::appKey.string()), std::string::npos)
        << partnerLog();
  }
  // The app answers the request left on its board on its own, its reply handed to this application.
  void answerLate() {
    scriptTheApp("ok");
    ASSERT_EQ(testsupport::runProgram({partner(), "--scheme", "tencentweibo", "tencentweibo://sdk"}), 0);
    ASSERT_NE(partnerLog().find("open 0"), std::string::npos) << partnerLog();
  }
};

TEST_P(TencentWeiboAppBindingTest, EveryAnswerEndsTheLogInAndOnlyAWaitedForOneBinds) {
  const AppAnswer& answer = GetParam();
  kit::AlertView::clearShownLog();
  open();
  if (*answer.told) kit::AlertView::queueAnswer(0);
  tapWithTheAppAnswering(answer.mode);
  if (answer.answersLate) answerLate();

  ASSERT_TRUE(spinUntil([&] { return seen(rowState(2)) == answer.row; }));
  EXPECT_FALSE(PartnerAccounts::loggingIn(PartnerAccount::TencentWeibo));
  std::vector<std::string> told;
  for (const auto& alert : kit::AlertView::shownLog()) told.push_back(alert.title + " | " + alert.message);
  EXPECT_EQ(told, *answer.told ? std::vector<std::string>{answer.told} : std::vector<std::string>{});
  if (answer.bound) {
    EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"),
              (ShareInfo{"qq", "qq", "qq", "oauth", standins::tencent::kAppOpenId, true, true}));
    EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), standins::tencent::kAppAccessToken);
    return;
  }
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("qq").on);
  EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), "<none>");
  // Nothing is left under way: a second tap asks the app again.
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  kit::AlertView::queueAnswer(0);
  tapWithTheAppAnswering("silent");
  EXPECT_EQ(rowState(2), "未绑定");
}

INSTANTIATE_TEST_SUITE_P(Answers, TencentWeiboAppBindingTest, testing::ValuesIn(kAppAnswers),
                         [](const testing::TestParamInfo<AppAnswer>& answer) {
                           return std::string(answer.param.name);
                         });

// QQ Zone bound outside the app: the QQ Zone app or the browser is `lumora-partner-app`, whose answer
// comes back through the real `lumora` program's hand-over, and the app is active again as the
// partner quits; both reach the partner clients as the app delegate hands them over. Each log-in
// ends, whatever the partner did and however many facades (a poster makes one per post) came and
// went meanwhile, and an answer after its ending binds nothing.
class QZoneBindingOutsideTheAppTest : public PartnerAccountBindingTest {
 protected:
  enum class Road { QZoneApp, Browser };

  void SetUp() override {
    PartnerAccountBindingTest::SetUp();
    startQQConnect();
    startPartnerRouting();
    ASSERT_TRUE(kit::UrlSchemes::registerHandler(ourScheme(), testsupport::appAsUrlHandler()));
  }
  void TearDown() override {
    for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk", "http"})
      (void)testsupport::runProgram({partner(), "uninstall", scheme});
    (void)kit::UrlSchemes::unregisterHandler(ourScheme());
    stopPartnerRouting();
    PartnerAccountBindingTest::TearDown();
  }
  static kit::Application& app() { return *kit::Application::shared(); }
  static std::string ourScheme() { return "tencent" + qqconnect::settings::appId.string(); }
  static std::filesystem::path shared(const std::string& name) { return *kit::SharedFolder::path() / name; }
  static std::string partnerLog(const char* scheme) {
    return kit::files::readAll(shared(std::string("partner-") + scheme + ".log")).value_or("");
  }
  // The QQ Zone app (answering as `answer` says) or the browser (playing `script`) stands ready.
  void partnerPlays(Road road, const std::string& what) {
    for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk", "http"})
      ASSERT_EQ(testsupport::runProgram({partner(), "uninstall", scheme}), 0);
    if (road == Road::QZoneApp) {
      for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"})
        ASSERT_EQ(testsupport::runProgram({partner(), "install", scheme}), 0);
      ASSERT_TRUE(kit::files::writeAtomically(shared("partner-qzone.answer"), what + "\n"));
    } else {
      ASSERT_EQ(testsupport::runProgram({partner(), "install", "http"}), 0);
      ASSERT_TRUE(kit::files::writeAtomically(shared("partner-http.script"), what + "\n"));
      QQService::AuthorizeSwitches switches;
      switches.browserLink = true;
      qqStandin_->service().setAuthorizeSwitches(switches);
    }
  }
  void tapQZone() {
    kit::simulate::layoutAll();
    kit::TableViewCell* row = panel_->tableView().cellForRow({0, 3});
    ASSERT_TRUE(row && kit::simulate::tap(*row));
  }
  // The partner is a whole program, and so is the `lumora URL` its answer goes through: on a loaded
  // machine their round trip takes tens of seconds.
  [[nodiscard]] bool logInEnded() {
    return spinUntil(
        [&] {
          return seen(PartnerAccounts::loggingIn(PartnerAccount::QZone)) == false &&
                 seen(app().state()) == kit::ApplicationState::Active;
        },
        120s);
  }
  // The titles of the alerts shown since the log was cleared, space-separated.
  static std::string titlesShown() {
    std::string titles;
    for (const auto& alert : kit::AlertView::shownLog()) titles += (titles.empty() ? "" : " ") + alert.title;
    return titles;
  }
  // The state of the log-in request the QQ Zone app read last ("qzapp {...,"state":"<state>"}").
  static std::string lastRequestState() {
    const std::string log = partnerLog("mqzoneopensdkapi");
    const auto at = log.rfind("\"state\":\"");
    if (at == std::string::npos) return {};
    const auto start = at + 9;
    return log.substr(start, log.find('"', start) - start);
  }
  // The board the QQ Zone app was handed last ("url mqzoneopensdkapi://qzapp/<scheme>/<board>/0?...").
  static std::string lastRequestBoard() {
    const std::string log = partnerLog("mqzoneopensdkapi");
    const std::string prefix = "url mqzoneopensdkapi://qzapp/" + ourScheme() + "/";
    const auto at = log.rfind(prefix);
    if (at == std::string::npos) return {};
    const auto start = at + prefix.size();
    return log.substr(start, log.find('/', start) - start);
  }
};

TEST_F(QZoneBindingOutsideTheAppTest, EveryLogInEndsAndALateAnswerBindsNothing) {
  const struct {
    const char* name;
    Road road;
    std::string partnerDoes;    // the QQ Zone app's answer setting, or the browser's script
    bool posterMeanwhile;       // a poster's facade is made and destroyed before the answer comes
    bool lateAnswer;            // the QQ Zone app answers after the log-in was cancelled
    const char* rowAfterwards;  // what the QQ Zone row says once the log-in has ended
  } rows[] = {
      {"the QQ Zone app quits unanswered", Road::QZoneApp, "answer none", false, false, "未绑定"},
      {"the browser quits unanswered", Road::Browser, "# never answers", false, false, "未绑定"},
      {"the QQ Zone app answers after a poster", Road::QZoneApp, "answer login", true, false, "已绑定"},
      {"the browser answers after a poster", Road::Browser, "qqbrowser allow {url}", true, false, "已绑定"},
      {"the QQ Zone app answers after the log-in was cancelled", Road::QZoneApp, "answer none", false, true, "未绑定"},
  };
  open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kit::AlertView::clearShownLog();
    partnerPlays(row.road, row.partnerDoes);
    tapQZone();
    ASSERT_TRUE(PartnerAccounts::loggingIn(PartnerAccount::QZone));
    if (row.posterMeanwhile) {
      // Before the loop turns again, so before any answer can be handed in.
      TencentOAuth poster(qqconnect::settings::appId.string(), nullptr);
    }
    TCLoginViewKit* page = nullptr;
    if (row.road == Road::Browser) {
      page = qzonePage();
      ASSERT_TRUE(page);
      evaluate(*page->webViewController()->webview(), "document.getElementById('browser').click();'asked'");
    }
    ASSERT_TRUE(logInEnded()) << partnerLog("mqzoneopensdkapi") << partnerLog("http");
    ASSERT_TRUE(spinUntil([&] { return seen(rowState(3)) == row.rowAfterwards; }));
    EXPECT_EQ(titlesShown(), std::string(row.rowAfterwards) == "已绑定" ? "" : "登录未完成");
    dismissOverlays();
    if (page) {
      EXPECT_TRUE(spinUntil([&] { return !page->window(); }));
    }
    if (row.lateAnswer) {
      // The QQ Zone app writes its answer on the request's board and opens the app after all.
      const std::string boardName = lastRequestBoard();
      auto board = kit::Pasteboard::withName(boardName, true);
      ASSERT_TRUE(board);
      // With the state the request named, as the app's own answer carries it.
      const kit::Dictionary answer{{"openid", standins::qqconnect::kQZoneAppOpenId},
                                   {"access_token", standins::qqconnect::kQZoneAppToken},
                                   {"expires_in", "7776000"},
                                   {"state", lastRequestState()}};
      ASSERT_TRUE((*board)->setData(kQZoneDataType, kit::archiveToBytes(kit::Value(answer))));
      app().handleIncomingUrl(ourScheme() + "://qzapp/x/0");
      kit::processEvents();
      (void)kit::Pasteboard::remove(boardName);
    }
    if (std::string(row.rowAfterwards) == "已绑定") {
      const std::string token = qzoneKeychainToken().value_or("<none>");
      if (row.road == Road::QZoneApp)
        EXPECT_EQ(token, standins::qqconnect::kQZoneAppToken);
      else
        EXPECT_TRUE(qqStandin_->service().tokenRecord(token));
      unbind(3);
      continue;
    }
    EXPECT_EQ(rowState(3), "未绑定");
    EXPECT_FALSE(qzoneKeychainToken());
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("qzone").on);
    if (row.road != Road::QZoneApp || row.lateAnswer) continue;
    // Nothing is under way: a second tap starts a new log-in (the QQ Zone app is asked again),
    // which ends as the first did.
    const std::size_t asked = partnerLog("mqzoneopensdkapi").size();
    tapQZone();
    EXPECT_TRUE(PartnerAccounts::loggingIn(PartnerAccount::QZone));
    ASSERT_TRUE(logInEnded());
    EXPECT_GT(partnerLog("mqzoneopensdkapi").size(), asked);
    EXPECT_EQ(titlesShown(), "登录未完成 登录未完成");
    dismissOverlays();
    EXPECT_EQ(rowState(3), "未绑定");
  }
}

// A log-in handed to the partner's app or the browser, whose partner takes the request and says
// nothing (played in-process: the program left running, the browser's tab forgotten), on each road
// the panel's rows take. What the partner answers later, it answers as `lumora-partner-app` does, on
// the very request the app gave it, through the real `lumora` program's hand-over.
class LogInOutOfTheAppTest : public PartnerAccountBindingTest {
 protected:
  enum class Road { SinaApp, TencentWeiboApp, QZoneApp, QQBrowser };
  struct RoadCase {
    const char* name;
    Road road;
  };
  static constexpr RoadCase kRoads[] = {{"the Sina Weibo app", Road::SinaApp},
                                        {"the Tencent Weibo app", Road::TencentWeiboApp},
                                        {"the QQ Zone app", Road::QZoneApp},
                                        {"the browser, for QQ Zone", Road::QQBrowser}};

  void SetUp() override {
    PartnerAccountBindingTest::SetUp();
    startQQConnect();
    startPartnerRouting();
    // The Sina Weibo app's answers reach the routing's client, as the app's do: the bindings use it.
    routing()->clients.startUp();
    PartnerAccounts::installPartnerBindings(routing()->clients.sinaweibo());
    TcApiTool::setAppInfo(
        {{"CFBundleDisplayName", "菜谱"},
         {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{ourQQScheme()}}}}}});
    kit::Settings::setOverride("sina.multitasking", "true");
    kit::Settings::setOverride("share.partner_answer_wait_seconds", "120");
    auto board = kit::Pasteboard::withName(tencentweibo::settings::exchangeBoard.string(), true);
    ASSERT_TRUE(board && (*board)->setString("3.9.5\nTencent Weibo"));
    // Whatever the partner opens comes back through `lumora`.
    for (const std::string& scheme : {SinaWeibo::callbackSchemeForKey(sina::settings::appKey.string()),
                                      app::tencentWeiboReplyScheme(), ourQQScheme()})
      ASSERT_TRUE(kit::UrlSchemes::registerHandler(scheme, testsupport::appAsUrlHandler()));
    QQService::AuthorizeSwitches switches;
    switches.browserLink = true;
    qqStandin_->service().setAuthorizeSwitches(switches);
  }
  void TearDown() override {
    for (const char* scheme : kPartnerSchemes) app().unregisterUrlScheme(scheme);
    for (const std::string& scheme : {SinaWeibo::callbackSchemeForKey(sina::settings::appKey.string()),
                                      app::tencentWeiboReplyScheme(), ourQQScheme()})
      (void)kit::UrlSchemes::unregisterHandler(scheme);
    for (const char* key : {"sina.multitasking", "share.partner_answer_wait_seconds"})
      kit::Settings::clearOverride(key);
    stopPartnerRouting();
    PartnerAccountBindingTest::TearDown();
  }
  static constexpr const char* kPartnerSchemes[] = {"sinaweibohdsso", "tencentweibo", "mqzoneopensdkapi", "http"};
  static const char* partnerSchemeOf(Road road) { return kPartnerSchemes[static_cast<int>(road)]; }
  static kit::Application& app() { return *kit::Application::shared(); }
  static std::string ourQQScheme() { return "tencent" + qqconnect::settings::appId.string(); }
  static std::filesystem::path shared(const std::string& name) { return *kit::SharedFolder::path() / name; }
  static int rowOf(Road road) { return road == Road::SinaApp ? 1 : road == Road::TencentWeiboApp ? 2 : 3; }
  static const char* providerOf(Road road) {
    return road == Road::SinaApp ? "sina" : road == Road::TencentWeiboApp ? "qq" : "qzone";
  }
  static PartnerAccount accountOf(Road road) {
    return road == Road::SinaApp           ? PartnerAccount::Sina
           : road == Road::TencentWeiboApp ? PartnerAccount::TencentWeibo
                                           : PartnerAccount::QZone;
  }

  // Taps the road's row (the QQ browser from the page's own link) and waits until the partner has
  // the request.
  void startLogIn(Road road) {
    asked.clear();
    // The partner of this road alone is there; it takes the request and says nothing.
    for (const char* scheme : kPartnerSchemes) app().unregisterUrlScheme(scheme);
    app().registerUrlScheme(partnerSchemeOf(road), [this](const std::string& url) {
      asked.push_back(url);
      return true;
    });
    kit::simulate::layoutAll();
    kit::TableViewCell* row = panel_->tableView().cellForRow({0, rowOf(road)});
    ASSERT_TRUE(row && kit::simulate::tap(*row));
    qqPage = nullptr;
    if (road == Road::QQBrowser) {
      qqPage = qzonePage();
      ASSERT_TRUE(qqPage);
      evaluate(*qqPage->webViewController()->webview(), "document.getElementById('browser').click();'asked'");
    }
    ASSERT_TRUE(spinUntil([&] { return seen(asked.size()) == 1u; }, kPageWait));
    ASSERT_EQ(rowState(rowOf(road)), PartnerAccounts::kLoggingInState);
  }

  // `lumora URL` run from elsewhere, as any local program may; true once the clients have had it.
  bool handOver(const std::string& url) {
    const std::size_t before = routing()->handed.size();
    std::vector<std::string> command = testsupport::appAsUrlHandler();
    command.push_back(url);
    return testsupport::runProgram(command) == 0 &&
           spinUntil([&] { return seen(routing()->handed.size()) == before + 1; }, kPageWait);
  }

  // The partner answers the request it was given, as its app (or the browser) does: allowed, with a
  // token of the stand-in's. True once its answer reached the clients, or once it ended having
  // found nothing to answer (the QQ Zone app's board gone with the log-in let go).
  bool partnerAnswers(Road road) {
    const std::size_t before = routing()->handed.size();
    const std::string request = asked.at(0);
    std::string scheme;
    switch (road) {
      case Road::SinaApp: {
        scheme = "sinaweibohdsso";
        sinaToken = sinaStandin_->service().issueToken(standins::sina::kTestUid);
        EXPECT_TRUE(kit::files::writeAtomically(shared("partner-" + scheme + ".script"),
                                                "open {param:callback_uri}?access_token=" + sinaToken +
                                                    "&uid=" + std::to_string(standins::sina::kTestUid) +
                                                    "&remind_in=3600&expires_in=3600\n"));
        break;
      }
      case Road::TencentWeiboApp:
        scheme = "tencentweibo";
        EXPECT_TRUE(kit::files::writeAtomically(shared("partner-" + scheme + ".script"),
                                                "wblogin " + tencentweibo::settings::exchangeBoard.string() + " ok\n"));
        break;
      case Road::QZoneApp:
        scheme = "mqzoneopensdkapi";
        (void)kit::files::remove(shared("partner-" + scheme + ".script"));  // plays the QQ Zone app
        EXPECT_TRUE(kit::files::writeAtomically(shared("partner-qzone.answer"), "answer login\n"));
        break;
      case Road::QQBrowser:
        scheme = "http";
        EXPECT_TRUE(kit::files::writeAtomically(shared("partner-" + scheme + ".script"), "qqbrowser allow {url}\n"));
        break;
    }
    (void)kit::files::remove(shared("partner-" + scheme + ".log"));
    const std::string partnerProgram = partner();
    const auto status = testsupport::runProgram({partnerProgram, "--scheme", scheme, request});
    const std::string log = kit::files::readAll(shared("partner-" + scheme + ".log")).value_or("");
    if (log.find("qzapp board missing") != std::string::npos) return true;
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("open 0"), std::string::npos) << log;
    return spinUntil([&] { return seen(routing()->handed.size()) == before + 1; }, kPageWait);
  }

  // The token the road's answer binds, as stored.
  std::string boundToken(Road road) {
    if (road == Road::SinaApp) return ShareInfoDao().autoLoadShareInfo("sina").token;
    if (road == Road::TencentWeiboApp) return tencentKeychain(TCWBEngine::kAccessTokenItem);
    return qzoneKeychainToken().value_or("<none>");
  }
  std::string expectedToken(Road road) {
    if (road == Road::SinaApp) return sinaToken;
    if (road == Road::TencentWeiboApp) return standins::tencent::kAppAccessToken;
    if (road == Road::QZoneApp) return standins::qqconnect::kQZoneAppToken;
    const std::string token = qzoneKeychainToken().value_or("<none>");
    return qqStandin_->service().tokenRecord(token) ? token : "<a token of the service's>";
  }
  void unbindAll() {
    for (int row : {1, 2, 3})
      if (rowState(row) == "已绑定") unbind(row);
  }

  std::vector<std::string> asked;    // what the partner was handed
  TCLoginViewKit* qqPage = nullptr;  // the QQ page that handed its log-in to the browser
  std::string sinaToken;
};

// Nothing answers within the bound: the log-in ends there as unknown, told naming the network, the
// row is free, and the partner's answer coming after that binds nothing.
TEST_F(LogInOutOfTheAppTest, ALogInThePartnerNeverAnswersEndsAtTheBoundAndIsTold) {
  open();
  for (const RoadCase& c : kRoads) {
    SCOPED_TRACE(c.name);
    testsupport::InstalledTestClock clock;
    kit::AlertView::clearShownLog();
    ASSERT_NO_FATAL_FAILURE(startLogIn(c.road));

    clock.advance(121s);
    ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }))
        << "still " << rowState(rowOf(c.road)) << " past the bound";
    const auto& told = kit::AlertView::shownLog();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "登录结果未知");
    EXPECT_EQ(told[0].message,
              std::string(PartnerAccounts::networkName(accountOf(c.road))) + "一直没有回应，已停止等待；可以重新绑定");
    EXPECT_FALSE(PartnerAccounts::loggingIn(accountOf(c.road)));
    EXPECT_EQ(rowState(rowOf(c.road)), "未绑定");
    if (qqPage) {
      EXPECT_TRUE(spinUntil([&] { return !qqPage->window(); })) << "the page stayed";
    }
    dismissOverlays();

    ASSERT_TRUE(partnerAnswers(c.road));
    kit::processEvents();
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo(providerOf(c.road)).on);
    EXPECT_EQ(rowState(rowOf(c.road)), "未绑定");
    EXPECT_EQ(kit::AlertView::shownLog().size(), 1u) << "the late answer was told";
    if (c.road != Road::SinaApp) {
      EXPECT_NE(boundToken(c.road), expectedToken(c.road)) << "the late answer's token was kept";
    }
  }
}

// Another program opens our reply scheme during the log-in (bare reply URLs with no state, and a reply
// naming a state of its own): the log-in goes on untold, nothing of it is bound, and the partner's
// own answer then binds.
TEST_F(LogInOutOfTheAppTest, AForeignReplyLeavesTheLogInAndThePartnersAnswerBinds) {
  const std::string sinaScheme = SinaWeibo::callbackSchemeForKey(sina::settings::appKey.string());
  const struct {
    const char* name;
    Road road;
    std::string forged;
  } rows[] = {
      {"Sina Weibo app: a token at the bare callback", Road::SinaApp,
       sinaScheme + "://?access_token=forged-token&uid=4242&remind_in=3600&expires_in=3600"},
      {"Sina Weibo app: a failure at another state", Road::SinaApp,
       sinaScheme + "://sso/0123456789ABCDEF0123456789ABCDEF?error_code=21323&error=invalid_request"},
      {"Tencent Weibo app: a bare reply URL", Road::TencentWeiboApp, app::tencentWeiboReplyScheme() + "://sdk"},
      {"QQ Zone app: a bare answer URL", Road::QZoneApp, ourQQScheme() + "://qzapp/x/0"},
      {"browser: a reply with a state of its own", Road::QQBrowser,
       ourQQScheme() + "://" + qqconnect::settings::replyHost.string() +
           "/?serial=1&state=forged&access_token=forged-token&openid=forged&expires_in=3600"},
  };
  open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kit::AlertView::clearShownLog();
    ASSERT_NO_FATAL_FAILURE(startLogIn(row.road));
    ASSERT_TRUE(handOver(row.forged));
    kit::processEvents();
    EXPECT_TRUE(PartnerAccounts::loggingIn(accountOf(row.road))) << "the forged reply ended the log-in";
    EXPECT_EQ(rowState(rowOf(row.road)), PartnerAccounts::kLoggingInState);
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo(providerOf(row.road)).on) << "the forged reply bound";
    EXPECT_TRUE(kit::AlertView::shownLog().empty());

    ASSERT_TRUE(partnerAnswers(row.road));
    ASSERT_TRUE(spinUntil([&] { return seen(rowState(rowOf(row.road))) == "已绑定"; }, kPageWait));
    EXPECT_EQ(boundToken(row.road), expectedToken(row.road));
    EXPECT_TRUE(kit::AlertView::shownLog().empty());
    unbindAll();
  }
}

// The row that says "绑定中…" asks whether to stop waiting: 继续等待 leaves the log-in, 停止等待
// ends it there, untold, and the partner's answer after that binds nothing. (QQ's browser log-in
// keeps its page over the panel until it ends: its 关闭 ends it, as before.)
TEST_F(LogInOutOfTheAppTest, TheWaitingRowsTapAsksAndStopsTheLogIn) {
  open();
  for (const RoadCase& c : kRoads) {
    if (c.road == Road::QQBrowser) continue;
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    ASSERT_NO_FATAL_FAILURE(startLogIn(c.road));
    const std::string question = std::string(PartnerAccounts::networkName(accountOf(c.road))) + "正在绑定";
    for (const char* answer : {"继续等待", "停止等待"}) {
      SCOPED_TRACE(answer);
      kit::TableViewCell* cell = panel_->tableView().cellForRow({0, rowOf(c.road)});
      ASSERT_TRUE(cell && kit::simulate::tap(*cell));
      ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().size() == 1u; }));
      EXPECT_EQ(kit::AlertView::visibleAlerts()[0]->title(), question);
      ASSERT_TRUE(testsupport::pastDoubleClick());
      kit::Button* button = uitest::findButton(*kit::AlertView::visibleAlerts()[0], answer);
      ASSERT_TRUE(button && kit::simulate::tap(*button));
      ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
      EXPECT_EQ(asked.size(), 1u) << "the tap started another log-in";
    }
    EXPECT_FALSE(PartnerAccounts::loggingIn(accountOf(c.road)));
    EXPECT_EQ(rowState(rowOf(c.road)), "未绑定");
    EXPECT_EQ(kit::AlertView::shownLog().size(), 2u) << "more than the two questions were shown";

    ASSERT_TRUE(partnerAnswers(c.road));
    kit::processEvents();
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo(providerOf(c.road)).on);
    EXPECT_EQ(rowState(rowOf(c.road)), "未绑定");
    EXPECT_EQ(kit::AlertView::shownLog().size(), 2u) << "the late answer was told";
  }
}

// The partner's app (or the browser) is a real program here, `lumora-partner-app`, which takes the
// request and holds it until the test says go, then answers it or ends without a word; the app
// meanwhile starts and sees end other programs of its own. Only the end of the log-in's own program
// ends it, told on the screen that started it, on the phone's share settings as on the tablet's
// panel; an earlier log-in's leftover program ending, a link's opener ending or the window coming
// back to the front leaves it waiting, and the partner's answer then binds.
class ProgramEndsTest : public LogInOutOfTheAppTest, public testing::WithParamInterface<kit::Idiom> {
 protected:
  void SetUp() override {
    LogInOutOfTheAppTest::SetUp();
    for (const char* scheme : kProgramSchemes) ASSERT_EQ(testsupport::runProgram({partner(), "install", scheme}), 0);
    ASSERT_TRUE(kit::files::writeAtomically(shared("partner-qzone.answer"), "answer login\n"));
    kit::NotificationCenter::defaultCenter().addObserver(endsHeard_, kit::kApplicationProgramEndedNotification,
                                                         [this](const kit::Notification&) { ++programsEnded; });
    if (GetParam() == kit::Idiom::Phone) {
      app().setOptions({});
      phone_ = std::make_shared<ShareViewController>();
      phoneNav_ = std::make_shared<kit::NavigationController>(phone_);
      window().setRootViewController(phoneNav_);
      phone_->view().layoutIfNeeded();
    } else {
      open();
    }
  }
  void TearDown() override {
    for (const char* scheme : kProgramSchemes) (void)testsupport::runProgram({partner(), "uninstall", scheme});
    window().setRootViewController(nullptr);
    phoneNav_.reset();
    phone_.reset();
    LogInOutOfTheAppTest::TearDown();
  }
  static constexpr const char* kProgramSchemes[] = {"sinaweibosso",     "sinaweibohdsso", "tencentweibo",
                                                    "mqzoneopensdkapi", "http",           "linktest"};
  static std::string programSchemeOf(Road road) {
    if (road == Road::SinaApp) return kit::Device::isTablet() ? "sinaweibohdsso" : "sinaweibosso";
    return partnerSchemeOf(road);
  }
  static std::string programLog(const std::string& scheme) {
    return kit::files::readAll(shared("partner-" + scheme + ".log")).value_or("");
  }
  static std::size_t requestsTaken(const std::string& scheme) {
    const std::string log = programLog(scheme);
    std::size_t count = 0;
    for (auto at = log.find("url "); at != std::string::npos; at = log.find("url ", at + 1)) ++count;
    return count;
  }

  // A word the test gives a program waiting on it ("await <name>").
  std::string newWord() { return "go-" + std::to_string(++words_); }
  static void say(const std::string& word) { ASSERT_TRUE(kit::files::writeAtomically(shared(word), "go\n")); }

  // What the road's program does once told `word`: answer the request it holds as the partner does,
  // or end without a word.
  std::string scriptFor(Road road, const std::string& word, bool answers) {
    std::string script = "await " + word + "\n";
    if (!answers) return script;
    switch (road) {
      case Road::SinaApp:
        sinaToken = sinaStandin_->service().issueToken(standins::sina::kTestUid);
        return script + "open {param:callback_uri}?access_token=" + sinaToken +
               "&uid=" + std::to_string(standins::sina::kTestUid) + "&remind_in=3600&expires_in=3600\n";
      case Road::TencentWeiboApp:
        return script + "wblogin " + tencentweibo::settings::exchangeBoard.string() + " ok\n";
      case Road::QZoneApp:
        return script + "qzone-app {url}\n";
      case Road::QQBrowser:
        return script + "qqbrowser allow {url}\n";
    }
    return script;
  }

  kit::TableView& table() { return phone_ ? phone_->tableView() : panel_->tableView(); }
  std::string state(int r) {
    auto cell =
        phone_ ? phone_->cellForRow(phone_->tableView(), {0, r}) : panel_->cellForRow(panel_->tableView(), {0, r});
    auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3));
    return label ? label->text() : "";
  }
  void tapRow(int r) {
    kit::simulate::layoutAll();
    kit::TableViewCell* row = table().cellForRow({0, r});
    ASSERT_TRUE(row && kit::simulate::tap(*row));
  }
  void unbindRow(int r) {
    kit::AlertView::queueAnswer(1);
    if (phone_)
      phone_->didSelectRow(phone_->tableView(), {0, r});
    else
      select(r);
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  }

  // Taps the road's row with its program scripted so (QQ's browser from the page's own link) and
  // waits until the program holds the request.
  void startLogIn(Road road, const std::string& script) {
    // With the QQ Zone app there, QQ Zone logs in through it, else through its page and the browser.
    if (const bool wanted = road != Road::QQBrowser; qzoneAppThere_ != wanted) {
      ASSERT_EQ(testsupport::runProgram({partner(), wanted ? "install" : "uninstall", "mqzoneopensdkapi"}), 0);
      qzoneAppThere_ = wanted;
    }
    const std::string scheme = programSchemeOf(road);
    ASSERT_TRUE(kit::files::writeAtomically(shared("partner-" + scheme + ".script"), script));
    const std::size_t before = requestsTaken(scheme);
    ASSERT_NO_FATAL_FAILURE(tapRow(rowOf(road)));
    qqPage = nullptr;
    if (road == Road::QQBrowser) {
      qqPage = qzonePage();
      ASSERT_TRUE(qqPage);
      evaluate(*qqPage->webViewController()->webview(), "document.getElementById('browser').click();'asked'");
    }
    ASSERT_TRUE(spinUntil([&] { return requestsTaken(scheme) == before + 1; }, kPageWait)) << programLog(scheme);
    ++programsStarted;
    ASSERT_EQ(state(rowOf(road)), PartnerAccounts::kLoggingInState);
  }
  // Every program started so far has ended and the app has heard it: the next row starts clean.
  [[nodiscard]] bool allProgramsEnded() {
    return spinUntil([&] { return seen(programsEnded) == programsStarted; }, kPageWait);
  }
  // Says `word` to a program and waits until the app has heard it end, or (the fault) the log-in
  // under way has ended.
  [[nodiscard]] bool programEnds(const std::string& word, PartnerAccount account) {
    const int before = programsEnded;
    say(word);
    return spinUntil([&] { return programsEnded > before || !PartnerAccounts::loggingIn(account); }, kPageWait);
  }

  std::shared_ptr<ShareViewController> phone_;
  std::shared_ptr<kit::NavigationController> phoneNav_;
  int programsEnded = 0;
  int programsStarted = 0;
  int words_ = 0;
  bool qzoneAppThere_ = true;
  kit::LifeGuard endsHeard_;
};

TEST_P(ProgramEndsTest, OnlyTheLogInsOwnProgramEndsItAndItsEndIsTold) {
  enum class Meanwhile { LeftoverEnds, LinkOpenerEnds, WindowRaised, OwnProgramEnds };
  const struct {
    const char* name;
    Meanwhile what;
  } events[] = {{"an earlier log-in's leftover program ends", Meanwhile::LeftoverEnds},
                {"a link's opener the app started ends", Meanwhile::LinkOpenerEnds},
                {"a hand-over with no URL brings the window back", Meanwhile::WindowRaised},
                {"the log-in's own program ends without an answer", Meanwhile::OwnProgramEnds}};
  for (const RoadCase& c : kRoads) {
    for (const auto& event : events) {
      SCOPED_TRACE(std::string(c.name) + ": " + event.name);
      const PartnerAccount account = accountOf(c.road);
      kit::AlertView::clearShownLog();
      std::string leftover;
      if (event.what == Meanwhile::LeftoverEnds) {
        // An earlier log-in, stopped by the user, leaves its program running.
        leftover = newWord();
        ASSERT_NO_FATAL_FAILURE(startLogIn(c.road, scriptFor(c.road, leftover, false)));
        PartnerAccounts::endLogIn(account);
        ASSERT_FALSE(PartnerAccounts::loggingIn(account));
      }
      const bool ownEnds = event.what == Meanwhile::OwnProgramEnds;
      const std::string own = newWord();
      ASSERT_NO_FATAL_FAILURE(startLogIn(c.road, scriptFor(c.road, own, !ownEnds)));

      switch (event.what) {
        case Meanwhile::LeftoverEnds:
          ASSERT_TRUE(programEnds(leftover, account));
          break;
        case Meanwhile::LinkOpenerEnds: {
          const std::string link = newWord();
          ASSERT_TRUE(kit::files::writeAtomically(shared("partner-linktest.script"), "await " + link + "\n"));
          const std::size_t before = requestsTaken("linktest");
          ASSERT_TRUE(app().openUrl("linktest://recipes/42"));
          ASSERT_TRUE(spinUntil([&] { return requestsTaken("linktest") == before + 1; }, kPageWait));
          ++programsStarted;
          ASSERT_TRUE(programEnds(link, account));
          break;
        }
        case Meanwhile::WindowRaised:
          // `lumora` with no URL raises the window; one the user had put away comes back to the
          // front (as the desktop window restored tells the application).
          ASSERT_EQ(testsupport::runProgram(testsupport::appAsUrlHandler()), 0);
          app().enterForeground();
          break;
        case Meanwhile::OwnProgramEnds:
          ASSERT_TRUE(programEnds(own, account));
          break;
      }
      kit::processEvents();

      if (ownEnds) {
        ASSERT_TRUE(allProgramsEnded());
        EXPECT_FALSE(PartnerAccounts::loggingIn(account));
        EXPECT_EQ(state(rowOf(c.road)), "未绑定");
        std::vector<std::string> told;
        for (const auto& alert : kit::AlertView::shownLog()) told.push_back(alert.title + " | " + alert.message);
        EXPECT_EQ(told, std::vector<std::string>{"登录未完成 | " + std::string(PartnerAccounts::networkName(account)) +
                                                 "没有返回登录结果，这次绑定已结束；可以重新绑定"});
        if (qqPage) {
          EXPECT_TRUE(spinUntil([&] { return !qqPage->window(); })) << "the page stayed";
        }
        dismissOverlays();
        continue;
      }
      EXPECT_TRUE(PartnerAccounts::loggingIn(account)) << "another program's end ended the log-in";
      EXPECT_EQ(state(rowOf(c.road)), PartnerAccounts::kLoggingInState);
      EXPECT_TRUE(kit::AlertView::shownLog().empty());
      if (!PartnerAccounts::loggingIn(account)) {
        say(own);
        ASSERT_TRUE(allProgramsEnded());
        dismissOverlays();
        continue;
      }

      say(own);
      ASSERT_TRUE(spinUntil([&] { return seen(state(rowOf(c.road))) == "已绑定"; }, kPageWait))
          << programLog(programSchemeOf(c.road));
      EXPECT_EQ(boundToken(c.road), expectedToken(c.road));
      EXPECT_TRUE(kit::AlertView::shownLog().empty());
      // The log-in's program ends after its answer: that changes nothing.
      ASSERT_TRUE(allProgramsEnded());
      EXPECT_EQ(app().state(), kit::ApplicationState::Active);
      EXPECT_EQ(state(rowOf(c.road)), "已绑定");
      unbindRow(rowOf(c.road));
    }
  }
}

// The question whether to stop waiting goes with its log-in, whatever ends it.
TEST_P(ProgramEndsTest, NoQuestionOutlivesItsLogIn) {
  enum class End { Bound, StopWaiting, OwnProgramEnds, Answer };
  const struct {
    const char* name;
    End how;
    const char* told;  // the title of what the ending tells, if anything
  } ends[] = {{"the bound", End::Bound, "登录结果未知"},
              {"停止等待", End::StopWaiting, nullptr},
              {"the log-in's own program ends unanswered", End::OwnProgramEnds, "登录未完成"},
              {"the partner's answer", End::Answer, nullptr}};
  const Road road = Road::TencentWeiboApp;
  const PartnerAccount account = accountOf(road);
  const std::string question = std::string(PartnerAccounts::networkName(account)) + "正在绑定";
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    testsupport::InstalledTestClock clock;
    kit::AlertView::clearShownLog();
    const std::string own = newWord();
    ASSERT_NO_FATAL_FAILURE(startLogIn(road, scriptFor(road, own, end.how == End::Answer)));
    ASSERT_NO_FATAL_FAILURE(tapRow(rowOf(road)));
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().size() == 1u; }));
    ASSERT_EQ(kit::AlertView::visibleAlerts()[0]->title(), question);

    switch (end.how) {
      case End::Bound:
        clock.advance(121s);
        break;
      case End::StopWaiting: {
        ASSERT_TRUE(testsupport::pastDoubleClick());
        kit::Button* stop = uitest::findButton(*kit::AlertView::visibleAlerts()[0], PartnerAccounts::kStopWaiting);
        ASSERT_TRUE(stop && kit::simulate::tap(*stop));
        break;
      }
      case End::OwnProgramEnds:
      case End::Answer:
        say(own);
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return !PartnerAccounts::loggingIn(account); }, kPageWait));
    kit::processEvents();
    std::vector<std::string> shown;
    for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) shown.push_back(alert->title());
    EXPECT_EQ(shown, end.told ? std::vector<std::string>{end.told} : std::vector<std::string>{});
    dismissOverlays();
    if (state(rowOf(road)) == "已绑定") unbindRow(rowOf(road));
    // Its program, if it still waits, goes its way.
    say(own);
    ASSERT_TRUE(allProgramsEnded());
  }
}

INSTANTIATE_TEST_SUITE_P(Idioms, ProgramEndsTest, testing::Values(kit::Idiom::Tablet, kit::Idiom::Phone),
                         [](const testing::TestParamInfo<kit::Idiom>& idiom) {
                           return std::string(idiom.param == kit::Idiom::Tablet ? "Tablet" : "Phone");
                         });

}  // namespace
}  // namespace tablettest

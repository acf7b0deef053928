// The QQ web log-in through the facade, offscreen with the kit's real web view against the
// stand-in's log-in page: the whole path (form filled by script, redirect caught, the session and
// its store), cancel, the load limit, and the browser path: lumora-partner-app plays the browser
// (page fetched, form posted, the reply opened through the real `lumora` program), forged replies
// ignored.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/SharedFolder.h"
#include "kit/Keychain.h"
#include "kit/Settings.h"
#include "kit/UrlSchemes.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/Window.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/URLTools.h"
#include "support/ChildProcess.h"
#include "support/PageScript.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"
#include "kit/ui/UiFixture.h"

using testsupport::seen;
using testsupport::spinUntil;
using Service = standins::qqconnect::QQConnectService;

namespace {

constexpr auto kWait = std::chrono::seconds(60);

class RecordingSession : public TencentSessionDelegate {
 public:
  void tencentDidLogin() override { calls.push_back("login"); }
  void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
  void tencentDidNotNetWork() override { calls.push_back("no network"); }
  std::vector<std::string> calls;
};

class TCLoginViewKitTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin.pointSettingsHere();
    OpenApi::reset();
    ConfigManager::reset();
    standin.pointOpenApiHere();
    standin.pointLogInPageHere();
    kit::Settings::setOverride("network.kind", "wifi");
    // No QQ Zone app: the log-in takes the web view.
    for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) (void)kit::UrlSchemes::unregisterHandler(scheme);
    TcApiTool::setAppInfo(
        {{"CFBundleDisplayName", "菜谱"},
         {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{"tencent108527364"}}}}}});
    oauth = std::make_unique<TencentOAuth>("108527364", &session);
  }
  void TearDown() override {
    oauth.reset();
    kit::Application::shared()->unregisterUrlScheme("http");
    TcApiTool::setAppInfo({});
    kit::Settings::clearOverride("network.kind");
    ConfigManager::reset();
    OpenApi::reset();
    UiTest::TearDown();
  }
  TCLoginViewKit& kit() { return *oauth->loginViewKit(); }
  // Waits until the log-in page has loaded in the client's window.
  void waitForPage() {
    ASSERT_TRUE(oauth->loginViewKit());
    ASSERT_TRUE(spinUntil(
        [&] {
          TCWebViewController* page = kit().webViewController();
          return page && page->webview() && !page->webview()->isLoading() && page->webview()->title() == "QQ登录";
        },
        kWait));
  }
  void runInPage(const std::string& script) {
    testsupport::evaluatePage(*kit().webViewController()->webview(), script, kWait);
  }
  void submit(const std::string& choice, const std::string& password = Service::kTestPassword) {
    runInPage("document.getElementById('account').value='" + std::string(Service::kTestAccount) +
              "';document.getElementById('password').value='" + password +
              "';document.getElementById('choice').value='" + choice +
              "';document.getElementById('login').submit();'ok'");
  }

  testsupport::QQConnectStandin standin;
  RecordingSession session;
  std::unique_ptr<TencentOAuth> oauth;
};

TEST_F(TCLoginViewKitTest, WebLogInEndToEnd) {
  const std::size_t windowsBefore = kit::Window::windows().size();
  ASSERT_TRUE(oauth->authorize({"add_share"}, true));
  waitForPage();
  // The client's own window is up and key, with its "关闭" button.
  ASSERT_TRUE(kit().window());
  EXPECT_EQ(kit::Window::windows().size(), windowsBefore + 1);
  EXPECT_EQ(kit::Window::keyWindow(), kit().window());
  auto* page = kit().webViewController();
  ASSERT_TRUE(page->navigationItem().leftBarButtonItem());
  EXPECT_EQ(page->navigationItem().leftBarButtonItem()->title(), "关闭");
  // The request carries a fresh state, the scope and the app's redirect.
  const auto sent = standin.requests().withPathEnding("/oauth2.0/m_authorize");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].param("state"), kit().state());
  EXPECT_EQ(sent[0].param("state").size(), 32u);
  EXPECT_EQ(sent[0].param("scope"), "add_share");
  EXPECT_EQ(sent[0].param("redirect_uri"), "auth://auth.qq-connect.example");

  submit("allow");
  ASSERT_TRUE(spinUntil([&] { return !session.calls.empty(); }, kWait));
  EXPECT_EQ(session.calls, std::vector<std::string>{"login"});
  EXPECT_TRUE(oauth->isSessionValid());
  EXPECT_EQ(oauth->openId(), std::optional<std::string>(Service::kTestOpenId));
  ASSERT_TRUE(oauth->accessToken());
  EXPECT_TRUE(standin.service().tokenRecord(*oauth->accessToken()));
  ASSERT_TRUE(spinUntil([&] { return !kit().window(); }, kWait));
  EXPECT_EQ(kit::Window::windows().size(), windowsBefore);

  // What a log-in screen stores, a sender restores.
  ASSERT_TRUE(TencentOAuthStore::save(*oauth));
  TencentOAuth sender("108527364", nullptr);
  ASSERT_TRUE(TencentOAuthStore::restore(sender));
  EXPECT_EQ(sender.accessToken(), oauth->accessToken());
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qzone-access_token"));
}

TEST_F(TCLoginViewKitTest, CancelReportsACancelledLogIn) {
  ASSERT_TRUE(oauth->authorize({"add_share"}, false));
  waitForPage();
  submit("cancel");
  ASSERT_TRUE(spinUntil([&] { return !session.calls.empty(); }, kWait));
  EXPECT_EQ(session.calls, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(oauth->isSessionValid());
}

TEST_F(TCLoginViewKitTest, CloseButtonEndsTheLogInOnce) {
  ASSERT_TRUE(oauth->authorize({"add_share"}, false));
  waitForPage();
  kit().onClickClose();
  kit().doClose();
  ASSERT_TRUE(spinUntil([&] { return !kit().window(); }, kWait));
  EXPECT_EQ(kit().closeCount(), 1);
  EXPECT_EQ(session.calls, std::vector<std::string>{"cancelled"});
}

TEST_F(TCLoginViewKitTest, RedirectWithAnotherStateIsNoLogIn) {
  standin.service().setAuthorizeSwitches({.otherState = "forged"});
  ASSERT_TRUE(oauth->authorize({"add_share"}, false));
  waitForPage();
  submit("allow");
  ASSERT_TRUE(spinUntil([&] { return !session.calls.empty(); }, kWait));
  EXPECT_NE(session.calls[0], "login");
  EXPECT_FALSE(oauth->accessToken());
}

TEST_F(TCLoginViewKitTest, TheStartPageLoadsTwentyOneTimesThenIsRefused) {
  ASSERT_TRUE(oauth->authorize({"add_share"}, false));
  waitForPage();
  // The page's first load counted once already.
  const std::string start = kit().requestUrl();
  unsigned allowed = kit().loginCount();
  while (kit().webViewKitShouldStartLoad(kit(), start, kit::WebNavigationType::Reload)) ++allowed;
  EXPECT_EQ(allowed, kTencentLoginLoadLimit);
  EXPECT_EQ(kit().loginCount(), 0u);
  EXPECT_TRUE(kit().webViewKitShouldStartLoad(kit(), "http://127.0.0.1/other", kit::WebNavigationType::LinkClicked));
}

TEST_F(TCLoginViewKitTest, NoNetworkStartsNothing) {
  kit::Settings::setOverride("network.kind", "none");
  EXPECT_FALSE(oauth->authorize({"add_share"}, false));
  EXPECT_EQ(session.calls, (std::vector<std::string>{"no network", "no network"}));
  EXPECT_TRUE(standin.requests().withPathEnding("/oauth2.0/m_authorize").empty());
}

TEST_F(TCLoginViewKitTest, UndeclaredSchemeShowsTheConfigurationAlert) {
  TcApiTool::setAppInfo({});
  EXPECT_FALSE(oauth->authorize({"add_share"}, false));
  ASSERT_FALSE(kit::AlertView::shownLog().empty());
  EXPECT_EQ(kit::AlertView::shownLog().back().title, "配置错误");
}

TEST_F(TCLoginViewKitTest, QZoneAppLogInIsReportedAndOpensNoWindow) {
  std::vector<std::string> opened;
  for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) {
    kit::Application::shared()->registerUrlScheme(scheme, [&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  const bool started = oauth->authorize({"add_share"}, false);
  for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"})
    kit::Application::shared()->unregisterUrlScheme(scheme);
  ASSERT_TRUE(started);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_FALSE(oauth->loginViewKit());
  ASSERT_TRUE(spinUntil([&] { return !standin.service().reportedActions().empty(); }, kWait));
  EXPECT_EQ(standin.service().reportedActions(), std::vector<std::string>{"10786"});
}

// The browser path: the request the browser got, and the replies the app may be handed.
class TCLoginViewKitBrowserTest : public TCLoginViewKitTest {
 protected:
  // Starts a browser log-in from the page; the browser's request, parsed.
  std::map<std::string, std::string> startBrowserLogIn() {
    kit::Application::shared()->registerUrlScheme("http", [this](const std::string& url) {
      browserUrls.push_back(url);
      return true;
    });
    EXPECT_TRUE(oauth->authorize({"add_share"}, false));
    EXPECT_TRUE(spinUntil([&] { return oauth->loginViewKit() && kit().webViewController(); }, kWait));
    EXPECT_FALSE(kit().webViewKitShouldStartLoad(kit(), "auth://browser?redir=x&fall_to_wv=1",
                                                 kit::WebNavigationType::LinkClicked));
    EXPECT_TRUE(kit().isUseSafari());
    EXPECT_EQ(browserUrls.size(), 1u);
    if (browserUrls.empty()) return {};
    return URLTools::parseURLParams(browserUrls[0].substr(browserUrls[0].find('?') + 1));
  }
  std::string reply(const std::string& fragment) { return "tencent108527364://tauth.qq-connect.example/#" + fragment; }

  std::vector<std::string> browserUrls;
};

TEST_F(TCLoginViewKitBrowserTest, BrowserRequestCarriesKeySerialAndOwnRedirect) {
  const auto request = startBrowserLogIn();
  EXPECT_EQ(request.at("browser"), "1");
  EXPECT_FALSE(request.at("token_key").empty());
  EXPECT_EQ(request.at("serial"), kit().serial());
  EXPECT_EQ(request.at("redirect_uri"), "tencent108527364://auth.qq-connect.example");
}

TEST_F(TCLoginViewKitBrowserTest, RepliesTheBrowserCannotMake) {
  // A reply with neither token nor error is a cancel; a second hand-in of a reply finds nothing.
  const auto request = startBrowserLogIn();
  ASSERT_FALSE(request.empty());
  const std::string bare = reply("serial=" + request.at("serial") + "&state=" + request.at("state"));
  EXPECT_TRUE(TencentOAuth::HandleOpenURL(bare));
  ASSERT_TRUE(spinUntil([&] { return !session.calls.empty(); }, kWait));
  EXPECT_EQ(session.calls, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(TencentOAuth::HandleOpenURL(bare));
}

// The page closed (Escape, as its 关闭) while the browser has the log-in: the user gave it up, so it
// ends as cancelled, and the browser's reply after that finds nothing to take it.
TEST_F(TCLoginViewKitBrowserTest, ClosingThePageWhileTheBrowserIsOutCancels) {
  const auto request = startBrowserLogIn();
  ASSERT_FALSE(request.empty());
  kit::simulate::pressEscape();
  ASSERT_TRUE(spinUntil([&] { return !kit().window(); }, kWait));
  EXPECT_EQ(session.calls, std::vector<std::string>{"cancelled"});
  const std::string late = reply("serial=" + request.at("serial") + "&state=" + request.at("state") +
                                 "&access_token=00&openid=x&expires_in=3600");
  EXPECT_FALSE(TencentOAuth::HandleOpenURL(late));
  EXPECT_EQ(session.calls, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(oauth->accessToken());
}

// Hands every incoming URL to the facade's class operation, as the app's start-up routing does.
class RoutingDelegate : public kit::ApplicationDelegate {
 public:
  bool openUrl(kit::Application&, const std::string& url, const std::string&) override {
    answers.push_back(TencentOAuth::HandleOpenURL(url));
    return answers.back();
  }
  std::vector<bool> answers;
};

// The browser is lumora-partner-app, installed for "http"; its reply reaches this test through the
// real `lumora` program's URL hand-over.
class TCLoginViewKitPartnerBrowserTest : public TCLoginViewKitTest {
 protected:
  void SetUp() override {
    TCLoginViewKitTest::SetUp();
    routing = std::make_shared<RoutingDelegate>();
    kit::Application::shared()->launch(routing);
    kit::Application::shared()->startUrlHandover();
    ASSERT_EQ(testsupport::runProgram({partner(), "install", "http"}), 0);
    ASSERT_TRUE(kit::UrlSchemes::registerHandler("tencent108527364", testsupport::appAsUrlHandler()));
  }
  void TearDown() override {
    (void)testsupport::runProgram({partner(), "uninstall", "http"});
    (void)kit::UrlSchemes::unregisterHandler("tencent108527364");
    kit::Application::shared()->stopUrlHandover();
    TCLoginViewKitTest::TearDown();
  }
  static std::string partner() { return testsupport::buildProgram("standins/lumora-partner-app").string(); }
  static std::filesystem::path shared(const std::string& name) { return *kit::SharedFolder::path() / name; }
  std::string browserLog() { return kit::files::readAll(shared("partner-http.log")).value_or(""); }
  // A browser log-in from the page, the partner browser playing `mode`; returns once it is done.
  void logInThroughBrowser(const std::string& mode) {
    (void)std::filesystem::remove(shared("partner-http.log"));
    ASSERT_TRUE(kit::files::writeAtomically(shared("partner-http.script"), "qqbrowser " + mode + " {url}\n"));
    ASSERT_TRUE(oauth->authorize({"add_share"}, false));
    ASSERT_TRUE(spinUntil([&] { return oauth->loginViewKit() && kit().webViewController(); }, kWait));
    EXPECT_FALSE(kit().webViewKitShouldStartLoad(kit(), "auth://browser?redir=x&fall_to_wv=1",
                                                 kit::WebNavigationType::LinkClicked));
    ASSERT_TRUE(spinUntil([&] { return browserLog().find("done") != std::string::npos; }, kWait)) << browserLog();
  }

  std::shared_ptr<RoutingDelegate> routing;
};

TEST_F(TCLoginViewKitPartnerBrowserTest, Replies) {
  struct Case {
    const char* mode;
    std::function<void(Service::AuthorizeSwitches&)> switches;
    std::vector<std::string> calls;  // what the session hears
    bool opened;                     // whether the reply was taken
  };
  const std::vector<Case> cases = {
      {"allow", {}, {"login"}, true},
      {"allow", [](auto& s) { s.dropExpiresIn = true; }, {"failed"}, true},
      {"allow", [](auto& s) { s.zeroExpiresIn = true; }, {"failed"}, true},
      {"allow", [](auto& s) { s.errorCode = "100044"; }, {"failed"}, true},
      {"cancel", {}, {"cancelled"}, true},
      {"forge-state", {}, {}, false},
      {"forge-serial", {}, {}, false},
      {"forge-cb", {}, {"login"}, true},  // the script name is refused, the log-in stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Service::AuthorizeSwitches switches;
    if (c.switches) c.switches(switches);
    standin.service().setAuthorizeSwitches(switches);
    session.calls.clear();
    routing->answers.clear();
    oauth = std::make_unique<TencentOAuth>("108527364", &session);
    logInThroughBrowser(c.mode);
    const std::string log = browserLog();
    EXPECT_NE(log.find("page 200"), std::string::npos) << log;
    EXPECT_NE(log.find("open 0"), std::string::npos) << log;
    // The hand-over ends only after this app has answered the URL.
    ASSERT_EQ(routing->answers, std::vector<bool>{c.opened});
    if (!c.calls.empty()) {
      ASSERT_TRUE(spinUntil([&] { return !session.calls.empty(); }, kWait));
    }
    ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));  // no call beyond those
    EXPECT_EQ(session.calls, c.calls);
    if (c.calls == std::vector<std::string>{"login"}) {
      // The scrambled token came back whole, and the stand-in knows it.
      ASSERT_TRUE(oauth->accessToken());
      EXPECT_TRUE(standin.service().tokenRecord(*oauth->accessToken()));
      EXPECT_EQ(oauth->openId(), std::optional<std::string>(Service::kTestOpenId));
    }
  }
  standin.service().setAuthorizeSwitches({});
}

}  // namespace

// Logging in to Tencent Weibo: the platform's web page (offscreen, its form filled by script) and the
// Tencent Weibo app (the stand-in partner app answering on the exchange board).

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string_view>

#include "kit/Files.h"
#include "kit/Settings.h"
#include "kit/Pasteboard.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "partners/tencent-weibo/EngineFixture.h"
#include "support/ChildProcess.h"
#include "support/ColourContrast.h"
#include "support/PageScript.h"

namespace tcwbtest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class TCWBWebLogInTest : public EngineTest {
 protected:
  TCWBAuthorizeViewController* page() {
    auto* nav = dynamic_cast<kit::NavigationController*>(root_->presentedViewController());
    return nav ? dynamic_cast<TCWBAuthorizeViewController*>(nav->topViewController()) : nullptr;
  }
  std::string evaluate(const std::string& script) {
    return testsupport::evaluatePage(*page()->webView(), script, kWait);
  }
  // Starts a log-in and waits until the page shows its form.
  void openPage(TCWBEngine& engine, Caller& caller) {
    engine.logInWithDelegate(caller.callbacks());
    ASSERT_TRUE(spinUntil([&] { return seen(page()) != nullptr; }, kWait));
    ASSERT_TRUE(spinUntil(
        [&] {
          return !page()->webView()->isLoading() &&
                 page()->webView()->currentUrl().find("/cgi-bin/oauth2/authorize/ios") != std::string::npos;
        },
        kWait));
    ASSERT_EQ(evaluate("document.getElementById('account') ? 'form' : 'none'"), "form");
  }
  void submit(const std::string& account, const std::string& password, const std::string& choice) {
    evaluate("document.getElementById('account').value = '" + account +
             "'; document.getElementById('password').value = '" + password + "'; document.getElementById('" + choice +
             "').click(); 'sent'");
  }
};

TEST_F(TCWBWebLogInTest, TheTokenComesFromTheRedirectAndASecondEngineFindsIt) {
  auto engine = makeEngine();
  Caller caller;
  openPage(*engine, caller);
  const std::string tree = std::regex_replace(root_->presentedViewController()->view().dumpTree(),
                                              std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  EXPECT_EQ(kit::simulate::compareWithFile(tree, expectedPath("partners/tencent-weibo/expected/authorize_page.txt")),
            "");
  const auto asked = standin_->requests().withPathEnding("/cgi-bin/oauth2/authorize/ios");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].param("client_id"), tencentweibo::settings::appKey.string());
  EXPECT_EQ(asked[0].param("redirect_uri"), kRedirect);
  EXPECT_EQ(asked[0].param("htmlVersion"), "1");

  submit("lumora-test", "lumora-pass", "allow");
  ASSERT_TRUE(waitFor(caller));
  ASSERT_EQ(caller.successes.size(), 1u);
  EXPECT_TRUE(spinUntil([&] { return seen(root_->presentedViewController()) == nullptr; }, kWait));
  EXPECT_TRUE(engine->isLoggedIn());
  EXPECT_EQ(engine->name(), standins::tencent::kUserName);
  EXPECT_EQ(engine->openId(), standins::tencent::kOpenId);
  auto grant = standin_->service().grantForToken(engine->accessToken());
  ASSERT_TRUE(grant);
  EXPECT_EQ(engine->refreshToken(), grant->refreshToken);

  auto second = makeEngine();
  EXPECT_EQ(second->accessToken(), engine->accessToken());
  EXPECT_EQ(second->name(), engine->name());
  EXPECT_EQ(second->refreshToken(), engine->refreshToken());
  EXPECT_FALSE(second->isSSOAuth());
  EXPECT_NEAR(second->expireTime(), engine->expireTime(), 1.0);
}

TEST_F(TCWBWebLogInTest, ATokenOutsideTheRedirectIsNotTaken) {
  standin_->service().setDecoyPage(true);
  auto engine = makeEngine();
  Caller caller;
  openPage(*engine, caller);
  submit("lumora-test", "lumora-pass", "allow");
  ASSERT_TRUE(waitFor(caller));
  ASSERT_EQ(caller.successes.size(), 1u);
  EXPECT_FALSE(standin_->requests().withPathEnding("/decoy").empty());
  EXPECT_NE(engine->accessToken(), "decoy-token");
  EXPECT_TRUE(standin_->service().grantForToken(engine->accessToken()));
}

TEST_F(TCWBWebLogInTest, CancellingReportsError101With203) {
  auto engine = makeEngine();
  Caller byPage;
  openPage(*engine, byPage);
  submit("", "", "cancel");
  ASSERT_TRUE(waitFor(byPage));
  ASSERT_EQ(byPage.failures.size(), 1u);
  EXPECT_EQ(byPage.failures[0]->code, 101);
  EXPECT_EQ(byPage.failures[0]->codeKey(), "203");
  EXPECT_FALSE(engine->isLoggedIn());

  // The Cancel button, before the page has loaded (the stand-in holds the page until the end).
  standin_->misbehaviour().add({standins::Fault::Hold, {}, "authorize"});
  Caller byButton;
  engine->logInWithDelegate(byButton.callbacks());
  ASSERT_TRUE(spinUntil([&] { return seen(page()) != nullptr; }, kWait));
  ASSERT_TRUE(spinUntil([&] { return seen(standin_->requests().inFlight()) == 1; }, kWait));
  auto* cancel = page()->navigationItem().leftBarButtonItem();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->title(), "取消");
  cancel->action()();
  ASSERT_TRUE(waitFor(byButton));
  standin_->misbehaviour().clear();
  ASSERT_EQ(byButton.failures.size(), 1u);
  EXPECT_EQ(byButton.failures[0]->codeKey(), "203");
  EXPECT_TRUE(kit::Keychain::secret(engine->serviceName(), TCWBEngine::kAccessTokenItem).error().code ==
              kit::ErrorCode::NotFound);
}

// On the app's light navigation bar the page's "取消" reads as drawn (at least 4.5 : 1, inside the
// button's border), and a tap on it ends the log-in as cancelled.
TEST_F(TCWBWebLogInTest, TheCancelButtonReadsOnTheAppsBarAndATapCancels) {
  kit::NavigationBar::setDefaultBackgroundImage(kit::imageNamed("navigationBg.png"));  // as the app starts
  struct PlainBars {
    ~PlainBars() { kit::NavigationBar::setDefaultBackgroundImage(kit::Image()); }
  } plainBarsAfter;
  auto engine = makeEngine();
  Caller caller;
  openPage(*engine, caller);
  kit::BarButtonItem* item = page()->navigationItem().leftBarButtonItem();
  ASSERT_NE(item, nullptr);
  const std::shared_ptr<kit::View> cancel = item->barView();
  kit::simulate::layoutAll();
  const kit::Image shot = window().renderImage();
  const kit::Rect inside = cancel->convertRectTo(cancel->bounds(), nullptr).insetBy(6, 4);
  EXPECT_GE(testsupport::contrastWithin(shot, shot.width() / window().bounds().width(), inside), 4.5);

  ASSERT_TRUE(kit::simulate::tap(*cancel));
  ASSERT_TRUE(waitFor(caller));
  ASSERT_EQ(caller.failures.size(), 1u);
  EXPECT_EQ(caller.failures[0]->codeKey(), "203");
}

TEST_F(TCWBWebLogInTest, APageThatDoesNotLoadFailsTheLogInAtOnce) {
  // Nobody listens where the page should come from: the page closes and the caller hears why.
  kit::Settings::setOverride("tencentweibo.open_host", "http://127.0.0.1:1");
  auto engine = makeEngine();
  Caller caller;
  engine->logInWithDelegate(caller.callbacks());
  ASSERT_TRUE(waitFor(caller));
  ASSERT_EQ(caller.failures.size(), 1u);
  ASSERT_TRUE(caller.failures[0]);
  EXPECT_EQ(caller.failures[0]->domain, kTCWBNetworkDomain);
  EXPECT_TRUE(spinUntil([&] { return seen(root_->presentedViewController()) == nullptr; }, kWait));
  EXPECT_FALSE(engine->isLoggedIn());
}

TEST_F(TCWBWebLogInTest, TheRedirectMustCarryAFragment) {
  EXPECT_EQ(TCWBAuthorizeViewController::redirectFragment("http://r/cb#access_token=a&x=1", "http://r/cb"),
            "access_token=a&x=1");
  EXPECT_EQ(TCWBAuthorizeViewController::redirectFragment("http://r/cb?access_token=a", "http://r/cb"), "");
  EXPECT_EQ(TCWBAuthorizeViewController::redirectFragment("http://evil/cb#access_token=a", "http://r/cb"),
            std::nullopt);
  EXPECT_EQ(TCWBAuthorizeViewController::redirectFragment("http://r/cbx#access_token=a", "http://r/cb"), std::nullopt);
}

// The Tencent Weibo app is the stand-in partner app, installed for "tencentweibo"; its answers come
// back through the app's "wb" scheme, which here only records the URL.
class TCWBAppLogInTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto& app = *kit::Application::shared();
    app.launch(std::make_shared<kit::ApplicationDelegate>());
    ASSERT_EQ(testsupport::runProgram({partner(), "install", "tencentweibo"}), 0);
    ASSERT_EQ(testsupport::runProgram({partner(), "install", replyScheme()}), 0);
    setVersion("3.9.5");
  }
  static std::string partner() { return testsupport::buildProgram("standins/lumora-partner-app").string(); }
  static std::string replyScheme() { return "wb" + tencentweibo::settings::appKey.string(); }
  static std::string board() { return tencentweibo::settings::exchangeBoard.string(); }
  void setVersion(const std::string& version) {
    auto pasteboard = kit::Pasteboard::withName(board(), true);
    ASSERT_TRUE(pasteboard);
    ASSERT_TRUE((*pasteboard)->setString(version + "\nTencent Weibo"));
  }
  std::string partnerLog() {
    return kit::files::readAll(*kit::SharedFolder::path() / "partner-tencentweibo.log").value_or("");
  }
  // Starts an app log-in answered with `mode` and waits until the partner app has finished.
  void logInThroughTheApp(TCWBEngine& engine, Caller& caller, const std::string& mode) {
    ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "partner-tencentweibo.script",
                                            "wblogin " + board() + " " + mode + "\n"));
    (void)kit::files::remove(*kit::SharedFolder::path() / "partner-tencentweibo.log");
    engine.logInWithDelegate(caller.callbacks());
    ASSERT_TRUE(spinUntil([&] { return partnerLog().find("done") != std::string::npos; }, kWait)) << partnerLog();
    ASSERT_TRUE(
        spinUntil([&] { return seen(kit::Application::shared()->state()) == kit::ApplicationState::Active; }, kWait));
    EXPECT_EQ(root_->presentedViewController(), nullptr);  // no web page
    EXPECT_NE(partnerLog().find("request ok " + tencentweibo::settings::appKey.string() + " Lumora"), std::string::npos)
        << partnerLog();
  }
};

std::string replyUrl() { return "wb" + tencentweibo::settings::appKey.string() + "://sdk/login"; }

TEST_F(TCWBAppLogInTest, TheAppsReplyReachesTheEngineThatAskedAndTheKeychain) {
  auto starter = makeEngine();
  Caller caller;
  logInThroughTheApp(*starter, caller, "ok");
  EXPECT_EQ(caller.outcomes(), 0u);  // until the application hands the reply over
  EXPECT_TRUE(starter->waitsForApp());

  EXPECT_TRUE(TCWBEngine::handleAppReply(replyUrl()));
  ASSERT_EQ(caller.successes.size(), 1u);
  EXPECT_FALSE(starter->waitsForApp());
  EXPECT_EQ(starter->accessToken(), "sso-access-token");
  EXPECT_TRUE(starter->isSSOAuth());

  auto later = makeEngine();
  EXPECT_EQ(later->accessToken(), "sso-access-token");
  EXPECT_EQ(later->openId(), "SSOOPENID0123456789");
  EXPECT_EQ(later->name(), "sso_user");
  EXPECT_TRUE(later->isSSOAuth());  // taken from the keychain
  // The reply counts once: the same URL again is not a log-in.
  EXPECT_FALSE(TCWBEngine::handleAppReply(replyUrl()));
  EXPECT_EQ(caller.outcomes(), 1u);

  // The open platform takes the app's token as it takes one from its log-in page.
  Caller poster;
  later->postTextTweet("json", "经应用登录", "127.0.0.1", std::nullopt, std::nullopt, {}, poster.callbacks());
  ASSERT_TRUE(waitFor(poster, 1));
  ASSERT_EQ(poster.successes.size(), 1u);
  EXPECT_EQ(poster.successes[0].find("ret")->asInteger(), 0) << poster.successes[0].toJson();
}

// A failure code ends the log-in as failed: this exchange's failure has no field for our state, and
// binds nothing. A reply that does not read (badly signed, cut short, garbled) or whose token names
// another log-in's state is dropped: any program may open our scheme, so the log-in waits on for
// the app's own answer, and nothing is stored. Another "wb" scheme is no reply at all.
TEST_F(TCWBAppLogInTest, FailureCodesBadRepliesAndStrayUrls) {
  for (const char* mode :
       {"code=2", "code=201", "code=202", "code=204", "code=999", "badsig", "short", "garbage", "stranger"}) {
    SCOPED_TRACE(mode);
    const bool readable = std::string_view(mode).starts_with("code=");
    auto engine = makeEngine();
    Caller caller;
    logInThroughTheApp(*engine, caller, mode);
    EXPECT_EQ(TCWBEngine::handleAppReply(replyUrl()), readable);
    EXPECT_EQ(caller.successes.size(), 0u);
    EXPECT_EQ(keychainItem(*engine, TCWBEngine::kAccessTokenItem), "<none>");
    if (readable) {
      ASSERT_EQ(caller.failures.size(), 1u);
      EXPECT_FALSE(caller.failures[0]);
      EXPECT_FALSE(engine->waitsForApp());
      EXPECT_TRUE(TCWBEngine::reloadFlag());
      continue;
    }
    EXPECT_EQ(caller.outcomes(), 0u) << "a reply that is none of ours ended the log-in";
    EXPECT_TRUE(engine->waitsForApp());
    engine->abandonLogIn();
  }
  auto engine = makeEngine();
  Caller caller;
  logInThroughTheApp(*engine, caller, "ok");
  EXPECT_FALSE(TCWBEngine::handleAppReply("wb1" + tencentweibo::settings::appKey.string() + "://sdk/login"));
  EXPECT_TRUE(engine->waitsForApp());
  EXPECT_EQ(caller.outcomes(), 0u);
  EXPECT_TRUE(TCWBEngine::handleAppReply(replyUrl()));
  EXPECT_FALSE(TCWBEngine::handleAppReply(replyUrl()));
  EXPECT_EQ(caller.successes.size(), 1u);
}

// A log-in that no longer waits for the app (it was let go, its engine is gone) ends untold, and the
// app's reply coming after that is not read: nothing reaches the keychain.
TEST_F(TCWBAppLogInTest, AReplyNoLogInWaitsForIsNotStored) {
  const struct {
    const char* name;
    std::function<void(std::unique_ptr<TCWBEngine>&)> stopWaiting;
  } cases[] = {
      {"let go", [](auto& engine) { engine->abandonLogIn(); }},
      {"engine gone", [](auto& engine) { engine.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = makeEngine();
    Caller caller;
    logInThroughTheApp(*engine, caller, "ok");
    c.stopWaiting(engine);
    ASSERT_EQ(caller.failures.size(), 0u);
    EXPECT_FALSE(TCWBEngine::handleAppReply(replyUrl()));
    EXPECT_EQ(caller.successes.size(), 0u);
    EXPECT_EQ(makeEngine()->accessToken(), "");
  }
}

TEST_F(TCWBAppLogInTest, AnOlderAppOrNoAppMeansTheWebPage) {
  for (const char* version : {"3.9.4", "3.9", ""}) {
    SCOPED_TRACE(version);
    setVersion(version);
    EXPECT_FALSE(WBApi::isWeiboAppSupport());
  }
  setVersion("3.10");
  EXPECT_TRUE(WBApi::isWeiboAppSupport());
  ASSERT_EQ(testsupport::runProgram({partner(), "uninstall", "tencentweibo"}), 0);
  EXPECT_FALSE(WBApi::isWeiboAppSupport());
  auto engine = makeEngine();
  Caller caller;
  engine->logInWithDelegate(caller.callbacks());
  EXPECT_NE(root_->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace tcwbtest

// The Sina Weibo client's log-ins against the stand-in: the open platform's page in the dialog
// (filled by script), the Sina Weibo app played by lumora-partner-app on a phone and a tablet, how
// every answer maps, and the stored log-in.

#include <gtest/gtest.h>

#include <set>

#include <sstream>

#include "kit/CookieStore.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/Timer.h"
#include "kit/ui/Simulate.h"
#include "partners/sina/SinaTestSupport.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PageScript.h"
#include "support/PastDoubleClick.h"

namespace {

using namespace std::chrono_literals;
using sinatest::SinaFixture;
using testsupport::seen;
using testsupport::spinUntil;

constexpr auto kPageWait = 30s;

class SinaWeiboTest : public SinaFixture {
 protected:
  void SetUp() override {
    SinaFixture::SetUp();
    log_.emplace();
    kit::setLogLevel(kit::LogLevel::Debug);
  }
  void TearDown() override {
    kit::setLogLevel(kit::LogLevel::Info);
    log_.reset();
    if (auto* app = kit::Application::shared()) {
      app->unregisterUrlScheme("sinaweibosso");
      app->unregisterUrlScheme("sinaweibohdsso");
      app->setOptions({});
    }
    SinaFixture::TearDown();
  }

  SinaWeiboAuthorizeView* dialog() { return uitest::findView<SinaWeiboAuthorizeView>(window()); }
  std::string evaluate(kit::WebView& web, const std::string& script) {
    return testsupport::evaluatePage(web, script, kPageWait);
  }
  // Opens the dialog and waits for the authorization page.
  SinaWeiboAuthorizeView* openDialog() {
    kit::Settings::setOverride("sina.multitasking", "false");
    client_->logIn();
    SinaWeiboAuthorizeView* shown = dialog();
    if (!shown) return nullptr;
    const bool loaded =
        spinUntil([&] { return shown->webView().title() == "授权" && !shown->webView().isLoading(); }, kPageWait);
    EXPECT_TRUE(loaded) << shown->webView().currentUrl();
    return loaded ? shown : nullptr;
  }
  void submit(SinaWeiboAuthorizeView& shown, const std::string& account, const std::string& choice) {
    evaluate(shown.webView(), "document.getElementById('account').value='" + account +
                                  "';document.getElementById('password').value='lumora-pass';"
                                  "document.getElementById('" +
                                  choice + "').click();'sent'");
  }

  std::optional<testsupport::LogCapture> log_;
};

TEST_F(SinaWeiboTest, WebLogInRefusesTheRedirectAndExchangesTheCode) {
  kit::CookieStore::setCookie(standin_->baseUrl() + "/", {.name = "SUB", .value = "old-session"});
  kit::CookieStore::setCookie("http://localhost:8/", {.name = "other", .value = "kept"});
  SinaWeiboAuthorizeView* shown = openDialog();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl(standin_->baseUrl() + "/").empty());
  EXPECT_EQ(kit::CookieStore::cookiesForUrl("http://localhost:8/").size(), 1u) << "another site's cookie stays";

  std::string tree = window().dumpTree();
  for (auto at = tree.find(standin_->baseUrl()); at != std::string::npos; at = tree.find(standin_->baseUrl()))
    tree.replace(at, standin_->baseUrl().size(), "<open-platform>");
  EXPECT_EQ(kit::simulate::compareWithFile(tree, expectedPath("partners/sina/expected/authorize_dialog.txt")), "");

  submit(*shown, "lumora-test", "allow");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogIn"});
  EXPECT_EQ(client_->userID(), std::to_string(standins::sina::kTestUid));
  EXPECT_EQ(standin_->service().tokenState(client_->accessToken()), standins::sina::SinaService::TokenState::Valid);
  EXPECT_EQ(client_->expirationDate(), kit::Date{kNow + 86400});
  EXPECT_EQ(client_->refreshToken(), "refresh-" + std::to_string(standins::sina::kTestUid));
  EXPECT_TRUE(client_->isAuthValid());
  ASSERT_TRUE(spinUntil([&] { return seen(dialog()) == nullptr; })) << "the dialog hides";

  // The redirect was refused: nothing loaded the redirect address, and the code went by POST body.
  const auto exchange = standin_->requests().all().back();
  EXPECT_EQ(exchange.path, "/2/oauth2/access_token");
  EXPECT_EQ(exchange.query, "");
  ASSERT_NE(exchange.part("code"), nullptr);
  EXPECT_EQ(exchange.part("client_secret")->content, sina::settings::appSecret.string());
  EXPECT_EQ(exchange.part("redirect_uri")->content, sina::settings::redirectUri.string());
  // Nothing secret in the log.
  EXPECT_EQ(log_->text().find(client_->accessToken()), std::string::npos) << log_->text();
  EXPECT_EQ(log_->text().find(exchange.part("code")->content), std::string::npos) << log_->text();
  EXPECT_EQ(log_->text().find(sina::settings::appSecret.string()), std::string::npos) << log_->text();
  EXPECT_NE(log_->text().find("access token result = "), std::string::npos);
}

TEST_F(SinaWeiboTest, WebLogInCancelledOrRefusedOrClosed) {
  // The page's cancel button: error 21330 is a cancel.
  SinaWeiboAuthorizeView* shown = openDialog();
  ASSERT_TRUE(shown);
  submit(*shown, "lumora-test", "cancel");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"cancel"});

  // A wrong password shows the page again; the dialog's close button cancels.
  recorder_.events.clear();
  ASSERT_TRUE(spinUntil([&] { return seen(dialog()) == nullptr; }));
  shown = openDialog();
  ASSERT_TRUE(shown);
  submit(*shown, "nobody", "allow");
  ASSERT_TRUE(spinUntil(
      [&] { return evaluate(shown->webView(), "document.getElementById('notice').textContent") == "用户名或密码错误"; },
      kPageWait));
  EXPECT_TRUE(recorder_.events.empty());
  ASSERT_TRUE(kit::simulate::tap(shown->closeButton()));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"cancel"});
  EXPECT_FALSE(client_->isLoggedIn());
}

TEST_F(SinaWeiboTest, AnUnknownAppKeyFailsWithTheServicesCode) {
  client_ = std::make_unique<SinaWeibo>("1111111111", "secret", sina::settings::redirectUri.string(), &recorder_);
  kit::Settings::setOverride("sina.multitasking", "false");
  client_->logIn();
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"fail 21324"});
  EXPECT_EQ(recorder_.error->localizedDescription, "unknown client_id");
  EXPECT_EQ(*recorder_.error->userInfo.at("error").find("error")->asString(), "invalid_client");
}

TEST_F(SinaWeiboTest, ALogInPageThatDoesNotLoadFailsTheLogInWithItsReason) {
  // Nobody listens where the page should come from: the dialog does not stay up empty.
  kit::Settings::setOverride("sina.open_platform_url", "http://127.0.0.1:1");
  kit::Settings::setOverride("sina.multitasking", "false");
  client_->logIn();
  ASSERT_TRUE(waitForEvents(1, kPageWait));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"fail " + std::to_string(kSinaWeiboSDKErrorCodePageLoadFailed)});
  EXPECT_FALSE(recorder_.error->localizedDescription.empty());
  ASSERT_TRUE(spinUntil([&] { return seen(dialog()) == nullptr; })) << "the dialog hides";
  EXPECT_FALSE(client_->isLoggedIn());
}

// The open platform takes the page's request and never answers: at the load's bound the dialog
// stays, its indicator stopped, and the page says so with "重试" in its place; the log-in has not
// ended. "重试" loads the page again.
TEST_F(SinaWeiboTest, ALogInPageThatNeverAnswersSaysSoAndLoadsAgainOnRetry) {
  standin_->misbehaviour().add({.fault = standins::Fault::Hang, .match = "/2/oauth2/authorize", .times = 1});
  const auto asked = [&] { return standin_->requests().withPathEnding("/2/oauth2/authorize").size(); };
  kit::Settings::setOverride("sina.multitasking", "false");
  client_->logIn();
  SinaWeiboAuthorizeView* shown = dialog();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(spinUntil([&] { return shown->webView().isLoading() && seen(asked()) == 1u; }, kPageWait));

  clock_.advance(std::chrono::seconds(kit::Settings::positiveInteger("web.page_load_seconds")));
  ASSERT_TRUE(spinUntil([&] { return shown->webView().showsUnansweredNotice(); }));
  EXPECT_EQ(dialog(), shown);
  EXPECT_FALSE(shown->indicatorView().isAnimating());
  EXPECT_TRUE(recorder_.events.empty()) << "the log-in waits for the retry or the close button";
  EXPECT_NE(uitest::findLabel(*shown, kit::WebView::kUnansweredNotice), nullptr);
  EXPECT_TRUE(kit::runningTimers().empty()) << "nothing waits while the notice shows";

  kit::Button* retry = uitest::findButton(*shown, kit::WebView::kRetryTitle);
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(testsupport::pastDoubleClick());
  ASSERT_TRUE(kit::simulate::tap(*retry));
  ASSERT_TRUE(
      spinUntil([&] { return shown->webView().title() == "授权" && !shown->webView().isLoading(); }, kPageWait));
  EXPECT_EQ(asked(), 2u);
  EXPECT_FALSE(shown->indicatorView().isAnimating());
  ASSERT_TRUE(kit::simulate::tap(shown->closeButton()));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"cancel"});
}

TEST_F(SinaWeiboTest, RedirectsAreRefusedAndOnlyCodesOrErrorsEndTheDialog) {
  auto shown = SinaWeiboAuthorizeView::create(
      {{"redirect_uri", "https://cb.example/"}, {"client_id", sina::settings::appKey.string()}}, client_.get());
  shown->show();
  // A real window draws the page over the views beside it: the close button lies clear of it.
  EXPECT_FALSE(shown->closeButton().frame().intersects(shown->webView().frame()));
  const std::string platform = standin_->baseUrl() + "/2/oauth2/";
  struct Case {
    std::string url;
    bool allowed;
    std::string event;
  };
  const Case cases[] = {
      {"https://other.example/page?code=1", true, ""},
      {platform + "authorize?client_id=k", true, ""},
      {"https://cb.example/?state=only", false, ""},  // refused, and the dialog stays
      {platform + "https://cb.example/?error_code=21301&error=x", false, "fail 21301"},
      {"https://cb.example/?code=abc", false, "code"},
  };
  for (const auto& c : cases) {
    recorder_.events.clear();
    EXPECT_EQ(shown->shouldStartLoad(shown->webView(), c.url, kit::WebNavigationType::Other), c.allowed) << c.url;
    if (c.event == "code") {
      // The client trades the code at once.
      const standins::RecordedRequest* exchange = nullptr;
      std::vector<standins::RecordedRequest> all;
      ASSERT_TRUE(spinUntil([&] {
        all = standin_->requests().all();
        for (const auto& r : all)
          if (r.path == "/2/oauth2/access_token") exchange = &r;
        return exchange != nullptr;
      }));
      ASSERT_NE(exchange->part("code"), nullptr);
      EXPECT_EQ(exchange->part("code")->content, "abc");
      ASSERT_TRUE(spinUntil([&] { return seen(client_->requestsInFlight()) == 0; }));
    } else {
      EXPECT_EQ(recorder_.events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
    }
    EXPECT_EQ(shown->isShown(), c.event.empty()) << c.url;
    if (!shown->isShown()) {
      // The hidden dialog leaves the window first.
      ASSERT_TRUE(spinUntil([&] { return seen(shown->superview()) == nullptr; }));
      shown->show();
    }
  }
}

// A second click on the page's own 取消 while the first is still on its way (held at the stand-in)
// sends nothing more and cuts nothing short: once the first is answered, the log-in ends once, as
// cancelled, never as a failed load.
TEST_F(SinaWeiboTest, ASecondCancelWhileTheFirstIsOnItsWayEndsOnceCancelled) {
  SinaWeiboAuthorizeView* shown = openDialog();
  ASSERT_TRUE(shown);
  standin_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/2/oauth2/authorize"});
  const auto forms = [&] { return standin_->requests().withPathEnding("/2/oauth2/authorize").size(); };
  const std::size_t shownForms = forms();
  const std::string clickCancel = "document.getElementById('cancel').click();'sent'";
  evaluate(shown->webView(), clickCancel);
  ASSERT_TRUE(spinUntil([&] { return seen(forms()) == shownForms + 1; }, kPageWait));
  evaluate(shown->webView(), clickCancel);
  EXPECT_EQ(forms(), shownForms + 1) << "the page's form went once";
  EXPECT_TRUE(recorder_.events.empty()) << "nothing ends while the first is on its way";
  standin_->misbehaviour().releaseAll();
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"cancel"});
  EXPECT_EQ(forms(), shownForms + 1) << "the page's form went once";
}

// The code-for-token exchange against each way the stand-in states the expiry, and its failures.
TEST_F(SinaWeiboTest, TheTokenReplyDecidesTheExpiry) {
  using standins::sina::RemindIn;
  const std::string redirect = sina::settings::redirectUri.string();
  const struct {
    RemindIn mode;
    std::string event;
    std::optional<kit::Date> expiry;
  } cases[] = {
      {RemindIn::Seconds, "didLogIn", kit::Date{kNow + 86400}},
      {RemindIn::Zero, "didLogIn", kit::Date{SinaWeibo::kDistantFuture}},
      {RemindIn::Absent, "fail 201", std::nullopt},
  };
  for (const auto& c : cases) {
    recorder_.events.clear();
    client_->logOut();
    recorder_.events.clear();
    standin_->service().setRemindIn(c.mode);
    client_->requestAccessTokenWithAuthorizationCode(standin_->service().issueCode(redirect, standins::sina::kTestUid));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(recorder_.events, std::vector<std::string>{c.event});
    EXPECT_EQ(client_->expirationDate(), c.expiry);
    EXPECT_EQ(client_->isLoggedIn(), c.expiry.has_value());
  }
  // A code bound to another redirect address, then the same code spent, is refused: the reply has
  // no token, and the log-in fails with the service's code.
  const std::string code = standin_->service().issueCode("https://elsewhere.example/", standins::sina::kTestUid);
  for (const char* refusal : {"fail 21322", "fail 21325"}) {
    recorder_.events.clear();
    client_->requestAccessTokenWithAuthorizationCode(code);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(recorder_.events, std::vector<std::string>{refusal});
    EXPECT_FALSE(client_->isLoggedIn());
  }
  // A transport failure of the exchange fails the log-in.
  recorder_.events.clear();
  kit::Settings::setOverride("sina.open_platform_url", "http://127.0.0.1:1");
  client_->requestAccessTokenWithAuthorizationCode("any");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(recorder_.events,
            std::vector<std::string>{"fail " + std::to_string(static_cast<int>(kit::ErrorCode::Network))});
  EXPECT_EQ(recorder_.error->domain, kSinaWeiboTransportErrorDomain);
}

// The Sina Weibo app played in-process: the client's request URL and each answer it maps.
TEST_F(SinaWeiboTest, EveryAnswerOfTheAppMaps) {
  std::vector<std::string> opened;
  kit::Application::shared()->registerUrlScheme("sinaweibosso", [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const std::string cb = client_->ssoCallbackScheme();
  ASSERT_EQ(cb, "sinaweibosso.4172958306://");
  const std::string token = standin_->service().issueToken(standins::sina::kTestUid);
  struct Case {
    std::string reply;
    std::string event;
  };
  // Each answer comes at the address the log-in gave the app (its callback, naming its state).
  const Case cases[] = {
      {"?sso_error_user_cancelled=1", "cancel"},
      {"?sso_error_invalid_params=1", "fail 202"},
      {"?error_code=21330&error=access_denied", "cancel"},
      {"?error=invalid_request&error_code=21323&error_description=bad%20request", "fail 21323"},
      {"?access_token=" + token + "&uid=7&expires_in=100", "fail 201"},  // no "remind_in": no log-in
      {"?uid=7&remind_in=100", "fail 200"},                              // no token: a failure
      {"?access_token=" + token + "&uid=7&remind_in=0&refresh_token=r", "didLogIn"},
  };
  std::set<std::string> callbacks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    recorder_.events.clear();
    client_->logOut();
    recorder_.events.clear();
    opened.clear();
    client_->logIn();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with("sinaweibosso://login?")) << opened[0];
    const std::string callback = SinaWeiboRequest::getParamValueFromUrl(opened[0], "callback_uri").value_or("");
    EXPECT_TRUE(callback.starts_with(cb + "sso/")) << callback;
    callbacks.insert(callback);
    EXPECT_EQ(SinaWeiboRequest::getParamValueFromUrl(opened[0], "client_id"), sina::settings::appKey.string());
    EXPECT_TRUE(client_->ssoLoggingIn());
    EXPECT_TRUE(client_->handleOpenURL(callback + c.reply));
    EXPECT_EQ(recorder_.events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
  }
  EXPECT_EQ(callbacks.size(), std::size(cases)) << "a state was given twice";
  // remind_in 0: a log-in that never expires.
  EXPECT_EQ(client_->expirationDate(), kit::Date{SinaWeibo::kDistantFuture});
  EXPECT_EQ(client_->refreshToken(), "r");
  // A valid log-in answers at once and opens nothing.
  recorder_.events.clear();
  opened.clear();
  client_->logIn();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogIn"});
  // logOut lets go of the refresh token too.
  client_->logOut();
  EXPECT_EQ(client_->refreshToken(), "");
  EXPECT_FALSE(client_->isLoggedIn());
}

TEST_F(SinaWeiboTest, AReplyCountsOnlyWhileAnAppLogInIsPending) {
  const std::string reply = client_->ssoCallbackScheme() + "?access_token=t&uid=7&remind_in=100";
  EXPECT_TRUE(client_->handleOpenURL(reply));
  EXPECT_TRUE(client_->handleOpenURL("other://x?access_token=t&uid=7&remind_in=100"));
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_FALSE(client_->isLoggedIn());
  // A log-in let go (its owner stopped waiting for the app): told nothing, and its answer is late.
  kit::Application::shared()->registerUrlScheme("sinaweibosso", [](const std::string&) { return true; });
  client_->logIn();
  ASSERT_TRUE(client_->ssoLoggingIn());
  client_->abandonLogIn();
  EXPECT_FALSE(client_->ssoLoggingIn());
  EXPECT_TRUE(client_->handleOpenURL(reply));
  EXPECT_TRUE(recorder_.events.empty()) << "too late";
  EXPECT_FALSE(client_->isLoggedIn());
}

TEST_F(SinaWeiboTest, TabletTriesItsOwnAppFirst) {
  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  std::vector<std::string> opened;
  auto record = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  kit::Application::shared()->registerUrlScheme("sinaweibohdsso", record);
  kit::Application::shared()->registerUrlScheme("sinaweibosso", record);
  client_->logIn();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with("sinaweibohdsso://login?"));
  // Without the tablet app the phone's is next.
  kit::Application::shared()->unregisterUrlScheme("sinaweibohdsso");
  opened.clear();
  client_->logIn();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].starts_with("sinaweibosso://login?"));
}

TEST_F(SinaWeiboTest, TheStoredLogInKeepsTokensInTheKeychain) {
  logInDirectly();
  client_->setRefreshToken("refresh-secret");
  ASSERT_TRUE(SinaWeiboAuthStore::save(*client_));
  const kit::Dictionary stored = kit::UserDefaults::standard().dictionaryForKey("SinaWeiboAuthData");
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(*stored.at("UserIDKey").asString(), client_->userID());
  EXPECT_EQ(stored.at("ExpirationDateKey").asDate(), kit::Date{kNow + 86400});
  const std::string defaultsFile = kit::files::readAll(kit::UserDefaults::standard().file()).value_or("");
  EXPECT_EQ(defaultsFile.find(client_->accessToken()), std::string::npos);
  EXPECT_EQ(defaultsFile.find("refresh-secret"), std::string::npos);

  SinaWeibo restored("k", "s", "r");
  ASSERT_TRUE(SinaWeiboAuthStore::restore(restored));
  EXPECT_EQ(restored.accessToken(), client_->accessToken());
  EXPECT_EQ(restored.refreshToken(), "refresh-secret");
  EXPECT_TRUE(restored.isAuthValid());
  SinaWeiboAuthStore::clear();
  SinaWeibo empty("k", "s", "r");
  EXPECT_FALSE(SinaWeiboAuthStore::restore(empty));
  EXPECT_FALSE(empty.isLoggedIn());
}

// The Sina Weibo app as another program: the app goes to the background, the partner answers on
// the callback scheme through `lumora URL`, and the answer arrives before the app is active again.
class SinaAppLogInTest : public SinaFixture, public kit::ApplicationDelegate {
 protected:
  void SetUp() override {
    SinaFixture::SetUp();
    kit::Application& app = *kit::Application::shared();
    self_ = std::shared_ptr<kit::ApplicationDelegate>(this, [](kit::ApplicationDelegate*) {});
    app.launch(self_);
    app.startUrlHandover();
    ASSERT_TRUE(kit::UrlSchemes::registerHandler(SinaWeibo::callbackSchemeForKey(client_->appKey()),
                                                 testsupport::appAsUrlHandler()));
  }
  void TearDown() override {
    kit::Application::shared()->stopUrlHandover();
    kit::Application::shared()->setOptions({});
    // The application keeps its delegate: leave it one that outlives this fixture.
    kit::Application::shared()->launch(std::make_shared<kit::ApplicationDelegate>());
    SinaFixture::TearDown();
  }
  bool openUrl(kit::Application&, const std::string& url, const std::string&) override {
    calls.push_back("url");
    return client_->handleOpenURL(url);
  }
  void didBecomeActive(kit::Application&) override { calls.push_back("active"); }
  void install(const std::string& scheme, const std::string& script) {
    const std::string partner = testsupport::buildProgram("standins/lumora-partner-app").string();
    ASSERT_EQ(testsupport::runProgram({partner, "install", scheme}), 0);
    ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / ("partner-" + scheme + ".script"), script));
  }
  bool logInAndWaitForTheApp() {
    calls.clear();
    client_->logIn();
    if (!client_->ssoLoggingIn()) return false;
    return spinUntil([&] { return seen(kit::Application::shared()->state()) == kit::ApplicationState::Active; }, 60s);
  }
  std::string partnerLog(const std::string& scheme) {
    return kit::files::readAll(*kit::SharedFolder::path() / ("partner-" + scheme + ".log")).value_or("");
  }

  std::shared_ptr<kit::ApplicationDelegate> self_;
  std::vector<std::string> calls;
};

TEST_F(SinaAppLogInTest, PhoneAndTabletAppsAnswerWithAToken) {
  const std::string token = standin_->service().issueToken(standins::sina::kTestUid);
  const std::string answer = "open {param:callback_uri}?access_token=" + token +
                             "&uid=" + std::to_string(standins::sina::kTestUid) + "&remind_in=3600&expires_in=3600\n";
  install("sinaweibosso", answer);
  ASSERT_TRUE(logInAndWaitForTheApp());
  EXPECT_EQ(calls, (std::vector<std::string>{"url", "active"}));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogIn"});
  EXPECT_EQ(client_->accessToken(), token);
  EXPECT_EQ(client_->expirationDate(), kit::Date{kNow + 3600});
  EXPECT_NE(partnerLog("sinaweibosso").find("url sinaweibosso://login?"), std::string::npos);

  // The tablet's own app, installed apart.
  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  install("sinaweibohdsso", answer);
  client_->logOut();
  recorder_.events.clear();
  ASSERT_TRUE(logInAndWaitForTheApp());
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogIn"});
  EXPECT_NE(partnerLog("sinaweibohdsso").find("url sinaweibohdsso://login?"), std::string::npos);
}

// The app is back in front, and the client still waits: whether the user came back from this
// log-in's own app is for the log-in's owner to say (PartnerAccounts), not for an activation.
TEST_F(SinaAppLogInTest, AnAppThatDoesNotAnswerLeavesTheLogInWaitingAtActivation) {
  install("sinaweibosso", "# never answers\n");
  ASSERT_TRUE(logInAndWaitForTheApp());
  EXPECT_EQ(calls, std::vector<std::string>{"active"});
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_TRUE(client_->ssoLoggingIn());
  client_->abandonLogIn();
}

}  // namespace

// The Renren client's web dialogs against the stand-in's pages, offscreen through kit::WebView:
// web log-in, widget dialogs, how loads are classified, and where the dialogs sit.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>

#include "kit/Clock.h"
#include "kit/CookieStore.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "partners/renren/RODialogGeometry.h"
#include "partners/renren/ROPageKeeper.h"
#include "partners/renren/ROWebDialog.h"
#include "partners/renren/ROWebDialogViewController.h"
#include "partners/renren/Renren.h"
#include "RenrenFixture.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/RenrenDialogs.h"
#include "support/Spin.h"

namespace {

using namespace std::chrono_literals;
using kit::Orientation;
using kit::WebNavigationType;
using testsupport::seen;
using testsupport::spinUntil;

class RenrenDialogTest : public RenrenFixture {
 protected:
  void SetUp() override { RenrenFixture::SetUp(); }
  void TearDown() override {
    closeOpenPages();
    RenrenFixture::TearDown();
  }
  // Closes one dialog after another until none is shown, then waits for the keeper to let go of
  // their pages, which happens after close has returned.
  void closeOpenPages() {
    while (auto* dialog = openDialog()) dialog->close();
    EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
  }

  ROWebDialogViewController* openDialog() { return testsupport::openRenrenDialog(window()); }

  // Runs the script in the page and waits at most kPageWait for its value; scripts used for their
  // effect end in 'sent' so that there is a value to return.
  std::string evaluate(kit::WebView& web, const std::string& script) {
    return testsupport::evaluatePage(web, script, kPageWait);
  }

  // The shown dialog's page once the element `id` is on it.
  kit::WebView* pageWith(const std::string& id) {
    // Assigned inside the waiting lambda, so after a successful wait it holds the dialog that was
    // found. The returned page belongs to that dialog; a caller who needs it after the dialog has
    // closed must take shared ownership.
    ROWebDialogViewController* dialog = nullptr;
    if (!spinUntil([&] { return seen((dialog = openDialog())) != nullptr; }, kPageWait)) return nullptr;
    kit::WebView* web = dialog->webView();
    const std::string probe = "document.getElementById('" + id + "') ? 'yes' : 'no'";
    // The loading test comes first so that the script is not run in a page that is still being
    // replaced.
    const bool ready = spinUntil([&] { return !web->isLoading() && evaluate(*web, probe) == "yes"; }, kPageWait);
    return ready ? web : nullptr;
  }

  void logInOnThePage(const std::string& user, const std::string& password, bool deny = false) {
    kit::WebView* web = pageWith("login");
    ASSERT_NE(web, nullptr);
    evaluate(*web, "document.getElementById('username').value = '" + user +
                       "'; document.getElementById('password').value = '" + password +
                       "'; document.getElementById('deny').value = '" + (deny ? "1" : "") +
                       "'; document.getElementById('login').submit(); 'sent'");
  }
};

// Compares names only; which cookies belong to the address is decided by the cookie store.
bool hasCookie(const std::string& url, const std::string& name) {
  for (const kit::Cookie& c : kit::CookieStore::cookiesForUrl(url))
    if (c.name == name) return true;
  return false;
}

TEST_F(RenrenDialogTest, WebLogInStoresTheSessionAndLogoutDropsThePagesCookies) {
  renren_->authorizationWithPermisson({"photo_upload", "publish_feed"}, &recorder_);

  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/oauth/authorize").empty(); }, kPageWait));
  const auto page = standin_->requests().withPathEnding("/oauth/authorize").front();
  // The page is requested by POST with an empty body, so the parameters checked below travel in
  // the address.
  EXPECT_EQ(page.method, "POST");
  EXPECT_EQ(page.body, "");
  EXPECT_EQ(page.param("client_id"), "2d9f64b0e7a15c38f0b4d6e2a9c71385");
  EXPECT_EQ(page.param("redirect_uri"), standin_->widgetBaseUrl() + "/callback.html");
  EXPECT_EQ(page.param("response_type"), "token");
  EXPECT_EQ(page.param("display"), "touch");
  // The two permissions are joined by a comma, in the order they were passed.
  EXPECT_EQ(page.param("scope"), "photo_upload,publish_feed");
  EXPECT_EQ(page.param("ua"), "c40e7b2d9a61f58e03b7d4a2e9c16f05");

  logInOnThePage("demo", "demo123");
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }, kPageWait));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"didLogin"});
  EXPECT_TRUE(renren_->isSessionValid());
  // Waits for the key because its arrival is not tied to the callback seen above.
  ASSERT_TRUE(spinUntil([] { return kit::UserDefaults::standard().hasValue(kRenrenUserIdKey); }));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey(kRenrenUserIdKey), "200000001");
  EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; })) << "the dialog closes itself";
  EXPECT_EQ(logText().find(renren_->accessToken()), std::string::npos) << "the token is never logged";

  const std::string oauthRoot = standin_->oauthBaseUrl() + "/";
  // The log-in page's cookie has to be seen first; otherwise its absence after the logout would
  // prove nothing.
  ASSERT_TRUE(spinUntil([&] { return hasCookie(oauthRoot, "rr_auth"); }, kPageWait));
  renren_->logout(&recorder_);
  EXPECT_TRUE(spinUntil([&] { return !hasCookie(oauthRoot, "rr_auth"); }));
  EXPECT_FALSE(renren_->isSessionValid());
}

TEST_F(RenrenDialogTest, DeniedOrFailedLogInsStoreNothing) {
  struct Case {
    const char* name;
    const char* password;
    bool deny;
    const char* event;
  };
  // A refused grant comes back as "error=access_denied": a cancel; a token that the session-key
  // exchange does not know is a failed log-in.
  const Case cases[] = {
      {"denied", "demo123", true, "cancel"},
      {"wrong password", "nope", false, "cancel"},
      {"unknown token", "demo123", false, "loginFail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    standin_->requests().clear();
    // Set in each round, so the switch is off for the first two rows and on only for the last,
    // where user and password are right but the token handed out is not known to the exchange.
    standin_->service().setGrantsUnknownTokens(std::string(c.name) == "unknown token");
    renren_->authorizationWithPermisson({}, &recorder_);
    logInOnThePage("demo", c.password, c.deny);
    ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }, kPageWait));
    EXPECT_EQ(recorder_.events, std::vector<std::string>{c.event});
    EXPECT_FALSE(renren_->isSessionValid());
    EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
    EXPECT_TRUE(standin_->requests().withPathEnding("/callback.html").empty()) << "the redirect is not loaded";
  }
}

// The engine follows a redirect the dialog allows at once, while the closed dialog's page is stopped
// only on a later turn: the navigation that ends a dialog must itself be refused, or its target is
// fetched (and with the token in a query, the token goes with it).
TEST_F(RenrenDialogTest, TheNavigationThatEndsADialogIsRefused) {
  const std::string validToken = standin_->service().issueSession(200000001).accessToken;
  struct Case {
    const char* name;
    bool logIn;
    std::string fragment;
    bool allowed;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"log-in with a token", true, "access_token=" + validToken + "&expires_in=86400", false, {"didLogin"}},
      {"log-in with an empty token", true, "access_token=", false, {"cancel"}},
      {"widget success", false, "flag=success&post_id=9001", false, {"response"}},
      {"widget closing silently", false, "post_id=9001&access_token=t", false, {}},
      {"widget page going on", false, "post_id=9001", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    // The first row ends with a valid session, and with one authorizationWithPermisson would open
    // no dialog for the next row.
    renren_->logout(nullptr);
    if (c.logIn)
      renren_->authorizationWithPermisson({}, &recorder_);
    else
      renren_->dialog("feed", {}, &recorder_);
    // The dialog's own page must be loaded before the navigation is offered, so that the answer
    // below concerns the redirect alone.
    ASSERT_NE(pageWith(c.logIn ? "login" : "widget"), nullptr);
    ROWebDialogViewController* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const std::string redirect = standin_->widgetBaseUrl() + "/callback.html#" + c.fragment;

    // The question is put to the dialog directly, without the engine, so the return value can be
    // read. The type is FormSubmitted because other types do not make a success address end the
    // dialog.
    EXPECT_EQ(dialog->shouldStartLoad(*dialog->webView(), redirect, WebNavigationType::FormSubmitted), c.allowed);
    if (c.events == std::vector<std::string>{"didLogin"}) {
      // The token is exchanged for the session keys first, off the main thread; the dialog
      // takes no navigation meanwhile and ends when the answer is in.
      EXPECT_TRUE(recorder_.events.empty());
      // The dialog stays open during the exchange but already refuses the same address, so a
      // repeated redirect can neither load nor start over.
      EXPECT_FALSE(dialog->isClosed());
      EXPECT_FALSE(dialog->shouldStartLoad(*dialog->webView(), redirect, WebNavigationType::Other));
      ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }));
      EXPECT_EQ(recorder_.events, c.events);
      // It closed on the answer, and its keeper has let go of it by now.
      EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
      // The row ends here, because the checks below expect the outcome to be complete when
      // shouldStartLoad returns.
      closeOpenPages();
      continue;
    }
    // No waiting is needed: in these rows the callback comes from within shouldStartLoad. The
    // silent row shows that an address with a token but without flag=success closes the widget and
    // reports nothing.
    EXPECT_EQ(recorder_.events, c.events);
    // In these rows refusing the navigation and closing the dialog go together; the row that goes
    // on does neither.
    EXPECT_EQ(dialog->isClosed(), !c.allowed);
    if (!c.allowed) {
      EXPECT_FALSE(dialog->shouldStartLoad(*dialog->webView(), redirect, WebNavigationType::Other))
          << "an ended dialog loads nothing more";
    }
    // Needed for the row that stays open; otherwise openDialog could find its dialog in a later
    // round.
    closeOpenPages();
  }
}

TEST_F(RenrenDialogTest, AValidSessionOnlyDeletesTheTwoHostsCookies) {
  logInDirectly();
  const std::string oauthRoot = standin_->oauthBaseUrl() + "/";
  const std::string widgetRoot = standin_->widgetBaseUrl() + "/";
  kit::CookieStore::setCookie(oauthRoot, {"a", "1", "127.0.0.1", "/"});
  kit::CookieStore::setCookie(widgetRoot, {"b", "2", "localhost", "/"});
  kit::CookieStore::setCookie("http://example.org/", {"c", "3", "example.org", "/"});

  renren_->authorizationWithPermisson({"photo_upload"}, &recorder_);

  // Checked straight after the call, so the deletion has to be finished when
  // authorizationWithPermisson returns.
  EXPECT_FALSE(hasCookie(oauthRoot, "a"));
  EXPECT_FALSE(hasCookie(widgetRoot, "b"));
  EXPECT_TRUE(hasCookie("http://example.org/", "c"));
  // The dialog opens nothing and tells nobody.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  // Nothing can be waited for when nothing should happen, so the checks come after the app has
  // settled.
  EXPECT_EQ(ROPageKeeper::count(), 0u);
  EXPECT_TRUE(standin_->requests().all().empty());
  EXPECT_TRUE(recorder_.events.empty());
  // The cookie store is reached through static calls and outlives this test, so the foreign cookie
  // is removed by hand.
  kit::CookieStore::deleteCookiesForUrl("http://example.org/");
}

TEST_F(RenrenDialogTest, LoadClassification) {
  using A = ROLoadVerdict::Action;
  // The address of the dialog's own page, which the link rows compare against; it matters only
  // where navigationPage is true.
  const std::string server = "http://localhost:1/dialog/feed";
  struct Case {
    WebNavigationType type;
    const char* url;
    bool navigationPage;
    // The first part says whether the page may load, the second what the dialog does about it.
    ROLoadVerdict verdict;
  };
  // The rows show an order of precedence: an error parameter beats even a tapped link, which would
  // otherwise open in the browser. A success address counts only for a submitted form. Succeed
  // comes with permission to load here, and it is the dialog itself that refuses the navigation,
  // as the earlier test on ending dialogs shows.
  const Case cases[] = {
      // An error parameter cancels whatever the navigation type, and the page is not loaded.
      {WebNavigationType::FormSubmitted, "http://h/callback.html#error=access_denied", false, {false, A::Cancel}},
      {WebNavigationType::Other, "http://h/callback.html#error=access_denied", true, {false, A::Cancel}},
      {WebNavigationType::LinkClicked, "http://h/x?error=1", false, {false, A::Cancel}},
      // Only the fragment is read when there is one.
      {WebNavigationType::FormSubmitted, "http://h/cb?error=1#access_token=t", false, {true, A::Succeed}},
      {WebNavigationType::FormSubmitted, "http://h/cb?access_token=t", false, {true, A::Succeed}},
      {WebNavigationType::FormSubmitted, "http://h/cb#flag=success", false, {true, A::Succeed}},
      {WebNavigationType::FormSubmitted, "http://h/cb#flag=failed", false, {true, A::None}},
      // Reloads and script loads of a success address load without a callback.
      {WebNavigationType::Reload, "http://h/cb#access_token=t", false, {true, A::None}},
      {WebNavigationType::Other, "http://h/cb#access_token=t", false, {true, A::None}},
      // Tapped links open outside; the full-screen page ignores those into its own page.
      {WebNavigationType::LinkClicked, "http://h/help.html", false, {false, A::OpenInBrowser}},
      {WebNavigationType::LinkClicked, "http://h/help.html", true, {false, A::OpenInBrowser}},
      {WebNavigationType::LinkClicked, "http://localhost:1/dialog/feed?page=2", true, {false, A::None}},
      {WebNavigationType::LinkClicked, "http://localhost:1/dialog/feed?page=2", false, {false, A::OpenInBrowser}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.navigationPage ? " (page)" : " (dialog)"));
    EXPECT_EQ(classifyDialogLoad(c.url, c.type, c.navigationPage, server), c.verdict);
  }
}

TEST_F(RenrenDialogTest, WidgetDialogOutcomes) {
  struct Case {
    const char* name;
    const char* outcome;
    bool loggedIn;
    std::vector<std::string> events;
    bool closes;
  };
  // The outcome "later" appears twice to show that the session decides: with a token the address
  // counts as a success address, without one it is an ordinary page.
  const Case cases[] = {
      {"success", "success", false, {"response"}, true},
      // A success address without "flag" "success" closes the dialog without a word.
      {"no flag: closes silently", "later", true, {}, true},
      // Without a token that address is no success address at all: the page shows it.
      {"no flag, no token: stays", "later", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.events.clear();
    standin_->requests().clear();
    // The rows differ in session state, so it is set in each round instead of being inherited from
    // the previous one.
    if (c.loggedIn)
      logInDirectly();
    else
      renren_->logout(nullptr);
    renren_->dialog("feed", {{"name", "红烧肉"}}, &recorder_);
    kit::WebView* web = pageWith("widget");
    ASSERT_NE(web, nullptr);
    // The first such request belongs to this round because the list was cleared above.
    const auto page = standin_->requests().withPathEnding("/dialog/feed").front();
    EXPECT_EQ(page.param("app_id"), "648203");
    EXPECT_EQ(page.param("display"), "touch");
    EXPECT_EQ(page.param("name"), "红烧肉");
    // The token is sent only when a session exists, not as an empty parameter.
    EXPECT_EQ(page.hasParam("access_token"), c.loggedIn);
    evaluate(*web, std::string("document.getElementById('outcome').value = '") + c.outcome +
                       "'; document.getElementById('widget').submit(); 'sent'");
    ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/submit").empty(); }, kPageWait));
    if (c.closes) {
      ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }, kPageWait));
    } else {
      // The page that stays really fetches the redirect target, whereas a dialog that ends refuses
      // it.
      ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/callback.html").empty(); }, kPageWait));
      EXPECT_EQ(ROPageKeeper::count(), 1u);
      closeOpenPages();
    }
    // For rows without events this holds at once, so it is the settling below that gives an
    // unwanted callback time to appear before the lists are compared.
    ASSERT_TRUE(spinUntil([&] { return seen(recorder_.events.size()) >= c.events.size(); }));
    // The pages gone: nothing more is heard.
    ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
    EXPECT_EQ(recorder_.events, c.events);
  }
}

TEST_F(RenrenDialogTest, WidgetSuccessCarriesTheRedirectParametersAndTheSessionToken) {
  logInDirectly();
  renren_->dialog("feed", {}, &recorder_);
  kit::WebView* web = pageWith("widget");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(standin_->requests().withPathEnding("/dialog/feed").front().param("access_token"), renren_->accessToken());
  // The outcome field is left as the page delivered it, and that default leads to a success
  // address.
  evaluate(*web, "document.getElementById('widget').submit(); 'sent'");
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }, kPageWait));
  ASSERT_EQ(recorder_.events, std::vector<std::string>{"response"});
  // The response's value is a dictionary made from the redirect's parameters, not from a JSON
  // body.
  const kit::Value* root = recorder_.response->value();
  ASSERT_NE(root, nullptr);
  // The text is tested before it is dereferenced, so a flag of another type fails the comparison
  // instead of crashing the run.
  EXPECT_EQ(root->find("flag")->asString() ? *root->find("flag")->asString() : "", "success");
  EXPECT_EQ(*root->find("post_id")->asString(), "9001");
}

TEST_F(RenrenDialogTest, APageThatDoesNotLoadFailsTheDialog) {
  standin_->misbehaviour().add({.fault = standins::Fault::Drop, .match = "/dialog/feed", .times = 5});
  renren_->dialog("feed", {}, &recorder_);
  ASSERT_TRUE(spinUntil([&] { return !recorder_.events.empty(); }, kPageWait));
  EXPECT_EQ(recorder_.events, std::vector<std::string>{"requestFail"});
  // The exact code belongs to the network failure, so the test asks only that there is one.
  EXPECT_NE(recorder_.error->code(), 0);
  EXPECT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));
}

TEST_F(RenrenDialogTest, TheCloseButtonReportsNothingAndAClosedDialogHearsNothing) {
  renren_->dialog("feed", {}, &recorder_);
  kit::WebView* web = pageWith("widget");
  ASSERT_NE(web, nullptr);
  // Closing the dialog drops its hold on the page; without this pointer the page would be gone and
  // could not be sent to the success address below.
  std::shared_ptr<kit::View> keep = web->shared_from_this();  // the page outlives its dialog here
  ROWebDialogViewController* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Goes through the button and not through close(), so the button's own wiring is covered.
  ASSERT_TRUE(kit::simulate::tap(*dialog->cancelButton()));
  ASSERT_TRUE(spinUntil([] { return seen(ROPageKeeper::count()) == 0; }));

  // The page goes on to a success address: nobody hears of it.
  static_cast<kit::WebView&>(*keep).loadRequest(standin_->widgetBaseUrl() + "/callback.html#flag=success");
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().withPathEnding("/callback.html").empty(); }, kPageWait));
  // Waiting for the request alone is too early, since a callback could still come when the page
  // finishes loading.
  ASSERT_TRUE(testsupport::pageLoaded([&] { return static_cast<kit::WebView*>(keep.get()); }));
  // Nobody hears of the success.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  EXPECT_TRUE(recorder_.events.empty());
}

// ---- where the dialogs sit --------------------------------------------------------------------

constexpr kit::Rect kPhoneFrame{0, 20, 320, 460};
// Both frames start 20 points down, which moves the centre: 20 + 1004 / 2 = 522 here, and 20 + 460
// / 2 = 250 for the phone.
constexpr kit::Rect kTabletPortraitFrame{0, 20, 768, 1004};

TEST(RODialogGeometryTest, WebDialogFits) {
  struct Case {
    kit::Rect app;
    Orientation orientation;
    bool pad;
    kit::Rect frame;
    kit::Point center;
  };
  const Case cases[] = {
      {kPhoneFrame, Orientation::Portrait, false, {10, 10, 300, 440}, {160, 250}},
      {kPhoneFrame, Orientation::PortraitUpsideDown, false, {10, 10, 300, 440}, {160, 250}},
      {kPhoneFrame, Orientation::LandscapeLeft, false, {10, 10, 440, 300}, {160, 250}},
      {kPhoneFrame, Orientation::LandscapeRight, false, {10, 10, 440, 300}, {160, 250}},
      // A tablet shows 0.6 of the frame, floored: 768 x 1004 -> 460 x 602, less the margins.
      {kTabletPortraitFrame, Orientation::Portrait, true, {10, 10, 440, 582}, {384, 522}},
      {kTabletPortraitFrame, Orientation::PortraitUpsideDown, true, {10, 10, 440, 582}, {384, 522}},
      {kTabletPortraitFrame, Orientation::LandscapeLeft, true, {10, 10, 582, 440}, {384, 522}},
      {kTabletPortraitFrame, Orientation::LandscapeRight, true, {10, 10, 582, 440}, {384, 522}},
      // An odd width centres on the rounded-up half.
      {{0, 0, 321, 480}, Orientation::Portrait, false, {10, 10, 301, 460}, {161, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    const auto fit = RODialogGeometry::baseDialogFit(c.app, c.orientation, c.pad);
    EXPECT_EQ(fit.frame, c.frame);
    EXPECT_EQ(fit.center, c.center);
    // The cancel button is a 35 point square in the top right corner: for a width of 300 it starts
    // at 265.
    EXPECT_EQ(fit.cancelButton, (kit::Rect{c.frame.width() - 35, 0, 35, 35}));
    // The content keeps 10 points at the sides and the bottom and 30 at the top, so a 300 x 440
    // dialog leaves 280 x 400.
    EXPECT_EQ(RODialogGeometry::fitOrientationFrame({0, 0, c.frame.width(), c.frame.height()}),
              (kit::Rect{10, 30, c.frame.width() - 20, c.frame.height() - 40}));
  }
}

// A page slides in from just beyond one edge of the frame: from 460 below in portrait, from 460
// above when upside down, and from 320 to the left or right in landscape. FaceUp is no interface
// orientation, so it gets no rotation, the frame unchanged and the portrait dialog.
TEST(RODialogGeometryTest, TransformsRotationsAndSlides) {
  struct Case {
    Orientation orientation;
    double radians;
    kit::Rect slideFrom;  // of the phone frame
    kit::Rect nativeDialog;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {Orientation::Portrait, 0, {0, 460, 320, 460}, {10, 10, 300, 440}},
      {Orientation::PortraitUpsideDown, -pi, {0, -460, 320, 460}, {10, 10, 300, 440}},
      {Orientation::LandscapeLeft, pi / 2, {-320, 0, 320, 460}, {10, 10, 460, 280}},
      {Orientation::LandscapeRight, 1.5 * pi, {320, 0, 320, 460}, {10, 10, 460, 280}},
      {Orientation::FaceUp, 0, kPhoneFrame, {10, 10, 300, 440}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    // Both sides must be built from the same angle to compare equal: 1.5 pi and -pi / 2 describe
    // the same turn but may differ in the last digits of the matrix.
    const kit::AffineTransform expected =
        c.radians == 0 ? kit::AffineTransform::identity() : kit::AffineTransform::rotation(c.radians);
    EXPECT_EQ(RODialogGeometry::transformForOrientation(c.orientation), expected);
    EXPECT_EQ(RODialogGeometry::navigationFrameBefore(kPhoneFrame, c.orientation), c.slideFrom);
    // The native dialog's size depends on the orientation alone; no app frame is passed in.
    EXPECT_EQ(RODialogGeometry::nativeDialogFrame(c.orientation), c.nativeDialog);
  }
  EXPECT_EQ(RODialogGeometry::nativeDialogCenter(kTabletPortraitFrame), (kit::Point{384, 522}));

  // A re-fit only for another of the four interface orientations.
  EXPECT_FALSE(RODialogGeometry::shouldRotateToOrientation(Orientation::Portrait, Orientation::Portrait));
  EXPECT_TRUE(RODialogGeometry::shouldRotateToOrientation(Orientation::Portrait, Orientation::LandscapeRight));
  // Unknown as the starting point counts as different, so a dialog that has not been fitted yet
  // gets its first fit.
  EXPECT_TRUE(RODialogGeometry::shouldRotateToOrientation(Orientation::Unknown, Orientation::Portrait));
  // Laying the device flat must not disturb a dialog that is already fitted.
  EXPECT_FALSE(RODialogGeometry::shouldRotateToOrientation(Orientation::Portrait, Orientation::FaceUp));
  EXPECT_FALSE(RODialogGeometry::shouldRotateToOrientation(Orientation::Portrait, Orientation::FaceDown));
}

TEST_F(RenrenDialogTest, ADialogRefitsOnTurnsButNotWhileTheKeyboardShows) {
  // The root controller is replaced before the dialog opens, so the turns below take place over
  // this screen.
  window().setRootViewController(std::make_shared<TurningScreen>());
  kit::Device::beginGeneratingOrientationNotifications();
  renren_->dialog("feed", {}, &recorder_);
  ROWebDialogViewController* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The portrait phone fit, 300 x 440, is the starting size that the ignored turn must leave
  // alone.
  EXPECT_EQ(dialog->view().frame().size, (kit::Size{300, 440}));

  auto& center = kit::NotificationCenter::defaultCenter();
  // The notification is posted by hand, so no text field or real keyboard is needed to put the
  // dialog into this state.
  center.post("UIKeyboardWillShowNotification");
  kit::Device::setOrientation(Orientation::LandscapeLeft);
  // The turn is not followed while the keyboard shows.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::appSettled(); }));
  EXPECT_EQ(dialog->fittedOrientation(), Orientation::Portrait);
  EXPECT_EQ(dialog->view().frame().size, (kit::Size{300, 440}));

  center.post("UIKeyboardWillHideNotification");
  // This turn goes to the other landscape side, so the fit seen next belongs to it and not to the
  // earlier turn that was skipped.
  kit::Device::setOrientation(Orientation::LandscapeRight);
  ASSERT_TRUE(spinUntil([&] { return seen(dialog->fittedOrientation()) == Orientation::LandscapeRight; }));
  // Width and height have changed places, as in the geometry table for a phone in landscape.
  EXPECT_EQ(dialog->view().frame().size, (kit::Size{440, 300}));
  EXPECT_EQ(dialog->view().transform(), kit::AffineTransform::rotation(1.5 * std::numbers::pi));

  // The orientation is set on the device as a whole, so it is put back for the tests that follow.
  kit::Device::setOrientation(Orientation::Portrait);
  kit::Device::endGeneratingOrientationNotifications();
  // The dialog still has to follow this last turn, although notifications were ended right after
  // it was made.
  ASSERT_TRUE(spinUntil([&] { return seen(dialog->fittedOrientation()) == Orientation::Portrait; }));
}

}  // namespace

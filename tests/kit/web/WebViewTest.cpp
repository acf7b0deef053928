// kit::WebView against the recipe stand-in's pages: the app's decision before each load, the load
// events, script results as text, the shared cookies, a form sent once per sending, a page kept on
// its origins, and the native page over the desktop window (in a real display: the "window" run).

#include <gtest/gtest.h>

#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "common/HttpStandin.h"
#include "kit/CookieStore.h"
#include "kit/Files.h"
#include "kit/Image.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/qt/ui/WidgetInput.h"
#include "kit/ui/Internal.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/WebView.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/PageLoad.h"
#include "support/InstalledTestClock.h"
#include "support/PageScript.h"
#include "support/PastDoubleClick.h"
#include "support/RecipeStandin.h"
#include "support/RecordingListener.h"
#include "support/Spin.h"

namespace {

using testsupport::spinUntil;
constexpr auto kPageWait = std::chrono::seconds(30);

class Recorder : public kit::WebViewDelegate {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  bool shouldStartLoad(kit::WebView&, const std::string& url, kit::WebNavigationType) override {
    asked.push_back(url);
    return url.find(refuse.empty() ? "\x01" : refuse) == std::string::npos;
  }
  void webViewDidStartLoad(kit::WebView&) override { ++started; }
  void webViewDidFinishLoad(kit::WebView&) override { ++finished; }
  void didFailLoadWithError(kit::WebView&, const kit::Error&) override { ++failed; }
  void webViewStoppedUnanswered(kit::WebView&) override { ++stoppedUnanswered; }

  std::vector<std::string> asked;
  std::string refuse;
  int started = 0, finished = 0, failed = 0, stoppedUnanswered = 0;

 private:
  kit::LifeGuard guard_;
};

class WebViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    standin_.emplace();
    web_ = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
    web_->setDelegate(&recorder_);
  }
  void TearDown() override {
    web_.reset();
    standin_.reset();
    UiTest::TearDown();
  }
  std::string page(const std::string& id) { return "http://" + standin_->wifiHost() + "/book/" + id + ".html"; }
  std::string evaluate(const std::string& script) {
    std::optional<std::string> result;
    web_->evaluateJavaScript(script, [&](const std::string& r) { result = r; });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, kPageWait));
    return result.value_or("<none>");
  }

  std::optional<testsupport::RecipeStandin> standin_;
  std::shared_ptr<kit::WebView> web_;
  Recorder recorder_;
};

TEST_F(WebViewTest, LoadsAPageAndEvaluatesScripts) {
  const auto& recipes = standin_->service().data().recipes;
  web_->loadRequest(page(recipes[0].id));
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1; }, kPageWait));
  EXPECT_EQ(recorder_.started, 1);
  EXPECT_EQ(recorder_.asked, std::vector<std::string>{page(recipes[0].id)});
  EXPECT_EQ(web_->title(), recipes[0].name);
  EXPECT_FALSE(web_->isLoading());
  EXPECT_EQ(evaluate("document.title"), recipes[0].name);
  EXPECT_EQ(evaluate("6 * 7"), "42");
  EXPECT_EQ(evaluate("undefined"), "");
}

// A navigation the app refuses loads nothing: the page stays, and no load starts or fails.
TEST_F(WebViewTest, ARefusedNavigationLoadsNothing) {
  const auto& recipes = standin_->service().data().recipes;
  web_->loadRequest(page(recipes[0].id));
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1; }, kPageWait));
  recorder_.refuse = recipes[1].id;
  evaluate("document.getElementById('next').removeAttribute('target'); document.getElementById('next').click(); 'ok'");
  ASSERT_TRUE(spinUntil([&] { return recorder_.asked.size() == 2; }, kPageWait));
  EXPECT_EQ(recorder_.asked[1], page(recipes[1].id));
  // The refused page was never asked for; the page shown is still the first one.
  EXPECT_EQ(evaluate("document.title"), recipes[0].name);
  EXPECT_TRUE(standin_->requests().withPathEnding(recipes[1].id + ".html").empty());
  EXPECT_EQ(recorder_.started, 1);
  EXPECT_EQ(recorder_.failed, 0);
}

// A page on loopback that, while it loads, sends itself elsewhere: its script navigates to
// "/elsewhere.html" while its picture is held back until the test lets it go.
class PageThatLeavesWhileLoading {
 public:
  PageThatLeavesWhileLoading() {
    server_.get("/leaves.html", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_content(
          "<html><head><title>leaves</title></head><body><img src='/held.png'>"
          "<script>location.href = '/elsewhere.html';</script></body></html>",
          "text/html");
    });
    server_.get("/elsewhere.html", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_content("<html><head><title>elsewhere</title></head><body>here</body></html>", "text/html");
    });
    server_.get("/redirects.html", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_redirect("/elsewhere.html");
    });
    server_.get("/held.png", [this](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(30), [&] { return release_; });
      res.status = 404;
    });
    port_ = server_.start(0);
  }
  ~PageThatLeavesWhileLoading() {
    releasePicture();
    server_.stop();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void releasePicture() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

 private:
  standins::RequestLog log_;
  standins::Misbehaviours switches_;
  standins::HttpStandin server_{"leaves", log_, switches_};
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// A navigation the app refuses in the middle of a load, with the page left open, does not leave
// that load running for ever: it ends, as finished, once the engine has settled. The refused
// address is no leftover either: the same address opened later by the app loads as any page.
TEST_F(WebViewTest, ALoadCutShortByARefusedNavigationStillEnds) {
  struct Case {
    const char* path;
    const char* shownTitle;  // what the page shows once the load has ended
  };
  for (const Case& c : {Case{"/leaves.html", "leaves"}, Case{"/redirects.html", ""}}) {
    SCOPED_TRACE(c.path);
    PageThatLeavesWhileLoading site;
    Recorder recorder;
    recorder.refuse = "/elsewhere.html";
    auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
    web->setDelegate(&recorder);
    window().addSubview(web);
    web->loadRequest(site.url(c.path));
    ASSERT_TRUE(spinUntil([&] { return recorder.asked.size() == 2; }, kPageWait));
    EXPECT_EQ(recorder.asked[1], site.url("/elsewhere.html"));
    site.releasePicture();
    ASSERT_TRUE(spinUntil([&] { return !web->isLoading(); }, kPageWait)) << "the load cut short never ended";
    EXPECT_EQ(recorder.started, 1);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_EQ(recorder.failed, 0);
    std::optional<std::string> title;
    web->evaluateJavaScript("document.title", [&](const std::string& r) { title = r; });
    ASSERT_TRUE(spinUntil([&] { return title.has_value(); }, kPageWait));
    EXPECT_EQ(*title, c.shownTitle);

    recorder.refuse.clear();
    web->loadRequest(site.url("/elsewhere.html"));
    ASSERT_TRUE(spinUntil([&] { return recorder.finished == 2; }, kPageWait)) << "the later load was dropped";
    EXPECT_EQ(recorder.started, 2);
    EXPECT_EQ(web->title(), "elsewhere");
    web->removeFromSuperview();
  }
}

// A site on loopback with a log-in form ("/form.html?check=..."): "empty" cancels a submit whose
// field is empty, "script" sends its first submit by script (fetch) and lets the next one go.
// "/leave.html" has ways out to `elsewhere`: a link and a script's post.
class FormSite {
 public:
  FormSite() {
    server_.get("/form.html", [](const httplib::Request& req, httplib::Response& res, const standins::RouteContext&) {
      res.set_content(
          "<html><head><title>form</title></head><body>"
          "<form id='f' method='post' action='/sent'><input id='name' name='name'>"
          "<input id='password' name='password' value='lumora-pass'><button id='go'>go</button></form>"
          "<script>var check = '" +
              req.get_param_value("check") +
              "', scripted = 0;"
              "document.getElementById('f').addEventListener('submit', function (e) {"
              "  if (check === 'empty' && !document.getElementById('name').value) e.preventDefault();"
              "  if (check === 'script' && scripted++ === 0) {"
              "    e.preventDefault(); fetch('/by-script', {method: 'POST', body: 'name=x'});"
              "  }"
              "});</script></body></html>",
          "text/html");
    });
    server_.post("/sent", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_content("<html><head><title>sent</title></head><body>sent</body></html>", "text/html");
    });
    server_.post("/by-script", [](const httplib::Request&, httplib::Response& res, const standins::RouteContext&) {
      res.set_content("ok", "text/plain");
    });
    server_.get("/leave.html", [](const httplib::Request& req, httplib::Response& res, const standins::RouteContext&) {
      const std::string elsewhere = req.get_param_value("to");
      res.set_content("<html><head><title>leave</title></head><body><a id='link' href='" + elsewhere +
                          "/linked?state=s3cret'>away</a>"
                          "<script>function post() { var x = new XMLHttpRequest(); x.open('POST', '" +
                          elsewhere +
                          "/posted'); x.onloadend = function() { document.title = 'post ended'; };"
                          " x.send('password=lumora-pass'); }</script></body></html>",
                      "text/html");
    });
    port_ = server_.start(0);
  }
  ~FormSite() { server_.stop(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  standins::RequestLog& requests() { return log_; }
  standins::Misbehaviours& misbehaviour() { return switches_; }

 private:
  standins::RequestLog log_;
  standins::Misbehaviours switches_;
  standins::HttpStandin server_{"forms", log_, switches_};
  int port_ = -1;
};

// One press sends once, but only a sending the page makes counts: a submit the page cancels (its
// check of an empty field) or sends by script instead leaves the next one free, while a second
// click during the first sending's load sends nothing more.
TEST_F(WebViewTest, AFormGoesOncePerSendingThePageMakes) {
  struct Case {
    const char* check;
    const char* firstSends;  // what the first click sends: a path, or nothing
    bool holdFirst;          // the first sending held at the site: the second click comes during its load
    std::size_t formsAfterSecond;
  };
  const Case cases[] = {
      {"empty", nullptr, false, 1},
      {"script", "/by-script", false, 1},
      {"none", "/sent", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    FormSite site;
    Recorder recorder;
    auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
    web->setDelegate(&recorder);
    window().addSubview(web);
    web->loadRequest(site.url(std::string("/form.html?check=") + c.check));
    ASSERT_TRUE(testsupport::pageLoaded([&] { return web.get(); }));
    if (c.holdFirst) site.misbehaviour().add({.fault = standins::Fault::Hold, .match = "/sent"});
    const auto click = [&] { testsupport::evaluatePage(*web, "document.getElementById('go').click(); 'ok'"); };
    click();
    if (c.firstSends) {
      ASSERT_TRUE(spinUntil([&] { return !site.requests().withPathEnding(c.firstSends).empty(); }, kPageWait));
    } else {
      testsupport::spinFor(std::chrono::milliseconds(300));  // a cancelled submit sends nothing
      EXPECT_TRUE(site.requests().withPathEnding("/sent").empty());
    }
    testsupport::evaluatePage(*web, "document.getElementById('name').value = 'lumora-test'; 'ok'");
    click();
    if (c.holdFirst) {
      testsupport::spinFor(std::chrono::milliseconds(300));  // past a second sending's way to the site
      site.misbehaviour().releaseAll();
    }
    ASSERT_TRUE(spinUntil([&] { return web->title() == "sent"; }, kPageWait)) << "the next submit was dropped";
    EXPECT_EQ(site.requests().withPathEnding("/sent").size(), c.formsAfterSecond);
    web->removeFromSuperview();
  }
}

// A page stays on the origins the app loaded in it: every way out to another origin (a link, a
// redirect of its own load, a form's redirect that would send the body on, a script's post) is
// refused unsent, and the page gives way to a notice that it could not go on. The owner's return
// address, and any address for a page that carries nothing secret, stay open.
TEST_F(WebViewTest, APageStaysOnItsOrigins) {
  enum class Way { Link, RedirectedLoad, RedirectedForm, ScriptPost };
  struct Case {
    const char* name;
    Way way;
    bool returnAddress;
    bool carriesNoSecret;
    bool reaches;  // whether the other origin is reached
  };
  const Case cases[] = {
      {"link", Way::Link, false, false, false},
      {"redirected load", Way::RedirectedLoad, false, false, false},
      {"redirected form", Way::RedirectedForm, false, false, false},
      {"script's post", Way::ScriptPost, false, false, false},
      {"link to the return address", Way::Link, true, false, true},
      {"link to another path of the return address's host", Way::Link, true, false, false},
      {"plain page's link", Way::Link, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormSite site;
    testsupport::RecordingListener elsewhere("<html><head><title>elsewhere</title></head></html>");
    Recorder recorder;
    auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
    web->setDelegate(&recorder);
    // The link goes to "/linked": the return address is that page, or "/link", a prefix of its path.
    if (c.returnAddress) web->allowReturnAddress(elsewhere.origin() + (c.reaches ? "/linked" : "/link"));
    web->setCarriesNoSecret(c.carriesNoSecret);
    window().addSubview(web);
    if (c.way == Way::RedirectedLoad)
      site.misbehaviour().add(
          {.fault = standins::Fault::Redirect, .match = "/leave.html", .status = 302, .location = elsewhere.origin()});
    const std::string page = c.way == Way::RedirectedForm ? "/form.html" : "/leave.html?to=" + elsewhere.origin();
    web->loadRequest(site.url(page));
    ASSERT_TRUE(testsupport::pageLoaded([&] { return web.get(); }));
    switch (c.way) {
      case Way::Link:
        testsupport::evaluatePage(*web, "document.getElementById('link').click(); 'ok'");
        break;
      case Way::RedirectedForm:
        site.misbehaviour().add(
            {.fault = standins::Fault::Redirect, .match = "/sent", .status = 307, .location = elsewhere.origin()});
        testsupport::evaluatePage(*web, "document.getElementById('go').click(); 'ok'");
        ASSERT_TRUE(spinUntil([&] { return !site.requests().withPathEnding("/sent").empty(); }, kPageWait));
        break;
      case Way::ScriptPost:
        testsupport::evaluatePage(*web, "post(); 'ok'");
        break;
      case Way::RedirectedLoad:
        break;
    }
    if (c.reaches) {
      EXPECT_TRUE(spinUntil([&] { return elsewhere.requests().count() > 0; }, kPageWait));
      EXPECT_FALSE(web->refusedAddress());
    } else if (c.way == Way::ScriptPost) {
      // The post has ended, sent or refused, once the page hears of its end: it could have arrived by then.
      ASSERT_TRUE(spinUntil([&] { return testsupport::seen(web->title()) == "post ended"; }, kPageWait));
      EXPECT_EQ(elsewhere.requests().count(), 0u) << "a script's post left the page's origin";
      EXPECT_FALSE(web->refusedAddress()) << "the page itself went nowhere";
    } else {
      ASSERT_TRUE(spinUntil([&] { return web->refusedAddress() || elsewhere.requests().count() > 0; }, kPageWait));
      EXPECT_EQ(elsewhere.requests().count(), 0u) << "the page reached another origin";
      ASSERT_TRUE(web->refusedAddress());
      EXPECT_TRUE(web->refusedAddress()->starts_with(elsewhere.origin()));
      ASSERT_TRUE(spinUntil([&] { return !web->isLoading(); }, kPageWait)) << "the refused load never ended";
      EXPECT_EQ(recorder.failed, 0);
      EXPECT_NE(web->dumpTree().find("无法继续"), std::string::npos) << web->dumpTree();
      // On the desktop the page itself no longer shows over the notice.
      if (!kit::ui::platformIsOffscreen()) {
        EXPECT_TRUE(spinUntil([&] { return !web->showsNativePage(); }, kPageWait));
      }
      // The notice gives way to the next page the app loads.
      web->loadRequest(site.url("/form.html"));
      ASSERT_TRUE(testsupport::pageLoaded([&] { return web.get(); }));
      EXPECT_FALSE(web->refusedAddress());
      EXPECT_EQ(web->dumpTree().find("无法继续"), std::string::npos);
    }
    web->removeFromSuperview();
  }
}

// Every connection of the engine goes through the engine's door: a tunnel the door lets through
// carries the page's bytes both ways (a WebSocket's handshake, which the engine sends through a
// tunnel as it sends an https page's), here for a page that may go anywhere, to another host.
TEST_F(WebViewTest, ATunnelTheDoorLetsThroughCarriesThePagesBytes) {
  FormSite site;
  testsupport::RecordingListener elsewhere;
  auto web = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
  web->setCarriesNoSecret(true);
  window().addSubview(web);
  web->loadRequest(site.url("/form.html"));
  ASSERT_TRUE(testsupport::pageLoaded([&] { return web.get(); }));
  const std::string origin = elsewhere.origin();
  testsupport::evaluatePage(*web, "var s = new WebSocket('ws://" + origin.substr(origin.find("://") + 3) +
                                      "/through'); s.onclose = function () { document.title = 'closed'; }; 'ok'");
  // The listener answers 404, so the socket closes once the handshake has been there and back.
  ASSERT_TRUE(spinUntil([&] { return testsupport::seen(web->title()) == "closed"; }, kPageWait));
  EXPECT_EQ(elsewhere.requests().withPathEnding("/through").size(), 1u) << "the handshake never arrived";
  web->removeFromSuperview();
}

// Each page starts from nothing an earlier page left: what one page kept in its site's storage or
// cache is not there for the next page of the same site, while the cookies all pages share are.
TEST_F(WebViewTest, APageStartsFromNothingButTheSharedCookies) {
  const std::string url = page(standin_->service().data().recipes[0].id);
  web_->loadRequest(url);
  ASSERT_TRUE(testsupport::pageLoaded([&] { return web_.get(); }));
  evaluate("localStorage.setItem('kept', 'by the first page'); document.cookie = 'shared=yes; path=/'; 'ok'");
  ASSERT_TRUE(spinUntil([] { return !kit::WebView::cookies().empty(); }, kPageWait));
  web_.reset();

  web_ = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
  web_->loadRequest(url);
  ASSERT_TRUE(testsupport::pageLoaded([&] { return web_.get(); }));
  EXPECT_EQ(evaluate("String(localStorage.getItem('kept'))"), "null");
  EXPECT_EQ(evaluate("document.cookie"), "shared=yes");
  bool cleared = false;
  kit::WebView::deleteAllCookies([&] { cleared = true; });
  ASSERT_TRUE(spinUntil([&] { return cleared; }, kPageWait));
  EXPECT_EQ(evaluate("document.cookie"), "");
}

// A page that cannot be reached reports a failure.
TEST_F(WebViewTest, AnUnreachablePageFails) {
  web_->loadRequest("http://127.0.0.1:1/nothing.html");
  ASSERT_TRUE(spinUntil([&] { return recorder_.failed == 1; }, kPageWait));
  EXPECT_EQ(recorder_.finished, 0);
}

// A wait for a page holds until its load ends and says how it ended: loaded, or failed at once
// with the engine's reason (a failed load never passes for a page that is still on its way, nor for
// one that loaded).
TEST_F(WebViewTest, AWaitForAPageEndsWithItsLoad) {
  kit::WebView* none = nullptr;
  EXPECT_FALSE(testsupport::pageLoaded([&] { return none; }, std::chrono::milliseconds(50)));
  EXPECT_FALSE(web_->lastLoadOutcome().has_value()) << "no load has ended yet";

  web_->loadRequest(page(standin_->service().data().recipes[0].id));
  EXPECT_TRUE(testsupport::pageLoaded([&] { return web_.get(); }));

  engine_test::ClosedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/nothing.html";
  auto unreachable = std::make_shared<kit::WebView>(kit::Rect{0, 0, 320, 400});
  unreachable->loadRequest(refused);
  const ::testing::AssertionResult failed = testsupport::pageLoaded([&] { return unreachable.get(); });
  EXPECT_FALSE(failed);
  EXPECT_NE(std::string(failed.message()).find(refused + " failed to load: network"), std::string::npos)
      << failed.message();
}

// A page whose service takes the connection and never answers is stopped at the load's bound, on
// either clock: the notice says so with "重试" in the page's place, the load ends as unanswered (no
// failure to the delegate, which hears the stop), nothing is left armed, and the engine's page is put
// to rest. "重试" wakes it and loads the page again, which now answers.
TEST_F(WebViewTest, APageThatNeverAnswersIsStoppedAtItsBoundAndLoadsAgainOnRetry) {
  struct Case {
    const char* name;
    bool testClock;  // stepped past the bound; else the bound set to a second and waited for
  };
  const auto& recipe = standin_->service().data().recipes[0];
  window().addSubview(web_);
  for (const Case c : {Case{"a stepped clock", true}, Case{"the system's clock", false}}) {
    SCOPED_TRACE(c.name);
    std::optional<testsupport::InstalledTestClock> clock;
    if (c.testClock)
      clock.emplace();
    else
      kit::Settings::setOverride("web.page_load_seconds", "1");
    recorder_.started = recorder_.failed = recorder_.stoppedUnanswered = 0;
    standin_->misbehaviour().add({.fault = standins::Fault::Hang, .match = recipe.id + ".html", .times = 1});
    const std::size_t asked = standin_->requests().withPathEnding(recipe.id + ".html").size();
    web_->loadRequest(page(recipe.id));
    ASSERT_TRUE(spinUntil(
        [&] {
          return recorder_.started == 1 && standin_->requests().withPathEnding(recipe.id + ".html").size() == asked + 1;
        },
        kPageWait))
        << "the service took the request";
    if (clock) {
      const std::chrono::seconds bound(kit::Settings::positiveInteger("web.page_load_seconds"));
      clock->advance(bound - std::chrono::seconds(1));
      kit::processEvents();
      EXPECT_TRUE(web_->isLoading()) << "a second before the bound the page still loads";
      EXPECT_FALSE(web_->showsUnansweredNotice());
      clock->advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(spinUntil([&] { return web_->showsUnansweredNotice(); }, kPageWait));
    EXPECT_FALSE(web_->isLoading());
    EXPECT_EQ(recorder_.stoppedUnanswered, 1);
    EXPECT_EQ(recorder_.failed, 0) << "the page stays open for the retry";
    ASSERT_TRUE(web_->lastLoadOutcome().has_value());
    ASSERT_FALSE(*web_->lastLoadOutcome());
    EXPECT_EQ(web_->lastLoadOutcome()->error().code, kit::kUnansweredLoadCode);
    EXPECT_NE(uitest::findLabel(*web_, kit::WebView::kUnansweredNotice), nullptr);
    EXPECT_TRUE(kit::runningTimers().empty()) << "nothing waits while the notice shows";
    // The next paint puts the notice in the page's place, where a click reaches its button.
    ASSERT_TRUE(spinUntil([&] { return !web_->showsNativePage(); }));
    EXPECT_TRUE(web_->pageIsAtRest()) << "the engine does no work for a page none of which shows";

    kit::Settings::clearOverride("web.page_load_seconds");
    kit::Button* retry = uitest::findButton(*web_, kit::WebView::kRetryTitle);
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(testsupport::pastDoubleClick());
    ASSERT_TRUE(kit::simulate::tap(*retry));
    ASSERT_TRUE(spinUntil([&] { return recorder_.started == 2; }, kPageWait)) << "重试 loads the page again";
    ASSERT_TRUE(testsupport::pageLoaded([&] { return web_.get(); }));
    EXPECT_EQ(web_->title(), recipe.name);
    EXPECT_FALSE(web_->showsUnansweredNotice());
    EXPECT_FALSE(web_->pageIsAtRest()) << "the load woke the page";
    EXPECT_EQ(recorder_.started, 2);
    EXPECT_EQ(standin_->requests().withPathEnding(recipe.id + ".html").size(), asked + 2);
  }
}

// Cookies a page sets are seen by the app and can all be cleared.
TEST_F(WebViewTest, CookiesCanBeCleared) {
  web_->loadRequest(page(standin_->service().data().recipes[0].id));
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1; }, kPageWait));
  evaluate("document.cookie = 'session=abc; path=/'; 'ok'");
  ASSERT_TRUE(spinUntil([] { return !kit::WebView::cookies().empty(); }, kPageWait));
  EXPECT_EQ(kit::WebView::cookies()[0].name, "session");
  EXPECT_EQ(kit::WebView::cookies()[0].value, "abc");
  bool cleared = false;
  kit::WebView::deleteAllCookies([&] { cleared = true; });
  ASSERT_TRUE(spinUntil([&] { return cleared; }, kPageWait));
  EXPECT_TRUE(kit::WebView::cookies().empty());
  EXPECT_EQ(evaluate("document.cookie"), "");
}

// kit::CookieStore works on the web views' cookies: a page's cookie is listed for its URL only,
// deleting the URL's cookies takes it from the page, and a cookie set through the store reaches it.
TEST_F(WebViewTest, CookieStoreWorksOnThePagesCookies) {
  const std::string url = page(standin_->service().data().recipes[0].id);
  web_->loadRequest(url);
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1; }, kPageWait));
  evaluate("document.cookie = 'who=page; path=/'; 'ok'");
  ASSERT_TRUE(spinUntil([&] { return !kit::CookieStore::cookiesForUrl(url).empty(); }, kPageWait));
  EXPECT_EQ(kit::CookieStore::cookiesForUrl(url)[0].value, "page");
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl("http://localhost:1/").empty());

  kit::CookieStore::deleteCookiesForUrl(url);
  EXPECT_TRUE(kit::CookieStore::cookiesForUrl(url).empty());
  ASSERT_TRUE(spinUntil([&] { return evaluate("document.cookie").empty(); }, kPageWait));

  kit::CookieStore::setCookie(url, {.name = "who", .value = "app"});
  ASSERT_TRUE(spinUntil([&] { return evaluate("document.cookie") == "who=app"; }, kPageWait));
  kit::CookieStore::deleteCookiesForUrl(url);
}

// In a real display the page is a native widget over the desktop window, shown after the paint
// that drew the view and hidden once a paint no longer draws it (view hidden, covered, off its
// window); offscreen there is none.
TEST_F(WebViewTest, ThePageShowsWhereTheViewIsDrawn) {
  const bool desktop = !kit::ui::platformIsOffscreen();
  window().addSubview(web_);
  web_->loadRequest(page(standin_->service().data().recipes[0].id));
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1; }, kPageWait));
  if (!desktop) {
    ASSERT_TRUE(testsupport::timersTurned());  // offscreen, no native page comes after what the load queued
    EXPECT_FALSE(web_->showsNativePage());
    return;
  }
  ASSERT_TRUE(spinUntil([&] { return web_->showsNativePage(); }, kPageWait));
  web_->setHidden(true);
  ASSERT_TRUE(spinUntil([&] { return !web_->showsNativePage(); }, kPageWait));
  web_->setHidden(false);
  ASSERT_TRUE(spinUntil([&] { return web_->showsNativePage(); }, kPageWait));
  // What is drawn over the page shows over it: an opaque view on all of it hides it.
  auto cover = std::make_shared<kit::View>(kit::Rect{0, 0, 320, 480});
  cover->setBackgroundColor(kit::Color::black().withAlpha(0.4));
  window().addSubview(cover);
  ASSERT_TRUE(spinUntil([&] { return !web_->showsNativePage(); }, kPageWait));
  cover->removeFromSuperview();
  ASSERT_TRUE(spinUntil([&] { return web_->showsNativePage(); }, kPageWait));
  web_->removeFromSuperview();
  ASSERT_TRUE(spinUntil([&] { return !web_->showsNativePage(); }, kPageWait));
  EXPECT_EQ(evaluate("document.title"), standin_->service().data().recipes[0].name) << "the page lives on";
}

// How many pixels of what the display shows of the desktop window have (nearly) the colour `rgb`;
// -1 when it cannot be read back.
long pixelsShownOfColour(const std::string& path, std::uint32_t rgb) {
  if (!kit::Screen::grabShown(path)) return -1;
  auto bytes = kit::files::readAll(path);
  if (!bytes) return -1;
  auto picture = kit::Image::decode(*bytes);
  if (!picture) return -1;
  const auto near = [](std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) <= 2;
  };
  long count = 0;
  for (std::uint32_t pixel : picture->premultipliedPixels())
    if (near(pixel, rgb, 16) && near(pixel, rgb, 8) && near(pixel, rgb, 0)) ++count;
  return count;
}

// In a real display the page's own pixels reach the screen (the engine draws through OpenGL
// contexts it shares with the window), and leave it with the web view.
TEST_F(WebViewTest, APageDrawsOnTheDisplayAndGoesWithItsView) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the page";
  constexpr std::uint32_t kPageColour = 0xc81e64;
  window().addSubview(web_);
  web_->loadHtmlString("<html><body style='margin:0; background:#c81e64'></body></html>", "http://localhost/");
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1 && web_->showsNativePage(); }, kPageWait));
  const std::string shot = scratchPath("shown.png");
  // Most of the 320 x 400 points of the view, at whatever scale the window has.
  ASSERT_TRUE(spinUntil([&] { return pixelsShownOfColour(shot, kPageColour) > 320 * 400 / 2; }, kPageWait))
      << "seen " << pixelsShownOfColour(shot, kPageColour) << " pixels of the page's colour";
  web_->removeFromSuperview();
  ASSERT_TRUE(spinUntil([&] { return pixelsShownOfColour(shot, kPageColour) == 0; }, kPageWait));
}

// The page's menu is the app's: a right click on a page, on its text or in its field, near the
// window's corner, opens a menu that offers editing alone (no going back, reloading, saving or
// showing the source), in Chinese, laid wholly inside the app's window.
TEST_F(WebViewTest, ThePagesMenuOffersEditingAloneInChineseInsideTheWindow) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the page and its menu";
  window().addSubview(web_);
  web_->loadHtmlString(
      "<html><body style='margin:0'><input value='cook' style='position:absolute; left:0; top:0;"
      " width:320px; height:200px; border:0'><p style='position:absolute; top:200px'>食谱</p>"
      "</body></html>",
      "http://localhost/");
  ASSERT_TRUE(spinUntil([&] { return recorder_.finished == 1 && web_->showsNativePage(); }, kPageWait));
  QWidget* host = kit::ui::ScreenHost::instance();
  ASSERT_NE(host, nullptr);
  const QStringList editing = {"剪切", "复制", "粘贴", "全选"};
  const QRect inside(host->mapToGlobal(QPoint(0, 0)), host->size());
  const struct {
    const char* name;
    QPoint at;  // the desktop window's pixels are its points
  } clicks[] = {{"the page's text", {310, 390}}, {"the page's field", {310, 190}}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.name);
    QWidget* shown = host->childAt(click.at);
    ASSERT_NE(shown, nullptr) << "no page under the pointer";
    QWidget* input = shown->focusProxy() ? shown->focusProxy() : shown;
    // A page just shown may not take input yet (its renderer is still settling on a loaded machine):
    // the right click is made again until a menu answers, as a user would, within the page's bound.
    QMenu* menu = nullptr;
    const auto menuShown = [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; };
    const auto clickedUntilAMenu = [&] {
      kit::ui::clickWidget(*input, input->mapFrom(host, click.at), Qt::RightButton);
      return spinUntil(menuShown, std::chrono::seconds(3));
    };
    ASSERT_TRUE(spinUntil(clickedUntilAMenu, kPageWait)) << "no menu opened";
    QStringList entries;
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) entries << action->text();
    EXPECT_FALSE(entries.isEmpty());
    for (const QString& entry : entries) EXPECT_TRUE(editing.contains(entry)) << entry.toStdString();
    EXPECT_TRUE(entries.contains("全选")) << entries.join(",").toStdString();
    EXPECT_TRUE(inside.contains(menu->geometry()))
        << "the menu at " << menu->geometry().x() << "," << menu->geometry().y() << " " << menu->geometry().width()
        << "x" << menu->geometry().height() << " past the window " << inside.width() << "x" << inside.height();
    menu->close();
    ASSERT_TRUE(spinUntil([] { return QApplication::activePopupWidget() == nullptr; }, kPageWait));
  }
}

// Pages opened and closed one after another on the desktop window: each web view shows its page
// and ends with it, never during a paint.
TEST_F(WebViewTest, PagesOpenAndCloseTenTimesInARow) {
  const bool desktop = !kit::ui::platformIsOffscreen();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Recorder recorder;
    auto web = std::make_shared<kit::WebView>(kit::Rect{0, 20, 320, 400});
    web->setDelegate(&recorder);
    window().addSubview(web);
    web->loadRequest(page(standin_->service().data().recipes[round % 2].id));
    ASSERT_TRUE(spinUntil([&] { return recorder.finished == 1; }, kPageWait));
    if (desktop) {
      ASSERT_TRUE(spinUntil([&] { return web->showsNativePage(); }, kPageWait));
    }
    web->removeFromSuperview();
    web.reset();
    testsupport::spinFor(std::chrono::milliseconds(20));  // paints while the page ends: nothing may break
  }
}

}  // namespace

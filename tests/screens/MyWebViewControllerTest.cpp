// A link in a recipe's tips opens the in-app web page, which loads the stand-in's recipe page,
// takes the page's title and opens the page's new-window links in itself; its back button closes
// it, over and over (in a real window with the native page shown each time), as do Escape and the
// mouse's back button that the page does not use; a page that does not load takes its overlay
// down, says so and loads again on "重试".

#include <gtest/gtest.h>

#include "DetailFixture.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Internal.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "support/InstalledTestClock.h"
#include "support/PageScript.h"
#include "support/PageStoodStill.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "ui/MyWebViewController.h"

namespace screentest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class MyWebViewControllerTest : public DetailTest {
 protected:  // The detail screen of the stand-in's first recipe with a link to its page in the tips, scrolled
  // to the link.
  DSURLLabel* detailWithALink(const std::string& page) {
    CookItem item = recipe(standin().service().data().recipes[0].id);
    item.tipsList = {"做法详见 " + page + " 网站"};
    CookbookDetailViewController& detail = openDetail(item);
    DSURLLabel* link = nullptr;
    for (const auto& v : detail.tipsLabel()->subviews())
      if (auto* l = dynamic_cast<DSURLLabel*>(v.get()); l && !link) link = l;
    if (link) detail.scrollView().scrollRectToVisible(detail.tipsLabel()->frame(), false);
    return link;
  }

  std::string evaluate(kit::WebView& web, const std::string& script) { return testsupport::evaluatePage(web, script); }
};

TEST_F(MyWebViewControllerTest, ATipsLinkOpensThePageWhoseLinksStayInside) {
  const auto& recipes = standin().service().data().recipes;
  const std::string page = "http://" + standin().wifiHost() + "/book/" + recipes[0].id + ".html";
  CookItem item = recipe(recipes[0].id);
  item.tipsList = {"做法详见 " + page + " 网站"};
  CookbookDetailViewController& detail = openDetail(item);
  std::vector<DSURLLabel*> links;
  for (const auto& v : detail.tipsLabel()->subviews())
    if (auto* l = dynamic_cast<DSURLLabel*>(v.get())) links.push_back(l);
  ASSERT_FALSE(links.empty());
  detail.scrollView().scrollRectToVisible(detail.tipsLabel()->frame(), false);
  ASSERT_TRUE(kit::simulate::tap(*links[0]));

  auto* web = dynamic_cast<MyWebViewController*>(nav().topViewController());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->urlString(), page);
  ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipes[0].name; }, std::chrono::seconds(30)));
  EXPECT_EQ(web->navigationItem().title(), recipes[0].name);
  EXPECT_FALSE(kit::ProgressPanel::hideIn(&web->view(), false));  // the overlay is gone already
  EXPECT_EQ(evaluate(web->webview(), "document.getElementById('next').getAttribute('target')"), "");

  // The page's new-window link now opens here, and the title follows.
  evaluate(web->webview(), "document.getElementById('next').click(); 'ok'");
  ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipes[1].name; }, std::chrono::seconds(30)));
  EXPECT_EQ(standin().requests().withPathEnding(recipes[1].id + ".html").size(), 1u);

  web->goBack();
  EXPECT_EQ(nav().topViewController(), &detail);
}

TEST_F(MyWebViewControllerTest, ThePageOpensAndClosesOverAndOver) {
  const auto& recipes = standin().service().data().recipes;
  const std::string page = "http://" + standin().wifiHost() + "/book/" + recipes[0].id + ".html";
  DSURLLabel* link = detailWithALink(page);
  ASSERT_NE(link, nullptr);
  kit::ViewController* detail = nav().topViewController();
  const bool desktop = !kit::ui::platformIsOffscreen();
  for (int round = 0; round < (desktop ? 10 : 2); ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(kit::simulate::tap(*link));
    auto* web = dynamic_cast<MyWebViewController*>(nav().topViewController());
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipes[0].name; }, std::chrono::seconds(30)));
    if (desktop) {
      ASSERT_TRUE(spinUntil([&] { return web->webview().showsNativePage(); }, std::chrono::seconds(30)));
    }
    auto* back = web->navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->customView(), nullptr);
    ASSERT_TRUE(kit::simulate::tap(*back->customView()));
    ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == detail; }));
  }
}

// In a real window the page a user clicked into has the keyboard. An Escape the page does not use
// leaves the screen; one the page's script cancels stays with the page. The mouse's back button over
// the page steps back through its history first and leaves the screen once there is none.
TEST_F(MyWebViewControllerTest, KeysAndTheBackButtonThePageDoesNotUseLeaveIt) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the page to click into";
  enum class Input { Escape, BackButton };
  struct Case {
    const char* name;
    Input input;
    const char* pageScript;  // run once the page has loaded, before the click into its field
    int pagesBehind;         // pages opened by a link before the input
    bool leaves;
  };
  // A field over the whole page, and the keys that reach the page.
  const std::string field =
      "var f = document.createElement('input'); f.id = 'field';"
      "f.style = 'position:fixed; left:0; top:0; width:100%; height:100%';"
      "document.body.appendChild(f); window.keysSeen = [];"
      "window.addEventListener('keydown', function (e) { keysSeen.push(e.key); });";
  const std::string fieldTakingEscape =
      field + "f.addEventListener('keydown', function (e) { if (e.key === 'Escape') e.preventDefault(); });";
  const Case cases[] = {
      {"Escape in a field the page leaves alone", Input::Escape, field.c_str(), 0, true},
      {"Escape the page cancels", Input::Escape, fieldTakingEscape.c_str(), 0, false},
      {"the back button with no history", Input::BackButton, "", 0, true},
      {"the back button with a page behind", Input::BackButton, "", 1, true},
  };
  const auto& recipes = standin().service().data().recipes;
  const std::string page = "http://" + standin().wifiHost() + "/book/" + recipes[0].id + ".html";
  DSURLLabel* link = detailWithALink(page);
  ASSERT_NE(link, nullptr);
  kit::ViewController* detail = nav().topViewController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kit::simulate::tap(*link));
    auto* web = dynamic_cast<MyWebViewController*>(nav().topViewController());
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(spinUntil([&] { return web->title() == recipes[0].name && web->webview().showsNativePage(); }));
    for (int i = 1; i <= c.pagesBehind; ++i) {
      ASSERT_TRUE(kit::simulate::tapAt(web->webview(), testsupport::elementCentre(web->webview(), "next")));
      ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipes[i].name; }));
    }
    evaluate(web->webview(), std::string(c.pageScript) + "'ok'");
    if (c.input == Input::Escape) {
      ASSERT_TRUE(testsupport::pageStoodStill(web->webview()));
      ASSERT_TRUE(kit::simulate::tap(web->webview()));
      ASSERT_TRUE(spinUntil([&] { return seen(evaluate(web->webview(), "document.activeElement.id")) == "field"; }))
          << "the click reached the page's field";
      kit::simulate::pressEscape();
    } else {
      for (int i = c.pagesBehind; i > 0; --i) {
        ASSERT_TRUE(kit::simulate::clickBackButton(web->webview()));
        ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipes[i - 1].name; })) << "a step back in the page";
        EXPECT_EQ(nav().topViewController(), web);
      }
      ASSERT_TRUE(kit::simulate::clickBackButton(web->webview()));
    }
    if (c.leaves) {
      ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == detail; }));
      continue;
    }
    ASSERT_TRUE(spinUntil([&] { return seen(evaluate(web->webview(), "keysSeen.join()")) == "Escape"; }));
    testsupport::spinFor(std::chrono::seconds(1));  // a key the page let through reaches the app well within this
    EXPECT_EQ(nav().topViewController(), web) << "the page kept its Escape";
    auto* back = web->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back && back->customView() && kit::simulate::tap(*back->customView()));
    ASSERT_TRUE(spinUntil([&] { return seen(nav().topViewController()) == detail; }));
  }
}

// Nothing listens on loopback port 1: the load is refused at once.
TEST_F(MyWebViewControllerTest, APageThatDoesNotLoadSaysSoAndLoadsAgainOnRetry) {
  auto web = std::make_shared<MyWebViewController>();
  web->setUrlString("http://127.0.0.1:1/book/none.html");
  kit::AlertView::queueAnswer(1);  // 重试
  kit::AlertView::queueAnswer(0);  // 取消
  auto stack = std::make_shared<kit::NavigationController>(web);
  window().setRootViewController(stack);
  kit::simulate::layoutAll();
  auto failures = [] {
    int n = 0;
    for (const auto& shown : kit::AlertView::shownLog()) n += shown.title == MyWebViewController::kLoadFailedTitle;
    return n;
  };
  ASSERT_TRUE(
      spinUntil([&] { return failures() == 2 && kit::AlertView::visibleAlerts().empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(kit::AlertView::shownLog().back().buttons,
            (std::vector<std::string>{"取消", MyWebViewController::kRetryButton}));
  EXPECT_EQ(uitest::findView<kit::ProgressPanel>(web->view()), nullptr) << "no overlay turning for good";
  kit::processEvents();
  EXPECT_EQ(failures(), 2) << "取消 leaves the page alone";
  window().setRootViewController(nullptr);
}

// The page's service takes the request and never answers: at the load's bound the overlay goes and
// the page says so with "重试" in its place, with nothing left turning; "重试" loads it again.
TEST_F(MyWebViewControllerTest, APageThatNeverAnswersSaysSoAndLoadsAgainOnRetry) {
  testsupport::InstalledTestClock clock;
  const auto& recipe = standin().service().data().recipes[0];
  standin().misbehaviour().add({.fault = standins::Fault::Hang, .match = recipe.id + ".html", .times = 1});
  auto web = std::make_shared<MyWebViewController>();
  web->setUrlString("http://" + standin().wifiHost() + "/book/" + recipe.id + ".html");
  auto stack = std::make_shared<kit::NavigationController>(web);
  window().setRootViewController(stack);
  kit::simulate::layoutAll();
  const auto asked = [&] { return standin().requests().withPathEnding(recipe.id + ".html").size(); };
  ASSERT_TRUE(spinUntil([&] { return web->webview().isLoading() && seen(asked()) == 1u; }, std::chrono::seconds(30)));

  clock.advance(std::chrono::seconds(kit::Settings::positiveInteger("web.page_load_seconds")));
  ASSERT_TRUE(spinUntil([&] { return web->webview().showsUnansweredNotice(); }));
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<kit::ProgressPanel>(web->view()) == nullptr; }))
      << "no overlay turning for good";
  EXPECT_NE(uitest::findLabel(web->view(), kit::WebView::kUnansweredNotice), nullptr);
  EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "the page says so itself";
  std::string running;
  for (const auto interval : kit::runningTimers()) running += " " + std::to_string(interval.count()) + " ms";
  EXPECT_EQ(running, "") << "nothing waits while the notice shows";

  ASSERT_TRUE(spinUntil([&] { return !web->webview().showsNativePage(); })) << "the notice in the page's place";
  kit::Button* retry = uitest::findButton(web->view(), kit::WebView::kRetryTitle);
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(testsupport::pastDoubleClick());
  ASSERT_TRUE(kit::simulate::tap(*retry));
  ASSERT_TRUE(spinUntil([&] { return seen(web->title()) == recipe.name; }, std::chrono::seconds(30)));
  EXPECT_EQ(asked(), 2u);
  EXPECT_FALSE(web->webview().showsUnansweredNotice());
  EXPECT_EQ(uitest::findView<kit::ProgressPanel>(web->view()), nullptr) << "the retry's overlay went with its load";
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace screentest

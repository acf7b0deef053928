// The home screen against the recipe stand-in: fresh recipes, the disk cache, offline starts,
// failures, reloads and paging, through real requests in an offscreen window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "HomeFixture.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/WorkUnderway.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "store/DiskCache.h"
#include "support/PacedReply.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"

namespace hometest {
namespace {

using testsupport::seen;
using testsupport::spinFor;
using testsupport::spinUntil;

const std::string kNoNetwork = RequestUIViewController::kNoNetworkTitle;
const std::string kFailed = RequestUIViewController::kRequestFailedTitle;

// Fresh recipes on Wi-Fi and on mobile data: shown, cached under the address fetched, and shown
// again from the cache by a new screen while offline (which asks nothing and says it is offline).
TEST_F(HomeTest, ShowsFreshRecipesCachesThemAndShowsThemAgainOffline) {
  for (const std::string kind : {"wifi", "wwan"}) {
    SCOPED_TRACE(kind);
    DiskCache::sharedCache().clearCache();
    standin().requests().clear();
    kit::AlertView::clearShownLog();
    setNetwork(kind);

    MainViewController& home = showHome();
    ASSERT_TRUE(waitForRecipes());
    const auto expected = recommended();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(home.cookItems()[i].cbId, expected[i]->id);
    EXPECT_EQ(home.subjectViews()[0]->sTitle().text(), expected[0]->name);
    EXPECT_EQ(home.pageControl().numberOfPages(), 10);
    EXPECT_TRUE(home.retryView().isHidden());
    const auto asked = standin().requests().withPathEnding("get_recommend_cookbook.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].service, kind == "wifi" ? "recipe-wifi" : "recipe-wwan");
    EXPECT_EQ(asked[0].query, "s=0&l=10");

    const std::string written = kind == "wifi" ? wifiKey() : wwanKey();
    ASSERT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(written); }));
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(kind == "wifi" ? wwanKey() : wifiKey()));

    closeHome();
    setNetwork("none");
    MainViewController& offline = showHome();
    ASSERT_TRUE(waitForRecipes());
    EXPECT_EQ(offline.cookItems()[0].cbId, expected[0]->id);
    EXPECT_TRUE(offline.retryView().isHidden());
    EXPECT_EQ(homeRequests(), 1u);
    EXPECT_EQ(alertsTitled(kNoNetwork), 1);
    closeHome();
  }
}

// First start offline: the retry view and one alert, however often it tries; a tap on the retry
// view once online loads the recipes.
TEST_F(HomeTest, OfflineWithoutCacheShowsRetryViewAndOneAlert) {
  setNetwork("none");
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
  dismissAlerts();  // they cover the screen
  // A try offline ends by showing the retry view, where a second alert would come: hidden here, it
  // shows when the try has ended.
  home.retryView().setHidden(true);
  home.initResourceXml();
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  home.retryView().setHidden(true);
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
  EXPECT_EQ(alertsTitled(kNoNetwork), 1);
  EXPECT_EQ(home.numberShown(), 0);
  EXPECT_EQ(homeRequests(), 0u);

  setNetwork("wifi");
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(waitForRecipes());
  EXPECT_TRUE(home.retryView().isHidden());
  EXPECT_EQ(alertsTitled(kNoNetwork), 1);
}

// A first reply that is no usable list (not XML, or a result other than "0000") leaves the retry
// view, as a failed request does; a tap once the service answers properly loads the recipes.
TEST_F(HomeTest, BadFirstReplyShowsTheRetryView) {
  for (const standins::Fault fault : {standins::Fault::NotXml, standins::Fault::ResultFail}) {
    SCOPED_TRACE(static_cast<int>(fault));
    standin().misbehaviour().add({fault, std::chrono::milliseconds(0), "get_recommend", 1});
    MainViewController& home = showHome();
    ASSERT_TRUE(spinUntil([&] { return home.resourceRequest() && home.resourceRequest()->isFinished(); }));
    ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
    EXPECT_EQ(home.numberShown(), 0);
    EXPECT_FALSE(kit::ProgressHud::isVisible());

    ASSERT_TRUE(kit::simulate::tap(home.retryView()));
    ASSERT_TRUE(waitForRecipes());
    EXPECT_TRUE(home.retryView().isHidden());
    closeHome();
    // The next round starts without the list this one cached (written on a worker).
    ASSERT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(wifiKey()); }));
    ASSERT_TRUE(DiskCache::sharedCache().clearCache());
  }
}

// The kit lets a view outlive its screen: a tap on the retry view of a home screen that is gone
// reaches nobody.
TEST_F(HomeTest, RetryTapAfterTheScreenIsGoneReachesNobody) {
  setNetwork("none");
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
  dismissAlerts();
  const std::shared_ptr<kit::View> root = home.viewPtr();
  const kit::View* retry = &home.retryView();  // kept alive by the root
  closeHome();
  kit::AlertView::clearShownLog();
  setNetwork("wifi");  // a live screen would load now
  window().addSubview(root);
  EXPECT_TRUE(kit::simulate::tap(*retry));
  // Every request's outcome has reached the main thread: a load the tap started would have asked.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(standin().requests().count(), 0u);
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_FALSE(retry->isHidden()) << "nobody hid it";
  root->removeFromSuperview();
}

// A request that gets no reply: over an empty home the retry view and "网络请求失败!" once per
// screen; the next change of connectivity reloads once.
TEST_F(HomeTest, FailedRequestAlertsOncePerScreenAndReloadsOnConnectivityChange) {
  kit::Settings::setOverride("recipe.host_wifi", "127.0.0.1:1");  // nothing listens there
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return seen(alertsTitled(kFailed)) == 1; }));
  EXPECT_FALSE(home.retryView().isHidden());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  const auto first = home.resourceRequest();
  home.initResourceXml();
  ASSERT_TRUE(spinUntil([&] { return home.resourceRequest() != first && home.resourceRequest()->isFinished(); }));
  // The failure told, and what it set going landed: a second alert would be on screen by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(alertsTitled(kFailed), 1) << "a second alert after the failure";

  // Mobile data reaches the stand-in: the change reloads, the next one does not.
  setNetwork("wwan");
  ASSERT_TRUE(waitForRecipes());
  EXPECT_TRUE(home.retryView().isHidden());
  const std::shared_ptr<kit::HttpRequest> reload = home.resourceRequest();
  setNetwork("wifi");
  // The change told (at once, on this thread), and what it set going landed: a reload would have
  // made its request by now (to the Wi-Fi host, where nothing listens: the stand-in never sees it).
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(home.resourceRequest(), reload) << "a reload after the one the first change made";
  EXPECT_EQ(homeRequests(), 1u);

  // Another screen shows what the reload cached (written in the background); its failed fetch is
  // told by the strip over those recipes, not by an alert.
  ASSERT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(wwanKey()); }));
  closeHome();
  MainViewController& second = showHome();
  ASSERT_TRUE(spinUntil([&] { return !second.refreshFailedStrip().isHidden(); }));
  EXPECT_EQ(second.numberShown(), 10);  // from the cache the reload wrote
  EXPECT_EQ(alertsTitled(kFailed), 1);
}

// A service that trickles its reply a byte at a time makes no real progress: like a silent one, it
// is given up at the time-out (30 s, then once more for the retry), not held to the request's
// deadline ("recipe.request_deadline_seconds", 180 s), and ends in the usual failure, so the overlay
// goes and the retry view and "网络请求失败!" show; the retry loads once the service mends. The
// trickle is a byte a stepped second, each step made once the home's request has taken the byte.
TEST_F(HomeTest, ATricklingServiceEndsInTheFailureAtTheTimeOut) {
  using namespace std::chrono_literals;
  testsupport::SteppedTimeouts timeouts;
  testsupport::PacedReply trickle(1000, 1);
  kit::Settings::setOverride("recipe.host_wifi", trickle.host());
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return trickle.requests() >= 1 && home.resourceRequest(); }));
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  const std::shared_ptr<kit::HttpRequest> request = home.resourceRequest();
  const auto took = testsupport::paceUntilEnded(
      trickle, *request, timeouts.clock(), [] { return alertsTitled(kFailed) == 1; }, 120);
  kit::Settings::setOverride("recipe.host_wifi", standin().wifiHost());
  ASSERT_TRUE(took) << "the trickle was still being read after 120 s";
  EXPECT_GE(*took, 60s) << "given up before its two time-outs";
  EXPECT_LE(*took, 70s) << "held past its two time-outs";
  EXPECT_EQ(trickle.requests(), 2u);
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_FALSE(home.retryView().isHidden());

  dismissAlerts();
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(waitForRecipes());
}

// A refresh held by the service over cached recipes: the recipes stand still meanwhile (no timer
// runs), and once its time-out and its one retry end it, a strip over them says the load failed,
// and no alert tells it again; a tap on the strip loads again, a spinner showing it.
TEST_F(HomeTest, AHeldRefreshOverCachedRecipesIsToldWithARetry) {
  using namespace std::chrono_literals;
  testsupport::SteppedTimeouts timeouts;
  DiskCache::sharedCache().setString(wifiKey(), replyWith({{"cbX", "旧菜"}, {"cbY", "旧菜二"}}),
                                     DiskCache::kRecipeListLifetime);
  standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "get_recommend", .times = -1});
  MainViewController& home = showHome();
  ASSERT_TRUE(waitForRecipes(2));
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().inFlight()) == 1; }));
  kit::simulate::layoutAll();
  EXPECT_TRUE(spinUntil([] { return seen(kit::runningTimers().size()) == 0; })) << "timers run while held";
  EXPECT_TRUE(home.refreshFailedStrip().isHidden());

  ASSERT_TRUE(timeouts.stepUntil([&] { return !home.refreshFailedStrip().isHidden(); }, 5s, 30))
      << "the refresh's time-outs never ended it";
  EXPECT_EQ(home.cookItems().front().cbId, "cbX") << "the cached recipes stay";
  EXPECT_TRUE(home.retryView().isHidden());
  EXPECT_EQ(alertsTitled(kFailed), 0) << "the strip tells the failure";
  EXPECT_TRUE(kit::runningTimers().empty()) << kit::runningTimers().size() << " timers run under the failure";

  standin().misbehaviour().clear();
  ASSERT_TRUE(kit::simulate::tap(home.refreshFailedStrip()));
  EXPECT_TRUE(home.refreshFailedStrip().isHidden());
  ASSERT_TRUE(waitForRecipes(10)) << "the retry brought the service's recipes";
  EXPECT_TRUE(home.refreshFailedStrip().isHidden());
  EXPECT_TRUE(spinUntil([] { return seen(kit::runningTimers().size()) == 0; })) << "the spinner stopped";
  EXPECT_EQ(alertsTitled(kFailed), 0);
}

// Every way a refresh over cached recipes ends without a list (no network, no answer, an error
// status, a reply that does not read, one the service marks failed): the recipes stay under the
// strip, nothing turns, and only no network alerts (the strip tells the rest); a tap loads again.
TEST_F(HomeTest, EveryFailedRefreshOverCachedRecipesShowsTheStrip) {
  using Failure = testsupport::RequestFailure;
  const Failure failures[] = {testsupport::kOffline, testsupport::kNoAnswer, testsupport::kErrorStatus,
                              testsupport::kUnreadableReply, testsupport::kFailedResult};
  // One failure on a home of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const Failure& failure) {
    DiskCache::sharedCache().setString(wifiKey(), replyWith({{"cbX", "旧菜"}, {"cbY", "旧菜二"}}),
                                       DiskCache::kRecipeListLifetime);
    if (failure.fault) {
      standin().misbehaviour().add({.fault = *failure.fault, .match = "get_recommend", .times = -1});
    } else {
      setNetwork("none");
      kit::AlertView::queueAnswer(0);  // the no-network alert, closed by the user
    }
    const int noNetworkAlerts = alertsTitled(RequestUIViewController::kNoNetworkTitle);
    MainViewController& home = showHome();
    ASSERT_TRUE(spinUntil([&] { return !home.refreshFailedStrip().isHidden(); }));
    EXPECT_EQ(home.cookItems().front().cbId, "cbX") << "the cached recipes stay";
    EXPECT_TRUE(home.retryView().isHidden());
    EXPECT_EQ(alertsTitled(kFailed), 0) << "the strip tells the failure";
    EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), noNetworkAlerts + (failure.fault ? 0 : 1));
    EXPECT_TRUE(spinUntil([] {
      return seen(kit::AlertView::visibleAlerts().size() + kit::runningTimers().size()) == 0;
    })) << "an alert stays or a timer runs under the failure";

    setNetwork("wifi");
    standin().misbehaviour().clear();
    ASSERT_TRUE(kit::simulate::tap(home.refreshFailedStrip()));
    ASSERT_TRUE(waitForRecipes(10)) << "the retry brought the service's recipes";
    EXPECT_TRUE(home.refreshFailedStrip().isHidden());
    // Kept on a worker: the next row's cached recipes go in after it.
    ASSERT_TRUE(spinUntil([&] {
      const auto kept = DiskCache::sharedCache().stringForKey(wifiKey());
      return kept && kept->find("cbX") == std::string::npos;
    })) << "the retry's recipes were kept";
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    tryRow(failure);
    kit::AlertView::clearAnswers();
    setNetwork("wifi");
    standin().misbehaviour().clear();
    closeHome();
  }
}

// "UpdateWhenEnterForeground" reloads without the progress overlay. The stand-in holds each load's
// answer until the test has seen what shows while it is on its way.
TEST_F(HomeTest, ReturnFromBackgroundReloadsWithoutOverlay) {
  standin().misbehaviour().add({standins::Fault::Hold, {}, "get_recommend", -1});
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().inFlight()) == 1; }));
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  standin().misbehaviour().releaseAll();
  ASSERT_TRUE(waitForRecipes());
  EXPECT_FALSE(kit::ProgressHud::isVisible());

  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  ASSERT_TRUE(spinUntil([&] { return seen(homeRequests()) == 2 && seen(standin().requests().inFlight()) == 1; }));
  EXPECT_TRUE(home.backFromBackground());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  standin().misbehaviour().clear();
  ASSERT_TRUE(spinUntil([&] { return home.resourceRequest()->isFinished(); }));
}

// The return from the background lasts until its fetch ends: an empty home that is loaded again
// later shows the overlay again.
TEST_F(HomeTest, OverlayShowsAgainOnceTheReturnsFetchHasEnded) {
  standin().misbehaviour().add({standins::Fault::NotXml, std::chrono::milliseconds(0), "get_recommend", 2});
  MainViewController& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));

  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  EXPECT_TRUE(home.backFromBackground());
  ASSERT_TRUE(spinUntil([&] { return seen(homeRequests()) == 2; }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  ASSERT_TRUE(spinUntil([&] { return !home.backFromBackground(); }));
  EXPECT_FALSE(home.retryView().isHidden());

  standin().misbehaviour().add({standins::Fault::Hold, {}, "get_recommend", 1});
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().inFlight()) == 1; }));
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  standin().misbehaviour().clear();
  ASSERT_TRUE(waitForRecipes());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
}

// A fresh list replaces the cached one only when its first recipe differs; after a return from the
// background, not while the clock stands before the time the app went there.
TEST_F(HomeTest, FreshListReplacesShownOnlyWhenItsFirstRecipeDiffers) {
  const auto fresh = recommended();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cached;
    bool backFromBackground;
    double lastBackgroundDelta;  // seconds from now
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"same first recipe",
       {{fresh[0]->id, "旧的第一道"}, {"cbX", "旧的第二道"}, {"cbY", "旧的第三道"}},
       false,
       0,
       false},
      {"other first recipe", {{"cbX", "旧菜"}, {"cbY", "旧菜二"}, {"cbZ", "旧菜三"}}, false, 0, true},
      {"back, clock after", {{"cbX", "旧菜"}, {"cbY", "旧菜二"}, {"cbZ", "旧菜三"}}, true, -60, true},
      {"back, clock before", {{"cbX", "旧菜"}, {"cbY", "旧菜二"}, {"cbZ", "旧菜三"}}, true, 3600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin().requests().clear();
    DiskCache::sharedCache().setString(wifiKey(), replyWith(c.cached), DiskCache::kRecipeListLifetime);
    // The fresh reply is held back until the cached pages have been shown and paged.
    standin().misbehaviour().add({standins::Fault::Hold, {}, "get_recommend", 1});
    setNetwork(c.backFromBackground ? "none" : "wifi");
    MainViewController& home = showHome();
    home.mainViewLastTime = [delta = c.lastBackgroundDelta] { return kit::secondsSince1970() + delta; };
    ASSERT_TRUE(waitForRecipes(3));
    home.moveToViewAtIndex(2, false);
    const MainCookView* shownPage = home.subjectViews()[2].get();
    if (c.backFromBackground) {
      setNetwork("wifi");
      kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
    }
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil(
        [&] { return homeRequests() == 1 && home.resourceRequest() && home.resourceRequest()->isFinished(); }));
    if (c.replaced) {
      EXPECT_EQ(home.numberShown(), 10);
      EXPECT_EQ(home.cookItems()[0].cbId, fresh[0]->id);
      EXPECT_EQ(home.currentPage(), 0);
    } else {
      EXPECT_EQ(home.numberShown(), 3);
      EXPECT_EQ(home.cookItems()[0].cbId, c.cached[0].first);
      // (A reload from the background lays the cached pages out again from the first.)
      if (!c.backFromBackground) {
        EXPECT_EQ(home.currentPage(), 2);
        EXPECT_EQ(home.subjectViews()[2].get(), shownPage);
      }
    }
    // The fresh reply is cached either way.
    ASSERT_TRUE(spinUntil([&] {
      auto text = DiskCache::sharedCache().stringForKey(wifiKey());
      return text && text->find(fresh[1]->id) != std::string::npos;
    }));
    closeHome();
    standin().misbehaviour().clear();
  }
}

// Cached replies read offline: one recipe turns paging off; one that does not parse is deleted
// under both keys and leaves the retry view.
TEST_F(HomeTest, CachedRepliesReadOffline) {
  setNetwork("none");
  DiskCache& cache = DiskCache::sharedCache();
  cache.setString(wwanKey(), replyWith({{"cb1", "清炒时蔬"}}), DiskCache::kRecipeListLifetime);
  MainViewController& home = showHome();
  ASSERT_TRUE(waitForRecipes(1));
  EXPECT_FALSE(home.scrollView().isPagingEnabled());
  EXPECT_EQ(home.pageControl().numberOfPages(), 1);
  EXPECT_EQ(home.subjectViews()[0]->sTitle().text(), "清炒时蔬");
  closeHome();

  for (const char* broken : {"<xml><result>0000</result><cookbook>", "<xml><result>0001</result></xml>"}) {
    cache.setString(wifiKey(), broken, DiskCache::kRecipeListLifetime);
    cache.setString(wwanKey(), replyWith({{"cb1", "清炒时蔬"}}), DiskCache::kRecipeListLifetime);
    MainViewController& again = showHome();
    ASSERT_TRUE(spinUntil([&] { return !again.retryView().isHidden(); }));
    EXPECT_EQ(again.numberShown(), 0);
    EXPECT_FALSE(cache.hasCacheForKey(wifiKey()));
    EXPECT_FALSE(cache.hasCacheForKey(wwanKey()));
    closeHome();
  }
}

// Paging keeps the shown page and its neighbours in the paging view, recycles the rest, and
// follows drags and the page control.
TEST_F(HomeTest, PagesAreRecycledAndFollowDragsAndThePageControl) {
  MainViewController& home = showHome();
  ASSERT_TRUE(waitForRecipes());
  auto pagesOnScreen = [&] {
    std::vector<int> indexes;
    for (auto& v : home.scrollView().subviews())
      if (auto* page = dynamic_cast<MainCookView*>(v.get())) indexes.push_back(page->itemIndex());
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  };
  EXPECT_EQ(pagesOnScreen(), (std::vector<int>{0, 1}));

  home.moveToViewAtIndex(5, false);
  EXPECT_EQ(pagesOnScreen(), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(home.pageControl().currentPage(), 5);
  int made = 0;
  for (auto& page : home.subjectViews()) made += page != nullptr;
  EXPECT_LE(made, 4);
  for (auto& page : home.subjectViews()) {
    if (page && page->superview()) {
      EXPECT_EQ(page->frame().x(), 320.0 * page->itemIndex());
      EXPECT_EQ(page->item().cbId, home.cookItems()[static_cast<std::size_t>(page->itemIndex())].cbId);
    }
  }

  ASSERT_TRUE(kit::simulate::dragView(home.scrollView(), -200, 0));
  ASSERT_TRUE(spinUntil([&] { return !home.scrollView().isDecelerating() && home.currentPage() == 6; }));
  EXPECT_EQ(home.scrollView().contentOffset().x, 320.0 * 6);
  EXPECT_EQ(pagesOnScreen(), (std::vector<int>{5, 6, 7}));

  // A tap on the page dots right of the current one steps one page toward it.
  const kit::Rect dots = home.pageControl().bounds();
  ASSERT_TRUE(kit::simulate::tapAt(home.pageControl(), {dots.maxX() - 2, dots.midY()}));
  EXPECT_EQ(home.currentPage(), 7);
  home.pageControl().setCurrentPage(9);
  home.pageControl().sendActions(kit::ControlEvent::ValueChanged);  // the jump itself, not a tap
  EXPECT_EQ(home.currentPage(), 9);
  EXPECT_EQ(pagesOnScreen(), (std::vector<int>{8, 9}));
  home.moveForward();
  EXPECT_EQ(home.currentPage(), 9);
  home.moveBack();
  ASSERT_TRUE(spinUntil([&] { return seen(home.scrollView().contentOffset().x) == 320.0 * 8; }));
  EXPECT_EQ(home.currentPage(), 8);
}

// A page taken off the row while its picture was on the way (recycling stops the load), back on
// the row with the same recipe, asks for its picture again and shows it.
TEST_F(HomeTest, APageBackWithTheSameRecipeAsksAgainForItsPicture) {
  MainViewController& home = showHome();
  ASSERT_TRUE(waitForRecipes());
  const std::string url = home.cookItems().at(7).cbMiddlePic;
  const std::string file = url.substr(url.rfind('/') + 1);
  standin().misbehaviour().add({standins::Fault::Hold, {}, file, 1});  // the first load hangs
  auto turnTo = [&](int page, double dx) {
    return kit::simulate::dragView(home.scrollView(), dx, 0) &&
           spinUntil([&] { return !home.scrollView().isDecelerating() && home.currentPage() == page; });
  };
  for (int page = 1; page <= 8; ++page) ASSERT_TRUE(turnTo(page, -200)) << page;
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().withPathEnding(file).size()) == 1; }));
  ASSERT_TRUE(turnTo(9, -200));  // page 7 leaves the row, its load stopped
  ASSERT_TRUE(turnTo(8, 200));   // and comes back with the same recipe
  MainCookView* seventh = nullptr;
  for (auto& v : home.scrollView().subviews())
    if (auto* page = dynamic_cast<MainCookView*>(v.get()); page && page->itemIndex() == 7) seventh = page;
  ASSERT_NE(seventh, nullptr);
  EXPECT_TRUE(spinUntil([&] { return !seventh->sImageView().image().isNull(); }));
  EXPECT_EQ(standin().requests().withPathEnding(file).size(), 2u);
  standin().misbehaviour().clear();
}

// Pictures that failed while the service was down are asked for again, once, when the home shows
// again: here the tab left and chosen again by taps, with no change of network.
TEST_F(HomeTest, PicturesThatFailedAreAskedForAgainWhenTheHomeShowsAgain) {
  standin().misbehaviour().add({.fault = standins::Fault::Status, .match = "pics/", .times = -1, .status = 503});
  auto home = std::make_shared<MainViewController>();
  auto tabs = std::make_shared<PTTabBarController>();
  tabs->setViewControllers({std::make_shared<kit::NavigationController>(home), std::make_shared<kit::ViewController>(),
                            std::make_shared<kit::ViewController>(), std::make_shared<kit::ViewController>()});
  window().setRootViewController(tabs);
  auto pictureRequests = [&] {
    const auto all = standin().requests().all();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [](const auto& r) { return r.path.find("/pics/") != std::string::npos; }));
  };
  auto livePages = [&] {
    std::vector<MainCookView*> live;
    for (const auto& page : home->subjectViews())
      if (page && page->superview()) live.push_back(page.get());
    return live;
  };
  ASSERT_TRUE(spinUntil([&] {
    if (home->numberShown() != 10 || pictureRequests() == 0) return false;
    for (MainCookView* page : livePages())
      if (page->isLoadingPictures()) return false;
    return true;
  }));
  const std::size_t failed = pictureRequests();
  MainCookView& first = *home->subjectViews()[0];
  EXPECT_TRUE(first.sImageView().image().isNull());
  EXPECT_TRUE(first.authorPicture().image().isNull());
  standin().misbehaviour().clear();

  ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(1)));
  ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(0)));
  EXPECT_TRUE(
      spinUntil([&] { return !first.sImageView().image().isNull() && !first.authorPicture().image().isNull(); }));
  ASSERT_TRUE(spinUntil([&] { return seen(pictureRequests()) == 2 * failed; }))
      << pictureRequests() << " of " << 2 * failed;
  // Every page has stopped loading and every request's outcome has reached the main thread: a
  // picture asked for a second time would have reached the stand-in by then.
  ASSERT_TRUE(spinUntil([&] {
    const auto pages = livePages();
    return std::none_of(pages.begin(), pages.end(), [](MainCookView* page) { return page->isLoadingPictures(); }) &&
           seen(kit::httpRequestsUnderway()) == 0;
  }));
  EXPECT_EQ(pictureRequests(), 2 * failed) << "each failed picture once";
  window().setRootViewController(nullptr);
}

// Screens the taps open stand in for the recipe screens.
class FakeDetail : public kit::ViewController, public CookItemScreen {
 public:
  explicit FakeDetail(const std::string& nib) : kit::ViewController(nib) {}
  void setupViewWithCookItem(const CookItem& item) override { shown = item; }
  CookItem shown;
};

class FakeAuthor : public kit::ViewController, public UidScreen {
 public:
  explicit FakeAuthor(const std::string& nib) : kit::ViewController(nib) {}
  void setupWithUid(const std::string& id) override { uid = id; }
  std::string uid;
};

// Taps on a page and on its author open their screens with the recipe; the detail screen hides the
// tab shell's bar, which shows again when the home screen comes back.
TEST_F(HomeTest, TapsOpenTheRecipeAndItsAuthor) {
  kit::ScreenFactory::add("CookbookDetailViewController",
                          [](const std::string& nib) { return std::make_shared<FakeDetail>(nib); });
  kit::ScreenFactory::add("ChefUserViewController", [](const std::string&) {
    return std::make_shared<FakeAuthor>("CookbookListViewController");
  });
  auto home = std::make_shared<MainViewController>();
  auto tabs = std::make_shared<PTTabBarController>();
  tabs->setViewControllers({std::make_shared<kit::NavigationController>(home), std::make_shared<kit::ViewController>(),
                            std::make_shared<kit::ViewController>(), std::make_shared<kit::ViewController>()});
  window().setRootViewController(tabs);
  ASSERT_TRUE(spinUntil([&] { return seen(home->numberShown()) == 10; }));
  kit::NavigationController& stack = *home->navigationController();
  // A picture for people to look at, once the first page has its pictures.
  EXPECT_TRUE(spinUntil([&] { return !home->subjectViews()[0]->sImageView().image().isNull(); }));
  kit::Screen::snapshot(outputPath("home.png"));

  home->moveToViewAtIndex(3, false);
  MainCookView& page = *home->subjectViews()[3];
  ASSERT_TRUE(kit::simulate::tapAt(page, {160, 300}));
  ASSERT_TRUE(spinUntil([&] { return seen(stack.viewControllers().size()) == 2; }));
  auto* detail = dynamic_cast<FakeDetail*>(stack.topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->shown.cbId, home->cookItems()[3].cbId);
  EXPECT_TRUE(tabs->isOwnBarHidden());
  stack.popViewController(false);
  EXPECT_FALSE(tabs->isOwnBarHidden());
  EXPECT_EQ(home->currentPage(), 3);

  ASSERT_TRUE(kit::simulate::tap(home->subjectViews()[3]->uBtn()));
  ASSERT_TRUE(spinUntil([&] { return seen(stack.viewControllers().size()) == 2; }));
  auto* author = dynamic_cast<FakeAuthor*>(stack.topViewController());
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->uid, home->cookItems()[3].userId);
  EXPECT_EQ(author->nibName(), "CookbookListViewController");
  stack.popViewController(false);

  // A screen nobody registered opens nothing.
  home->rightItemGop();
  EXPECT_EQ(stack.viewControllers().size(), 1u);
  window().setRootViewController(nullptr);
}

// A drag up or down on a page's picture is no tap: nothing opens, on the phone and the tall phone;
// a tap there after it still opens the recipe.
TEST_F(HomeTest, AVerticalDragOnAPageOpensNothing) {
  kit::ScreenFactory::add("CookbookDetailViewController",
                          [](const std::string& nib) { return std::make_shared<FakeDetail>(nib); });
  struct RestorePhone {
    ~RestorePhone() { kit::Application::shared()->setOptions({}); }
  } restore;
  for (const bool tall : {false, true}) {
    kit::Application::shared()->setOptions({.tall = tall});
    window().setFrame(kit::Screen::bounds());
    MainViewController& home = showHome();
    ASSERT_TRUE(waitForRecipes());
    MainCookView& page = *home.subjectViews()[0];
    for (const double dy : {200.0, -200.0}) {
      ASSERT_TRUE(kit::simulate::dragView(page.sImageView(), 0, dy));
      kit::processEvents();
      EXPECT_EQ(nav().viewControllers().size(), 1u) << (tall ? "tall" : "phone") << ", dragged by " << dy;
      EXPECT_EQ(home.currentPage(), 0);
    }
    ASSERT_TRUE(kit::simulate::tap(page.sImageView()));
    EXPECT_TRUE(spinUntil([&] { return seen(nav().viewControllers().size()) == 2; })) << (tall ? "tall" : "phone");
    closeHome();
  }
}

// The screen's tree with a cached reply, offline (no pictures come).
TEST_F(HomeTest, TreeWithCachedRecipes) {
  setNetwork("none");
  DiskCache::sharedCache().setString(wifiKey(),
                                     replyWith({{"cb1", "番茄炒蛋"}, {"cb2", "红烧排骨"}, {"cb3", "清蒸鲈鱼"}}),
                                     DiskCache::kRecipeListLifetime);
  showHome();
  ASSERT_TRUE(waitForRecipes(3));
  const std::string diff =
      kit::simulate::compareWithFile(window().dumpTree(), expectedPath("ui/expected/home_cached.txt"));
  EXPECT_EQ(diff, "");
}

}  // namespace
}  // namespace hometest

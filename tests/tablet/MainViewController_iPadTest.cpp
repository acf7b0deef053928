// The tablet home: the card row's geometry and lazy cards, cache then fresh reply, the retry panel
// and its alerts, the foreground reload, opening a recipe, its author, the shake screen and the
// settings popover.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "TabletFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "screens/IntroductionViewController.h"
#include "store/DiskCache.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "kit/Timer.h"
#include "screens/ShakeViewController.h"
#include "tablet/TabletScreens.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/MyBarButtonItem.h"
#include "ui/ScreenSetup.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

constexpr const char* kHomePath = "get_recommend_cookbook.php";

// A screen standing in for the author page: it records the uid it was given.
class AuthorPage : public kit::ViewController, public UidScreen {
 public:
  void setupWithUid(const std::string& uid) override { uid_ = uid; }
  std::string uid_;
};

class MainViewController_iPadTest : public TabletTest {
 protected:
  MainViewController_iPad& showHome() {
    home_ = std::make_shared<MainViewController_iPad>();
    nav_ = std::make_shared<kit::NavigationController>(home_);
    window().setRootViewController(nav_);
    return *home_;
  }
  [[nodiscard]] bool waitForRecipes(int n) {
    return spinUntil([&] { return home_->numberOfCookItems() == n && !home_->subjectViews().empty(); });
  }
  std::string firstRecommendedId() {
    for (const auto& r : standin().service().data().recipes)
      if (r.recommended) return r.id;
    return {};
  }
  static std::string replyWith(const std::string& id) {
    return "<xml><result>0000</result><total>1</total><cookbook><cb-id>" + id +
           "</cb-id><cb-name>旧名</cb-name></cookbook></xml>";
  }
  std::string wifiKey() { return md5(standin().url(MainViewController_iPad::kServicePath)); }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    home_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<MainViewController_iPad> home_;
  std::shared_ptr<kit::NavigationController> nav_;
};

// Pictures that failed while the service was down are asked for again, once, when the home shows
// again: here the home tab left and chosen again by taps on the shell's bar.
TEST_F(MainViewController_iPadTest, PicturesThatFailedAreAskedForAgainWhenTheHomeShowsAgain) {
  standin().misbehaviour().add({.fault = standins::Fault::Status, .match = "pics/", .times = -1, .status = 503});
  std::shared_ptr<LeveyTabBarController> shell = makeTabletRoot([] { return 0.0; });
  window().setRootViewController(shell);
  auto& stack = dynamic_cast<kit::NavigationController&>(*shell->viewControllers()[0]);
  auto& home = dynamic_cast<MainViewController_iPad&>(*stack.viewControllers().front());
  auto cardsOnTheRow = [&] {
    std::vector<MainCookView_iPad*> cards;
    for (const auto& card : home.subjectViews())
      if (card && card->superview()) cards.push_back(card.get());
    return cards;
  };
  // Requests for the pictures of the cards on the row (the other tab shows pictures of its own).
  auto homePictureRequests = [&] {
    std::set<std::string> ours;
    for (MainCookView_iPad* card : cardsOnTheRow()) ours.insert({card->item().cbMiddlePic, card->item().userIcon});
    std::size_t n = 0;
    for (const auto& r : standin().requests().all())
      n += static_cast<std::size_t>(
          std::count_if(ours.begin(), ours.end(), [&](const std::string& url) { return url.ends_with(r.path); }));
    return n;
  };
  ASSERT_TRUE(spinUntil([&] {
    if (home.numberOfCookItems() != 10 || cardsOnTheRow().empty()) return false;
    for (MainCookView_iPad* card : cardsOnTheRow())
      if (!card->offersRetry() || card->isLoadingIcon()) return false;
    return true;
  }));
  const std::size_t failed = homePictureRequests();
  EXPECT_EQ(failed, 2 * cardsOnTheRow().size()) << "each card's picture and its author's";
  MainCookView_iPad& first = *cardsOnTheRow().front();
  EXPECT_TRUE(first.sImageView().image().isNull());
  standin().misbehaviour().clear();

  ASSERT_TRUE(kit::simulate::tap(*shell->tabBar().buttons()[1]));
  ASSERT_TRUE(kit::simulate::tap(*shell->tabBar().buttons()[0]));
  EXPECT_TRUE(spinUntil([&] { return !first.sImageView().image().isNull() && !first.offersRetry(); }));
  ASSERT_TRUE(spinUntil([&] { return seen(homePictureRequests()) == 2 * failed; }))
      << homePictureRequests() << " of " << 2 * failed;
  // Every picture's request reported and its decode landed: one asked a second time would be counted.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(homePictureRequests(), 2 * failed) << "each failed picture once";
  window().setRootViewController(nullptr);
}

TEST_F(MainViewController_iPadTest, TenRecipesMakeA3843PointRowLaidOutFourCardsAtATime) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  kit::ScrollView& row = home.scrollView();
  EXPECT_EQ(row.frame(), (kit::Rect{0, 22, 1024, 600}));
  EXPECT_EQ(row.contentSize(), (kit::Size{3843, 600}));
  EXPECT_TRUE(row.isPagingEnabled());
  auto madeCards = [&] {
    std::vector<int> made;
    for (std::size_t j = 0; j < home.subjectViews().size(); ++j)
      if (home.subjectViews()[j]) made.push_back(static_cast<int>(j));
    return made;
  };
  EXPECT_EQ(madeCards(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(home.subjectViews()[2]->frame(), (kit::Rect{779, 0, 370, 600}));

  // One pass places the pages from one before the centre to two after it.
  row.setContentOffset({383 * 5, 0});
  EXPECT_EQ(home.pageIndex(), 5);
  EXPECT_EQ(madeCards(), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
  for (int j : {4, 5, 6, 7}) {
    EXPECT_EQ(home.subjectViews()[static_cast<std::size_t>(j)]->frame().x(), 383 * j + 13);
  }
  row.setContentOffset({185, 0});
  EXPECT_EQ(home.centerViewIndex(), 1);
  row.setContentOffset({0, 0});
  EXPECT_EQ(home.centerViewIndex(), 0);
  kit::Screen::snapshot(outputPath("tablet-home-test.png"));
}

TEST_F(MainViewController_iPadTest, AFreshListWithTheSameFirstRecipeKeepsTheRowButIsCached) {
  const std::string first = firstRecommendedId();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(DiskCache::sharedCache().setString(wifiKey(), replyWith(first)));
  MainViewController_iPad& home = showHome();
  EXPECT_EQ(home.numberOfCookItems(), 1);  // the cached row, before any reply
  EXPECT_EQ(home.scrollView().contentSize(), (kit::Size{1025, 600}));
  EXPECT_FALSE(home.scrollView().isPagingEnabled());
  ASSERT_TRUE(spinUntil([&] {
    auto cached = DiskCache::sharedCache().stringForKey(wifiKey());
    return cached && cached->find("<cb-name>旧名") == std::string::npos;
  }));
  EXPECT_EQ(home.numberOfCookItems(), 1);
  EXPECT_EQ(home.cookItems().front().cbName, "旧名");
}

TEST_F(MainViewController_iPadTest, OfflineWithNothingCachedShowsTheRetryPanelAndOneAlert) {
  setNetwork("none");
  MainViewController_iPad& home = showHome();
  EXPECT_FALSE(home.retryView().isHidden());
  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  EXPECT_FALSE(home.backFromBackground());  // offline, the return started no fetch to wait for
  EXPECT_EQ(requestsEnding(kHomePath), 0u);

  // Still offline, a tap on the panel ends with the panel again and no spinner over the app.
  dismissOverlays();
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_FALSE(home.retryView().isHidden());
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  EXPECT_EQ(requestsEnding(kHomePath), 0u);

  // Back online, a tap on the panel loads the row, the spinner turning until it is there (the
  // stand-in holds the answer until the test has seen the spinner with the request at the service).
  setNetwork("wifi");
  standin().misbehaviour().add({standins::Fault::Hold, {}, kHomePath, 1});
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().inFlight()) == 1; }));
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  standin().misbehaviour().clear();
  ASSERT_TRUE(waitForRecipes(10));
  EXPECT_TRUE(home.retryView().isHidden());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
}

// A refresh held by the service over a cached row: the row stands still meanwhile (no timer runs),
// and once its time-out and its one retry end it, a strip over the row says the load failed, and
// no alert tells it again; a tap on the strip loads again.
TEST_F(MainViewController_iPadTest, AHeldRefreshOverACachedRowIsToldWithARetry) {
  using namespace std::chrono_literals;
  testsupport::SteppedTimeouts timeouts;
  ASSERT_TRUE(DiskCache::sharedCache().setString(wifiKey(), replyWith("cbX")));
  standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = kHomePath, .times = -1});
  MainViewController_iPad& home = showHome();
  ASSERT_EQ(home.numberOfCookItems(), 1);
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().inFlight()) == 1; }));
  kit::simulate::layoutAll();
  EXPECT_TRUE(spinUntil([] { return seen(kit::runningTimers().size()) == 0; })) << "timers run while held";
  EXPECT_TRUE(home.refreshFailedStrip().isHidden());

  ASSERT_TRUE(timeouts.stepUntil([&] { return !home.refreshFailedStrip().isHidden(); }, 5s, 20))
      << "the refresh's time-outs never ended it";
  EXPECT_EQ(home.cookItems().front().cbId, "cbX") << "the cached row stays";
  EXPECT_TRUE(home.retryView().isHidden());
  EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 0) << "the strip tells the failure";
  EXPECT_FALSE(kit::ProgressHud::isVisible());

  standin().misbehaviour().clear();
  ASSERT_TRUE(kit::simulate::tap(home.refreshFailedStrip()));
  ASSERT_TRUE(waitForRecipes(10)) << "the retry brought the service's row";
  EXPECT_TRUE(home.refreshFailedStrip().isHidden());
  EXPECT_FALSE(kit::ProgressHud::isVisible());
}

// A fresh reply that is no usable list, or none at all, or no network, over a cached row: the
// strip, no failure alert (offline, the no-network alert once), nothing turning under it.
TEST_F(MainViewController_iPadTest, AFailedRefreshOverACachedRowShowsTheStrip) {
  const std::optional<standins::Fault> failures[] = {standins::Fault::NotXml, standins::Fault::ResultFail,
                                                     standins::Fault::Status, standins::Fault::Drop, std::nullopt};
  // One failure on a home of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](const std::optional<standins::Fault>& fault) {
    ASSERT_TRUE(DiskCache::sharedCache().setString(wifiKey(), replyWith("cbX")));
    if (fault) {
      standin().misbehaviour().add({*fault, {}, kHomePath, -1});
    } else {
      setNetwork("none");
      kit::AlertView::queueAnswer(0);  // the no-network alert, closed by the user
    }
    const int noNetworkAlerts = alertsTitled(RequestUIViewController::kNoNetworkTitle);
    MainViewController_iPad& home = showHome();
    ASSERT_TRUE(spinUntil([&] { return !home.refreshFailedStrip().isHidden(); }));
    EXPECT_EQ(home.cookItems().front().cbId, "cbX");
    EXPECT_TRUE(home.retryView().isHidden());
    EXPECT_EQ(alertsTitled(RequestUIViewController::kRequestFailedTitle), 0);
    EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), noNetworkAlerts + (fault ? 0 : 1));
    kit::simulate::layoutAll();
    EXPECT_TRUE(spinUntil([] {
      return seen(kit::AlertView::visibleAlerts().size() + kit::runningTimers().size()) == 0;
    })) << "an alert stays or a timer runs under the failure";
    EXPECT_FALSE(kit::ProgressHud::isVisible());
  };
  for (const std::optional<standins::Fault>& fault : failures) {
    SCOPED_TRACE(fault ? static_cast<int>(*fault) : -1);  // -1: offline
    tryRow(fault);
    kit::AlertView::clearAnswers();
    standin().misbehaviour().clear();
    setNetwork("wifi");
  }
}

// A first reply that cannot fill the row leaves the way out a failed request leaves.
TEST_F(MainViewController_iPadTest, AFirstReplyWithNoUsableRecipeShowsTheRetryPanel) {
  const standins::Fault faults[] = {standins::Fault::NotXml, standins::Fault::ResultFail, standins::Fault::Status,
                                    standins::Fault::EmptyBody, standins::Fault::Drop};
  for (standins::Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    // Every sending: a request dropped on a kept-alive connection goes again.
    standin().misbehaviour().add({fault, {}, kHomePath, -1});
    MainViewController_iPad& home = showHome();
    ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
    EXPECT_EQ(home.numberOfCookItems(), 0);
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(wifiKey()));
    standin().misbehaviour().clear();
  }
}

// After a failed fetch the network's changes load nothing: the retry panel stays, and a tap on it
// loads the row.
TEST_F(MainViewController_iPadTest, AFailedFetchLoadsAgainFromTheRetryPanelNotFromANetworkChange) {
  standin().misbehaviour().add({standins::Fault::Drop, {}, kHomePath, 1});
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden() && requestsEnding(kHomePath) == 1; }));
  ASSERT_TRUE(spinUntil([] { return !kit::ProgressHud::isVisible(); }));
  dismissOverlays();
  // The change is posted on this thread: a fetch it started would show its spinner at once.
  setNetwork("none");
  setNetwork("wwan");
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_FALSE(home.retryView().isHidden());
  // Every request's outcome has reached the main thread: a fetch started would have asked.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(requestsEnding(kHomePath), 1u);

  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(waitForRecipes(10));
  EXPECT_TRUE(home.retryView().isHidden());
  EXPECT_EQ(requestsEnding(kHomePath), 2u);
}

TEST_F(MainViewController_iPadTest, ReturningToTheForegroundReloads) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(kHomePath)) == 1; }));
  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  EXPECT_TRUE(home.backFromBackground());
  ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding(kHomePath)) == 2; }));
  // The return lasts until the fetch it started ends.
  ASSERT_TRUE(spinUntil([&] { return !home.backFromBackground(); }));
}

TEST_F(MainViewController_iPadTest, ACardOpensItsRecipeAndItsAuthor) {
  std::shared_ptr<AuthorPage> author;
  kit::ScreenFactory::add("ChefUserViewController_ipad", [&](const std::string&) {
    author = std::make_shared<AuthorPage>();
    return author;
  });
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  const int recipesBefore = eventsQueued(112005), authorsBefore = eventsQueued(112008);
  // The second card as the user sees it: in a real window the row is laid out again once the window
  // takes its size (late on a loaded machine), and the cards then move to the pages in view.
  const auto secondCardShown = [&] {
    const auto& card = home.subjectViews()[1];
    return card && kit::simulate::canTouch(card->detailBtn(), card->detailBtn().bounds().center());
  };
  ASSERT_TRUE(spinUntil(secondCardShown));
  MainCookView_iPad& card = *home.subjectViews()[1];
  ASSERT_TRUE(kit::simulate::tap(card.detailBtn()));
  auto* detail = dynamic_cast<CookItemScreen*>(nav_->topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(eventsQueued(112005), recipesBefore + 1);
  nav_->popViewController(false);

  ASSERT_TRUE(kit::simulate::tap(card.uBtn()));
  ASSERT_TRUE(author);
  EXPECT_EQ(nav_->topViewController(), author.get());
  EXPECT_EQ(author->uid_, home.cookItems()[1].userId);
  EXPECT_EQ(eventsQueued(112008), authorsBefore + 1);
}

// The shake button at the left of the bar pushes the phone's shake screen (event 112013).
TEST_F(MainViewController_iPadTest, TheShakeButtonOpensTheShakeScreen) {
  kit::ScreenFactory::add("ShakeViewController",
                          [](const std::string& nib) { return std::make_shared<ShakeViewController>(nib); });
  MainViewController_iPad& home = showHome();
  auto* shake = dynamic_cast<MyBarButtonItem*>(home.navigationItem().leftBarButtonItem());
  ASSERT_TRUE(shake && shake->button());
  const int before = eventsQueued(112013);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(*shake->button()));
  EXPECT_NE(dynamic_cast<ShakeViewController*>(nav_->topViewController()), nullptr);
  EXPECT_EQ(eventsQueued(112013), before + 1);
}

TEST_F(MainViewController_iPadTest, MoreOpensTheSettingsPopoverThatATapOutsideCloses) {
  kit::ScreenFactory::add("MoreViewController_iPad",
                          [](const std::string&) { return std::make_shared<kit::ViewController>(); });
  MainViewController_iPad& home = showHome();
  auto* more = dynamic_cast<MyBarButtonItem*>(home.navigationItem().rightBarButtonItem());
  ASSERT_TRUE(more && more->button());
  ASSERT_TRUE(kit::simulate::tap(*more->button()));
  ASSERT_TRUE(testsupport::pastDoubleClick());  // the panel just shown takes no press before
  kit::Popover* popover = home.popoverController();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  EXPECT_EQ(popover->popoverFrame().size, (kit::Size{540, 550}));
  EXPECT_EQ(popover->popoverArrowDirection(), kit::PopoverArrowDirection::Up);
  kit::simulate::tapScreen({20, 740});
  EXPECT_FALSE(popover->isPopoverVisible());
}

// A card, once made for its page, stays there: after swipes along the row and back each page keeps
// the one card it got, on the row at its place, bound to its own recipe.
TEST_F(MainViewController_iPadTest, ACardStaysOnItsPageAfterSwipesAlongTheRow) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  std::map<std::size_t, const MainCookView_iPad*> cardOfPage;
  auto checkCards = [&] {
    for (std::size_t page = 0; page < home.subjectViews().size(); ++page) {
      const auto& card = home.subjectViews()[page];
      if (!card) continue;
      SCOPED_TRACE("page " + std::to_string(page));
      const auto kept = cardOfPage.emplace(page, card.get()).first;
      EXPECT_EQ(kept->second, card.get()) << "the page got another card";
      EXPECT_EQ(card->superview(), &home.scrollView());
      EXPECT_EQ(card->frame().x(), 383.0 * static_cast<double>(page) + 13);
      EXPECT_EQ(card->item().cbId, home.cookItems()[page].cbId);
    }
  };
  checkCards();
  for (double dx : {-900.0, -900.0, -900.0, 900.0, 900.0, 900.0, -900.0}) {
    ASSERT_TRUE(kit::simulate::dragView(home.scrollView(), dx, 0, 3, 0.05));
    ASSERT_TRUE(spinUntil([&] { return !home.scrollView().isDecelerating() && !home.scrollView().isDragging(); }));
    kit::simulate::layoutAll();
    checkCards();
  }
  EXPECT_GE(cardOfPage.size(), 8u) << "the swipes reached far along the row";
}

// Whatever moved the row (drags either way, the wheel down and up, a card on or back), every page
// whose slot is in view shows its own recipe's card there, and a finger put on it touches it.
TEST_F(MainViewController_iPadTest, EveryPageInViewHasItsCardAfterDragsWheelTurnsAndMoves) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  kit::ScrollView& row = home.scrollView();
  struct Step {
    std::string what;
    std::function<bool()> move;
  };
  auto drag = [&](double dx) { return [&row, dx] { return kit::simulate::dragView(row, dx, 0, 3, 0.05); }; };
  auto wheel = [&](double notches) { return [&row, notches] { return kit::simulate::wheel(row, notches); }; };
  auto move = [&](bool forward) {
    return [&home, forward] {
      forward ? home.moveForward() : home.moveBack();
      return true;
    };
  };
  const Step steps[] = {{"wheel down", wheel(1)},       {"wheel up", wheel(-1)},     {"drag left", drag(-500)},
                        {"drag right", drag(500)},      {"wheel down", wheel(1)},    {"wheel down", wheel(1)},
                        {"one card back", move(false)}, {"wheel up", wheel(-1)},     {"one card on", move(true)},
                        {"drag left", drag(-900)},      {"drag left", drag(-900)},   {"wheel up", wheel(-1)},
                        {"drag right", drag(300)},      {"one card on", move(true)}, {"wheel up", wheel(-2)}};
  std::string done;
  for (const Step& step : steps) {
    done += " " + step.what;
    SCOPED_TRACE(done);
    ASSERT_TRUE(step.move());
    ASSERT_TRUE(spinUntil([&] { return !row.isDecelerating() && !row.isDragging(); }));
    kit::simulate::layoutAll();
    const double left = row.contentOffset().x, right = left + row.frame().width();
    int pagesInView = 0;
    for (int page = 0; page < home.numberOfCookItems(); ++page) {
      const double cardLeft = 383.0 * page + 13, cardRight = cardLeft + 370;
      if (cardRight <= left || cardLeft >= right) continue;
      ++pagesInView;
      const MainCookView_iPad* shown = nullptr;
      for (const auto& v : row.subviews()) {
        auto* card = dynamic_cast<const MainCookView_iPad*>(v.get());
        if (card && !card->isHidden() && card->frame().x() == cardLeft) shown = card;
      }
      ASSERT_NE(shown, nullptr) << "page " << page << " in view at offset " << left << " has no card";
      EXPECT_EQ(shown->item().cbId, home.cookItems()[static_cast<std::size_t>(page)].cbId) << "page " << page;
      const double middle = (std::max(cardLeft, left) + std::min(cardRight, right)) / 2;
      EXPECT_TRUE(kit::simulate::canTouch(*shown, {middle - cardLeft, 300})) << "page " << page;
    }
    EXPECT_GE(pagesInView, 3);
  }
}

// The phone home's buttons open their screens on the home's stack, each with its event; one
// another engineer's shake button calls.
TEST_F(MainViewController_iPadTest, ThePhoneButtonsOpenTheirScreens) {
  struct Case {
    void (MainViewController_iPad::*open)();
    std::string screen;
    int event;
  } cases[] = {{&MainViewController_iPad::leftItemGo, "ChefCookbookViewController", 112012},
               {&MainViewController_iPad::iButtonPressed, "ShakeViewController", 112013},
               {&MainViewController_iPad::shopping, "ListViewController", 112014},
               {&MainViewController_iPad::search, "SearchViewController", 112025},
               {&MainViewController_iPad::like, "MyCollectViewController", 112015}};
  auto made = std::make_shared<std::string>();
  for (const Case& c : cases) {
    kit::ScreenFactory::add(c.screen, [made](const std::string& nib) {
      *made = nib;
      return std::make_shared<kit::ViewController>(nib);
    });
  }
  MainViewController_iPad& home = showHome();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const int before = eventsQueued(c.event);
    (home.*c.open)();
    ASSERT_EQ(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(*made, c.screen == "ChefCookbookViewController" ? "ChefCookbookViewController_ipad" : c.screen);
    EXPECT_EQ(eventsQueued(c.event), before + 1);
    nav_->popToRootViewController(false);
  }
  // A screen this build does not have opens nothing.
  kit::ScreenFactory::remove("ShakeViewController");
  home.iButtonPressed();
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

// One card on or back from the one shown, the row moving with it; nothing past either end.
TEST_F(MainViewController_iPadTest, MovingForwardAndBackScrollsTheRowOneCard) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  home.moveBack();
  EXPECT_EQ(home.scrollView().contentOffset().x, 0);
  home.moveForward();
  EXPECT_EQ(home.scrollView().contentOffset().x, 383);
  EXPECT_EQ(home.centerViewIndex(), 1);
  ASSERT_NE(home.subjectViews()[3], nullptr);
  home.moveBack();
  EXPECT_EQ(home.scrollView().contentOffset().x, 0);
  for (int i = 0; i < 12; ++i) home.moveForward();
  EXPECT_EQ(home.scrollView().contentOffset().x, 3843 - 1024);
}

// "更多" → "关于": the About page fills the settings panel, centred across its 540 points.
TEST_F(MainViewController_iPadTest, AboutInTheSettingsPanelFillsIt) {
  MainViewController_iPad& home = showHome();
  auto* more = dynamic_cast<MyBarButtonItem*>(home.navigationItem().rightBarButtonItem());
  ASSERT_TRUE(more && more->button());
  ASSERT_TRUE(kit::simulate::tap(*more->button()));
  ASSERT_TRUE(testsupport::pastDoubleClick());  // the panel just shown takes no press before
  kit::Popover* popover = home.popoverController();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  kit::simulate::layoutAll();
  auto* aboutRow = uitest::findLabel(popover->contentViewController().view(), "关于");
  ASSERT_NE(aboutRow, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*aboutRow));
  auto* stack = dynamic_cast<kit::NavigationController*>(&popover->contentViewController());
  ASSERT_NE(stack, nullptr);
  auto* about = dynamic_cast<IntroductionViewController*>(stack->topViewController());
  ASSERT_NE(about, nullptr);
  kit::simulate::layoutAll();
  auto onScreen = [](const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
  const kit::Rect panel = popover->popoverFrame();
  const kit::Rect strip = onScreen(about->bottomImageView());
  EXPECT_EQ(strip.width(), 540);
  EXPECT_EQ(strip.minX(), panel.minX());
  EXPECT_NEAR(onScreen(about->cookLink()).midX(), panel.midX(), 0.5);
  EXPECT_NEAR(onScreen(about->verLabel()).midX(), panel.midX(), 0.5);
  EXPECT_EQ(about->scrollView().contentSize(), (kit::Size{540, 507}));
}

}  // namespace
}  // namespace tablettest

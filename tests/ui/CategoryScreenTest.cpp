// The category screen and its list pages against the recipe stand-in: pages made lazily with one
// request each and a three-day cache, the menu and the paging view in step, cache-first pages,
// offline behaviour, and a tapped recipe opening the detail screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../screens/BrowseFixture.h"
#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/NotificationCenter.h"
#include "kit/Timer.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "net/Reporting.h"
#include "store/DiskCache.h"
#include "support/InstalledTestClock.h"
#include "support/RequestFailures.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/ChefCookbookViewController.h"
#include "ui/MoreTableCell.h"

namespace browsetest {
namespace {

using namespace std::chrono_literals;

class CategoryScreenTest : public BrowseTest {
 protected:
  ChefCookbookViewController& openCategories() { return show(std::make_shared<ChefCookbookViewController>()); }
  // Event ids posted in this test, in order.
  static std::vector<int> postedEvents() {
    std::vector<int> ids;
    const auto text = kit::files::readAll(Reporting::sharedInstance().getWritableFilename());
    if (!text) return ids;
    for (std::size_t at = 0; (at = text->find("event_id=", at)) != std::string::npos; at += 9)
      ids.push_back(static_cast<int>(longValue(std::string_view(*text).substr(at + 9))));
    return ids;
  }
  std::vector<std::string> askedCategories() {
    std::vector<std::string> asked;
    for (const auto& r : standin().requests().withPathEnding("get_cookbook_by_chef.php"))
      asked.push_back(r.param("chef"));
    return asked;
  }
  std::string pageKey(const std::string& chef) {
    return md5(standin().url(ChefCookListViewController::servicePath(chef, 0, 10)));
  }
  // The label showing `text` under `root` (the first found), or nullptr.
  static const kit::Label* labelWithText(const kit::View& root, const std::string& text) {
    if (auto* label = dynamic_cast<const kit::Label*>(&root); label && label->text() == text) return label;
    for (const auto& child : root.subviews())
      if (const kit::Label* found = labelWithText(*child, text)) return found;
    return nullptr;
  }
  static std::vector<int> madePages(ChefCookbookViewController& screen) {
    std::vector<int> made;
    for (int i = 0; i < static_cast<int>(screen.viewControllers().size()); ++i)
      if (screen.viewControllers()[static_cast<std::size_t>(i)]) made.push_back(i);
    return made;
  }
};

TEST_F(CategoryScreenTest, OpeningMakesTheFirstTwoPagesWithOneRequestEachAndCachesThemForThreeDays) {
  ChefCookbookViewController& screen = openCategories();
  EXPECT_EQ(madePages(screen), (std::vector<int>{0, 1}));
  const std::vector<int> events = postedEvents();
  for (int id : {112016, 112017, 112018}) EXPECT_EQ(std::count(events.begin(), events.end(), id), 1) << id;
  EXPECT_EQ(screen.menuBar().selectedIndex(), 0);

  auto& all = *screen.viewControllers()[0];
  auto& soups = *screen.viewControllers()[1];
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10 && !soups.items().empty(); }));
  auto asked = askedCategories();
  std::sort(asked.begin(), asked.end());  // the two pages ask at once: either may arrive first
  EXPECT_EQ(asked, (std::vector<std::string>{"", "煲汤类"}));
  for (const CookItem& item : soups.items()) {
    const auto* recipe = [&]() -> const standins::recipe::Recipe* {
      for (const auto& r : standin().service().data().recipes)
        if (r.id == item.cbId) return &r;
      return nullptr;
    }();
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(recipe->category, "煲汤类");
  }
  ASSERT_TRUE(DiskCache::sharedCache().hasCacheForKey(pageKey("煲汤类")));
  // Days later, on a test clock (installed only now: the requests above ran on real time).
  testsupport::InstalledTestClock clock;
  clock.advance(std::chrono::hours(71));
  EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(pageKey("煲汤类")));
  clock.advance(std::chrono::hours(2));
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(pageKey("煲汤类"))) << "three days, not seven";
}

TEST_F(CategoryScreenTest, MenuAndPagesFollowEachOther) {
  ChefCookbookViewController& screen = openCategories();
  ASSERT_TRUE(kit::simulate::tap(*screen.menuBar().items()[4]));
  EXPECT_EQ(madePages(screen), (std::vector<int>{0, 1, 3, 4, 5}));
  kit::ScrollView& pages = screen.scrollPageView().scrollView();
  EXPECT_DOUBLE_EQ(pages.contentOffset().x, 4 * pages.bounds().width());
  ASSERT_TRUE(waitUntil([&] { return askedCategories().size() == 5; })) << testing::PrintToString(askedCategories());
  ASSERT_TRUE(waitUntil(testsupport::appSettled));  // a page asking twice would be counted by now
  EXPECT_EQ(askedCategories().size(), 5u) << "each page asked once";
  const std::vector<int> events = postedEvents();
  for (int id : {112020, 112021, 112022}) EXPECT_EQ(std::count(events.begin(), events.end(), id), 1) << id;

  // A swipe to the next page ends with the menu on its title.
  ASSERT_TRUE(kit::simulate::dragView(screen.scrollPageView(), -200, 0, 10, 0.2));
  ASSERT_TRUE(waitUntil([&] { return !pages.isDecelerating() && screen.menuBar().selectedIndex() == 5; }));
  EXPECT_DOUBLE_EQ(pages.contentOffset().x, 5 * pages.bounds().width());
  EXPECT_TRUE(screen.viewControllers()[6] != nullptr);
}

TEST_F(CategoryScreenTest, CachedPagesShowFirstAndOnlyTheAllPageRefreshesBehind) {
  DiskCache& cache = DiskCache::sharedCache();
  cache.setString(pageKey(""), replyWith({{"x1", "旧菜一"}, {"x2", "旧菜二"}}));
  cache.setString(pageKey("煲汤类"), replyWith({{"s1", "旧汤"}}));
  ChefCookbookViewController& screen = openCategories();
  auto& all = *screen.viewControllers()[0];
  auto& soups = *screen.viewControllers()[1];
  EXPECT_EQ(soups.items().size(), 1u) << "shown from the cache at once";
  ASSERT_TRUE(waitUntil([&] { return !all.items().empty() && all.items().front().cbId != "x1"; }))
      << "the silent refresh brought a different first recipe";
  ASSERT_TRUE(waitUntil(testsupport::appSettled));  // another page's refresh would be counted by now
  EXPECT_EQ(askedCategories(), (std::vector<std::string>{""}));
  EXPECT_EQ(soups.items().front().cbId, "s1");

  // Pulling down asks the network.
  soups.pullDownToRefresh();
  ASSERT_TRUE(waitUntil([&] { return soups.items().size() > 1; }));
  EXPECT_EQ(askedCategories(), (std::vector<std::string>{"", "煲汤类"}));
}

// The refresh behind a cached page, held by the service: the cached grid stands still meanwhile
// (no timer runs, the network thread sleeping until the request's time-out), and once the time-out
// ends it, a strip over the grid says the load failed; a tap on it loads the page again.
TEST_F(CategoryScreenTest, AHeldRefreshOverACachedPageIsToldWithARetry) {
  testsupport::SteppedTimeouts timeouts;
  DiskCache& cache = DiskCache::sharedCache();
  cache.setString(pageKey(""), replyWith({{"x1", "旧菜一"}, {"x2", "旧菜二"}}));
  cache.setString(pageKey("煲汤类"), replyWith({{"s1", "旧汤"}}));
  standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "get_cookbook_by_chef", .times = -1});
  ChefCookbookViewController& screen = openCategories();
  auto& all = *screen.viewControllers()[0];
  const auto failureShown = [&] { return labelWithText(all.view(), CookbookListViewController::kLoadFailedText); };
  ASSERT_TRUE(waitUntil([&] { return standin().requests().inFlight() == 1; }));
  kit::simulate::layoutAll();
  EXPECT_TRUE(waitUntil([] { return kit::runningTimers().empty(); }))
      << kit::runningTimers().size() << " timers run while the refresh is held";
  EXPECT_FALSE(failureShown());

  timeouts.clock().advance(61s);  // past the refresh's time-out
  ASSERT_TRUE(waitUntil([&] { return failureShown() != nullptr; })) << all.view().dumpTree();
  EXPECT_EQ(all.items().front().cbId, "x1") << "the cached grid stays";
  EXPECT_TRUE(kit::runningTimers().empty()) << kit::runningTimers().size() << " timers run under the failure";

  standin().misbehaviour().clear();
  ASSERT_TRUE(kit::simulate::tap(*failureShown()));
  ASSERT_TRUE(waitUntil([&] { return all.items().front().cbId != "x1"; })) << "the retry brought the service's list";
  EXPECT_FALSE(failureShown());
  EXPECT_EQ(askedCategories(), (std::vector<std::string>{"", ""}));
}

// Every refresh of the all-recipes page over what it shows (the one behind its cached copy as it
// opens, a pull, the return to the foreground) that ends without a list, whatever the way (no
// network, no answer, an error status, a reply that does not read): the grid stays, a strip over it
// says the load failed, nothing turns, and a tap on the strip brings the service's list.
TEST_F(CategoryScreenTest, EveryFailedRefreshOverTheAllPageIsToldWithARetry) {
  enum class Road { Opening, Pull, Return };
  using Failure = testsupport::RequestFailure;
  const Failure failures[] = {testsupport::kOffline, testsupport::kNoAnswer, testsupport::kErrorStatus,
                              testsupport::kUnreadableReply};
  // One road and one failure, on a screen of its own; a row that fails ends there, and the next runs.
  const auto tryRow = [&](Road road, const Failure& failure) {
    const auto fail = [&] {
      if (!failure.fault) return setNetwork("none");
      standin().misbehaviour().add({.fault = *failure.fault, .match = "get_cookbook_by_chef", .times = -1});
    };
    DiskCache::sharedCache().setString(pageKey(""), replyWith({{"x1", "旧菜一"}, {"x2", "旧菜二"}}));
    if (road == Road::Opening) fail();
    ChefCookbookViewController& screen = openCategories();
    ChefCookListViewController& all = *screen.viewControllers()[0];
    const auto stripShown = [&] {
      kit::simulate::layoutAll();
      return labelWithText(all.tableView(), CookbookListViewController::kLoadFailedText);
    };
    if (road != Road::Opening) {
      ASSERT_TRUE(waitUntil([&] { return all.items().front().cbId != "x1" && standin().requests().inFlight() == 0; }))
          << "the refresh behind the cached copy came";
      fail();
      // Offline the screen alerts once for a list shown; the user closes it.
      if (!failure.fault) kit::AlertView::queueAnswer(0);
      if (road == Road::Pull) {
        const kit::Point top = all.tableView().convertPointTo({160, 40}, nullptr);
        ASSERT_TRUE(kit::simulate::drag(top, {top.x, top.y + 200}, 20, 0.4));
      } else {
        kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
      }
    }
    const std::string shownFirst = all.items().front().cbId;
    ASSERT_TRUE(waitUntil([&] { return stripShown() != nullptr && !all.isLoadingNew(); })) << all.view().dumpTree();
    EXPECT_EQ(all.items().front().cbId, shownFirst) << "the grid shown stays";
    EXPECT_TRUE(waitUntil([] { return kit::AlertView::visibleAlerts().empty() && kit::runningTimers().empty(); }))
        << kit::runningTimers().size() << " timers run under the failure";
    EXPECT_EQ(all.refreshHeader()->state(), kit::RefreshState::Normal);

    setNetwork("wifi");
    standin().misbehaviour().clear();
    const std::size_t asked = askedCategories().size();
    ASSERT_TRUE(kit::simulate::tap(*stripShown()));
    ASSERT_TRUE(waitUntil([&] { return askedCategories().size() == asked + 1 && !all.isLoadingNew(); }));
    EXPECT_EQ(stripShown(), nullptr);
    EXPECT_NE(all.items().front().cbId, "x1") << "the service's list";
  };
  const std::pair<Road, const char*> roads[] = {
      {Road::Opening, "opening"}, {Road::Pull, "a pull"}, {Road::Return, "the return to the foreground"}};
  for (const auto& [road, roadName] : roads) {
    for (const Failure& failure : failures) {
      SCOPED_TRACE(std::string(failure.name) + " on " + roadName);
      tryRow(road, failure);
      kit::AlertView::clearAnswers();
      setNetwork("wifi");
      standin().misbehaviour().clear();
      closeStack();
    }
  }
}

TEST_F(CategoryScreenTest, OfflineShowsCachedPagesAndAlertsOnlyWhenAskedForMore) {
  DiskCache::sharedCache().setString(pageKey("煲汤类"), replyWith({{"s1", "旧汤"}, {"s2", "老汤"}}));
  setNetwork("none");
  ChefCookbookViewController& screen = openCategories();
  auto& soups = *screen.viewControllers()[1];
  auto& all = *screen.viewControllers()[0];
  EXPECT_EQ(soups.items().size(), 2u);
  EXPECT_TRUE(all.items().empty());
  EXPECT_FALSE(all.isLoadingNew()) << "a page with nothing cached leaves its loading state";
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 0);
  soups.pullDownToRefresh();
  soups.pullDownToRefresh();
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  EXPECT_EQ(standin().requests().count(), 0u);
}

TEST_F(CategoryScreenTest, MoreAsksTheNextPageOnlyWhileTheServiceHasMore) {
  ChefCookbookViewController& screen = openCategories();
  auto& all = *screen.viewControllers()[0];
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10; }));
  ASSERT_GT(all.total(), 10);
  all.pullUpToRefresh();
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 20; }));
  // The neighbouring page's first request may reach the stand-in after this one: look for it by name.
  const auto pages = standin().requests().withPathEnding("get_cookbook_by_chef.php");
  EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [](const auto& r) {
    return r.param("chef").empty() && r.param("s") == "10";
  })) << "the all page's second page asked";

  // A list of 10 with nothing more asks nothing.
  DiskCache::sharedCache().setString(pageKey("甜点类"), replyWith({{"d1", "a"},
                                                                   {"d2", "b"},
                                                                   {"d3", "c"},
                                                                   {"d4", "d"},
                                                                   {"d5", "e"},
                                                                   {"d6", "f"},
                                                                   {"d7", "g"},
                                                                   {"d8", "h"},
                                                                   {"d9", "i"},
                                                                   {"d10", "j"}}));
  screen.menuBar().setSelectedIndex(5, false);
  ASSERT_NE(screen.viewControllers()[5], nullptr);
  auto& sweets = *screen.viewControllers()[5];
  ASSERT_EQ(sweets.items().size(), 10u);
  sweets.pullUpToRefresh();
  EXPECT_FALSE(sweets.isLoadingMore());
  // A request would be under way from the pull itself: once nothing is, any would have been asked.
  ASSERT_TRUE(testsupport::spinUntil([] { return testsupport::seen(kit::httpRequestsUnderway()) == 0; }));
  const auto asked = askedCategories();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "甜点类"), 0) << "10 of 10 listed, from the cache";
}

TEST_F(CategoryScreenTest, TappedRecipeOpensTheDetailAndForegroundReloadsTheAllPage) {
  ChefCookbookViewController& screen = openCategories();
  auto& all = *screen.viewControllers()[0];
  auto& soups = *screen.viewControllers()[1];
  // Both first pages answered: a late request of the second page would pass for the reload below.
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10 && !soups.items().empty(); }));
  kit::simulate::layoutAll();
  auto* grid = dynamic_cast<ImageTextGrid*>(all.tableView().cellForRow({0, 1})->contentView().viewWithTag(1002));
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*grid));
  ASSERT_TRUE(waitUntil([&] { return openedDetail() != nullptr; }));
  EXPECT_EQ(openedDetail()->shown.cbId, all.items()[3].cbId);

  const std::size_t before = askedCategories().size();
  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  ASSERT_TRUE(waitUntil([&] { return askedCategories().size() == before + 1; }));
  EXPECT_EQ(askedCategories().back(), "") << "only the all page reloads";
}

// On the tall phone the list reaches the screen's bottom edge: the lower strip under the small
// phone's 480 points takes taps and the wheel. A third-row title opens its recipe, the wheel turned
// there brings the list to its end, and there the last title and "加载更多菜谱" take taps.
TEST_F(CategoryScreenTest, EveryRowOfTheTallPhoneTakesTapsAndTheWheel) {
  struct RestorePhone {
    ~RestorePhone() { kit::Application::shared()->setOptions({}); }
  } restorePhone;
  kit::Application::shared()->setOptions({.tall = true});
  window().setFrame(kit::Screen::bounds());
  ChefCookbookViewController& screen = openCategories();
  ChefCookListViewController& all = *screen.viewControllers()[0];
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10 && !all.isLoadingNew(); }));
  kit::TableView& list = all.tableView();
  constexpr double kSmallPhoneBottom = 480;
  auto onScreen = [](const kit::View& view) {
    kit::simulate::layoutAll();
    return view.convertRectTo(view.bounds(), nullptr);
  };
  auto tapTitle = [&](const CookItem& item) {
    kit::simulate::layoutAll();  // the rows in view get their cells
    const kit::Label* title = labelWithText(list, item.cbName);
    if (!title || !kit::simulate::tapAt(*title->superview(), title->frame().center())) return false;
    const bool opened = waitUntil([&] { return openedDetail() != nullptr; });
    const bool right = opened && openedDetail()->shown.cbId == item.cbId;
    if (opened) stack().popViewController(false);
    kit::simulate::layoutAll();
    return right;
  };

  const CookItem thirdRow = all.items()[5];
  kit::simulate::layoutAll();
  const kit::Label* third = labelWithText(list, thirdRow.cbName);
  ASSERT_NE(third, nullptr);
  EXPECT_GT(onScreen(*third).y(), kSmallPhoneBottom);
  EXPECT_TRUE(tapTitle(thirdRow)) << "the third row's title opens its recipe";

  // The wheel, turned low on the screen, scrolls the list down to the load-more row.
  const double startY = list.contentOffset().y;
  auto moreRowShows = [&] {
    kit::simulate::layoutAll();
    const kit::Label* more = labelWithText(list, MoreTableCell::kMoreTitle);
    return more && onScreen(*more).maxY() <= kit::Screen::bounds().height();
  };
  const kit::Point low{160, kSmallPhoneBottom + 40};  // in the window
  for (int turn = 0; turn < 20 && !moreRowShows(); ++turn)
    ASSERT_TRUE(kit::simulate::wheelAt(list, list.convertPointFrom(low, nullptr), 1)) << "turn " << turn;
  ASSERT_TRUE(moreRowShows());
  EXPECT_GT(list.contentOffset().y, startY);

  EXPECT_TRUE(tapTitle(all.items().back())) << "the last row's title opens its recipe";
  const std::size_t asked = askedCategories().size();
  kit::simulate::layoutAll();
  const kit::Label* more = labelWithText(list, MoreTableCell::kMoreTitle);
  ASSERT_NE(more, nullptr);
  EXPECT_GT(onScreen(*more).y(), kSmallPhoneBottom);
  ASSERT_TRUE(kit::simulate::tap(*more));
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 20; }));
  ASSERT_EQ(askedCategories().size(), asked + 1);
  EXPECT_EQ(standin().requests().withPathEnding("get_cookbook_by_chef.php").back().param("s"), "10");
}

// The screen given more room after its pages were made (the status bar hidden over it) takes its
// pages along: the list reaches the screen's foot and the wheel turns there.
TEST_F(CategoryScreenTest, ThePagesFollowTheScreensRoom) {
  struct ShowStatusBar {
    ~ShowStatusBar() { kit::Application::shared()->setStatusBarHidden(false); }
  } showStatusBar;
  ChefCookbookViewController& screen = openCategories();
  ChefCookListViewController& all = *screen.viewControllers()[0];
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10 && !all.isLoadingNew(); }));
  kit::Application::shared()->setStatusBarHidden(true);
  kit::simulate::layoutAll();
  kit::TableView& list = all.tableView();
  const double foot = kit::Screen::bounds().height();
  EXPECT_DOUBLE_EQ(list.convertRectTo(list.bounds(), nullptr).maxY(), foot);
  ASSERT_TRUE(kit::simulate::wheelAt(list, list.convertPointFrom({160, foot - 5}, nullptr), 1));
  EXPECT_GT(list.contentOffset().y, 0);
}

// A category page turns between both landscapes on the tablet and stays upright on the phone.
// A page emptied of its data (cleanDataSource) and shown again draws every recipe's picture again,
// from the disk cache, rather than leaving each grid on its placeholder.
TEST_F(CategoryScreenTest, APageCleanedAndShownAgainDrawsItsPicturesAgain) {
  ChefCookbookViewController& screen = openCategories();
  ChefCookListViewController& all = *screen.viewControllers()[0];
  auto gridsWithPictures = [&] {
    kit::simulate::layoutAll();
    int shown = 0;
    for (int row = 0; row < 2; ++row) {
      kit::TableViewCell* cell = all.tableView().cellForRow({0, row});
      for (int tag = 1001; cell && tag <= 1004; ++tag)
        if (auto* grid = dynamic_cast<ImageTextGrid*>(cell->contentView().viewWithTag(tag));
            grid && !grid->isHidden() && !grid->activityView().isAnimating())
          ++shown;
    }
    return shown;
  };
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10 && gridsWithPictures() >= 4; }));

  all.cleanDataSource();
  EXPECT_TRUE(all.items().empty());
  EXPECT_EQ(gridsWithPictures(), 0);
  all.setupWithChefType("");
  ASSERT_TRUE(waitUntil([&] { return all.items().size() == 10; }));
  EXPECT_TRUE(waitUntil([&] { return gridsWithPictures() >= 4; })) << "the grids stay on their placeholder";
}

TEST_F(CategoryScreenTest, PagesTurnAsTheirDeviceDoes) {
  struct RestorePhone {
    ~RestorePhone() { kit::Application::shared()->setOptions({}); }
  } restorePhone;
  using kit::Orientation;
  const struct {
    kit::Idiom idiom;
    bool autorotates;
    unsigned supported;
  } cases[] = {{kit::Idiom::Tablet, true, kit::OrientationMask::Landscape},
               {kit::Idiom::Phone, false, kit::OrientationMask::Portrait}};
  for (const auto& c : cases) {
    kit::Application::shared()->setOptions({.idiom = c.idiom});
    auto made = std::make_shared<ChefCookListViewController>();
    ChefCookListViewController& page = *made;
    const bool tablet = c.idiom == kit::Idiom::Tablet;
    EXPECT_EQ(page.shouldAutorotate(), c.autorotates) << tablet;
    EXPECT_EQ(page.supportedInterfaceOrientations(), c.supported) << tablet;
    for (Orientation o : {Orientation::Portrait, Orientation::PortraitUpsideDown, Orientation::LandscapeLeft,
                          Orientation::LandscapeRight})
      EXPECT_EQ(page.shouldAutorotateToInterfaceOrientation(o),
                tablet ? kit::isLandscape(o) : o == Orientation::Portrait)
          << tablet << " " << static_cast<int>(o);
  }
}

}  // namespace
}  // namespace browsetest

// The tablet home: the card row's geometry and lazy cards, cache then fresh reply, the retry panel
// and its alerts, the foreground reload, opening a recipe, its author and the settings popover.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "store/DiskCache.h"
#include "support/Spin.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "ui/MyBarButtonItem.h"
#include "ui/ScreenSetup.h"

namespace tablettest {
namespace {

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

  // Back online, a tap on the panel loads the row.
  dismissOverlays();
  setNetwork("wifi");
  ASSERT_TRUE(kit::simulate::tap(home.retryView()));
  ASSERT_TRUE(waitForRecipes(10));
  EXPECT_TRUE(home.retryView().isHidden());
}

// A first reply that cannot fill the row leaves the way out a failed request leaves.
TEST_F(MainViewController_iPadTest, AFirstReplyWithNoUsableRecipeShowsTheRetryPanel) {
  const standins::Fault faults[] = {standins::Fault::NotXml, standins::Fault::ResultFail, standins::Fault::Status,
                                    standins::Fault::EmptyBody, standins::Fault::Drop};
  for (standins::Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    standin().misbehaviour().add({fault, {}, kHomePath, 2});
    MainViewController_iPad& home = showHome();
    ASSERT_TRUE(spinUntil([&] { return !home.retryView().isHidden(); }));
    EXPECT_EQ(home.numberOfCookItems(), 0);
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(wifiKey()));
    standin().misbehaviour().clear();
  }
}

TEST_F(MainViewController_iPadTest, ReturningToTheForegroundReloads) {
  MainViewController_iPad& home = showHome();
  ASSERT_TRUE(waitForRecipes(10));
  ASSERT_TRUE(spinUntil([&] { return requestsEnding(kHomePath) == 1; }));
  kit::NotificationCenter::defaultCenter().post("UpdateWhenEnterForeground");
  EXPECT_TRUE(home.backFromBackground());
  ASSERT_TRUE(spinUntil([&] { return requestsEnding(kHomePath) == 2; }));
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

TEST_F(MainViewController_iPadTest, MoreOpensTheSettingsPopoverThatATapOutsideCloses) {
  kit::ScreenFactory::add("MoreViewController_iPad", [](const std::string&) {
    return std::make_shared<kit::ViewController>();
  });
  MainViewController_iPad& home = showHome();
  auto* more = dynamic_cast<MyBarButtonItem*>(home.navigationItem().rightBarButtonItem());
  ASSERT_TRUE(more && more->button());
  ASSERT_TRUE(kit::simulate::tap(*more->button()));
  kit::Popover* popover = home.popoverController();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  EXPECT_EQ(popover->popoverFrame().size, (kit::Size{540, 550}));
  EXPECT_EQ(popover->popoverArrowDirection(), kit::PopoverArrowDirection::Up);
  kit::simulate::tapScreen({20, 740});
  EXPECT_FALSE(popover->isPopoverVisible());
}

}  // namespace
}  // namespace tablettest

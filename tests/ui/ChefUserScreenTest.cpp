// The author page against the recipe stand-in: the header with its opening description, the
// author's recipes page by page, the three-day cache, the overlay on every path, and the picture.

#include <gtest/gtest.h>

#include <algorithm>

#include "../screens/BrowseFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/Spin.h"
#include "ui/ChefUserViewController.h"

namespace browsetest {
namespace {

using namespace std::chrono_literals;

const char* const kAuthor = "1001";

class ChefUserScreenTest : public BrowseTest {
 protected:
  // The page is shown before setupWithUid() starts its loading. The local shared_ptr ends with
  // this call, so the returned reference is good only while the screen stack filled by show()
  // keeps the page.
  ChefUserViewController& openAuthor(const std::string& uid = kAuthor) {
    auto page = std::make_shared<ChefUserViewController>();
    ChefUserViewController& shown = show(page);
    page->setupWithUid(uid);
    return shown;
  }
  int authorRecipes(const std::string& uid = kAuthor) {
    int n = 0;
    for (const auto& r : standin().service().data().recipes) n += r.authorId == uid;
    return n;
  }
  std::size_t infoRequests() { return requestsEnding("get_chef_info_by_uid.php"); }
  std::size_t pageRequests() { return requestsEnding("get_cookbook_by_uid.php"); }
};

TEST_F(ChefUserScreenTest, HeaderAndFirstPageLoadUnderTheOverlay) {
  ChefUserViewController& page = openAuthor();
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  ASSERT_TRUE(waitUntil([&] { return page.infoRequestFinish() && !page.items().empty(); }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  UserHeaderView* header = page.headerView();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(page.tableView().tableHeaderView(), header);
  EXPECT_EQ(header->nickNameLabel().text(), "王大厨");
  EXPECT_EQ(header->cityLabel().text(), "广州 粤菜");
  EXPECT_EQ(header->jobLabel().text(), "酒店行政总厨");
  // A page holds at most 10 recipes: an author with 14 shows 10 here, one with 4 shows 4.
  EXPECT_EQ(page.items().size(), std::min<std::size_t>(10, static_cast<std::size_t>(authorRecipes())));
  for (const CookItem& item : page.items()) EXPECT_EQ(item.userId, kAuthor);
  EXPECT_EQ(standin().requests().withPathEnding("get_chef_info_by_uid.php").front().param("uid"), kAuthor);
  // The author's picture arrives and replaces the placeholder.
  ASSERT_TRUE(waitUntil([&] { return kit::imageName(header->iconImageView().image()).empty(); }));
}

TEST_F(ChefUserScreenTest, DescriptionOpensToItsHeightAndClosesTo195) {
  ChefUserViewController& page = openAuthor();
  // Both replies in, so that nothing reloads the table between the taps.
  ASSERT_TRUE(waitUntil([&] { return page.infoRequestFinish() && !page.items().empty(); }));
  UserHeaderView& header = *page.headerView();
  kit::simulate::layoutAll();
  // A tap at y 40 must leave the description closed, while the same x at y 100 toggles it.
  ASSERT_TRUE(kit::simulate::tapAt(header, {160, 40}));  // the top band
  EXPECT_FALSE(header.isOpen());
  ASSERT_TRUE(kit::simulate::tapAt(header, {160, 100}));
  EXPECT_TRUE(header.isOpen());
  // The opened header is the description's height plus 140. With the least description height
  // allowed below, 55, that gives 195, the closed height, so opening never makes the header
  // shorter.
  EXPECT_DOUBLE_EQ(header.frame().height(), header.openedDescHeight() + 140);
  EXPECT_GE(header.openedDescHeight(), 55);
  EXPECT_EQ(header.descLabel().numberOfLines(), 0);
  EXPECT_EQ(kit::imageName(header.openMarker().image()), "chef_close.png");
  ASSERT_TRUE(kit::simulate::tapAt(header, {160, 100}));
  EXPECT_FALSE(header.isOpen());
  EXPECT_DOUBLE_EQ(header.frame().height(), 195);
  EXPECT_EQ(header.descLabel().numberOfLines(), 3);
}

TEST_F(ChefUserScreenTest, MoreRecipesLoadPastTheEndAndTapsOpenTheDetail) {
  // With 10 recipes or fewer there would be no second page to pull, and the checks below would
  // prove nothing.
  ASSERT_GT(authorRecipes(), 10) << "the sample author needs more than a page";
  ChefUserViewController& page = openAuthor();
  ASSERT_TRUE(waitUntil([&] { return page.items().size() == 10; }))
      << "served: " << pageRequests() << " loading " << page.isLoadingNew() << " total " << page.total();
  EXPECT_EQ(page.total(), authorRecipes());
  page.pullUpToRefresh();
  // The second page adds up to 10 more: 14 recipes end at 14, 25 stop at 20.
  ASSERT_TRUE(waitUntil([&] { return page.items().size() == std::min<std::size_t>(20, authorRecipes()); }));
  // The next page is asked for by the number of recipes already shown, so after a first page of 10
  // the last request carries "10".
  EXPECT_EQ(standin().requests().withPathEnding("get_cookbook_by_uid.php").back().param("s"), "10");

  kit::simulate::layoutAll();
  auto* grid = dynamic_cast<ImageTextGrid*>(page.tableView().cellForRow({0, 0})->contentView().viewWithTag(1001));
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*grid));
  ASSERT_TRUE(waitUntil([&] { return openedDetail() != nullptr; }));
  EXPECT_EQ(openedDetail()->shown.cbId, page.items()[0].cbId);
}

TEST_F(ChefUserScreenTest, SecondVisitWithinThreeDaysAsksNothing) {
  {
    ChefUserViewController& page = openAuthor();
    // Both replies must be in before the second visit; otherwise there would be nothing cached for
    // it to use.
    ASSERT_TRUE(waitUntil([&] { return page.infoRequestFinish() && !page.items().empty(); }));
  }
  ASSERT_EQ(infoRequests(), 1u);
  ASSERT_EQ(pageRequests(), 1u);
  ChefUserViewController& again = openAuthor();
  // Checked with no wait in between: cached replies fill the header and the list before
  // setupWithUid() returns, so the overlay is not left up.
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_EQ(again.headerView()->nickNameLabel().text(), "王大厨");
  EXPECT_EQ(again.items().size(), 10u);
  ASSERT_TRUE(waitUntil(testsupport::appSettled));  // a request for what the cache holds would be counted
  EXPECT_EQ(infoRequests(), 1u);
  EXPECT_EQ(pageRequests(), 1u);
}

// Offline with nothing cached the page says it could not load (not "nothing found"); once the
// network is back a tap on that row loads the author and the recipes.
TEST_F(ChefUserScreenTest, OfflineWithNothingCachedSaysItFailedAndATapRetries) {
  setNetwork("none");
  kit::AlertView::queueAnswer(0);  // the user closes the alert before touching the page
  ChefUserViewController& page = openAuthor();
  ASSERT_TRUE(waitUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  // The page wants both the author and the recipes, yet the user is told only once that there is
  // no network.
  EXPECT_EQ(alertsTitled(RequestUIViewController::kNoNetworkTitle), 1);
  EXPECT_TRUE(page.items().empty());
  EXPECT_FALSE(page.isLoadingNew());
  EXPECT_EQ(standin().requests().count(), 0u);
  kit::simulate::layoutAll();
  EXPECT_EQ(uitest::findLabel(page.tableView(), CookbookListViewController::kEmptyResultText), nullptr);
  kit::Label* failed = uitest::findLabel(page.tableView(), CookbookListViewController::kLoadFailedText);
  ASSERT_NE(failed, nullptr);

  setNetwork("wifi");
  ASSERT_TRUE(kit::simulate::tap(*failed));
  // The failed state is cleared by the tap itself, before any reply can arrive.
  EXPECT_FALSE(page.loadFailed()) << "the tap asks again";
  ASSERT_TRUE(waitUntil([&] { return !page.items().empty() && !page.isLoadingNew(); }))
      << "requests " << standin().requests().count() << " failed " << page.loadFailed();
  EXPECT_EQ(infoRequests(), 1u);
  // The author's reply may land after the recipes, so the header gets a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return page.headerView() && page.headerView()->nickNameLabel().text() == "王大厨"; }));
}

TEST_F(ChefUserScreenTest, FailuresHideTheOverlayAndDamagedCacheIsDropped) {
  // The cache key is the md5 of the full request URL, so the entry planted here is the one the
  // page looks up.
  const std::string infoKey = md5(standin().url(ChefUserViewController::userInfoPath(kAuthor)));
  DiskCache::sharedCache().setString(infoKey, "<xml><result>00");
  // Fails the one request that follows once the damaged entry is dropped, so the page gets its
  // author from neither place.
  standin().misbehaviour().add({standins::Fault::Status, {}, "get_chef_info_by_uid", 1});
  ChefUserViewController& page = openAuthor();
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(infoKey)) << "a cached reply that does not parse goes";
  // infoRequestFinish() means the request has ended, not that it succeeded: it turns true here
  // after an error status.
  ASSERT_TRUE(waitUntil([&] { return page.infoRequestFinish(); }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());

  // The unanswered request keeps the overlay up for as long as the page lives. Author 1002 is used
  // because nothing has been cached for it in this test.
  standin().misbehaviour().add({standins::Fault::Hang, {}, "get_chef_info_by_uid", 1});
  auto leaving = std::make_shared<ChefUserViewController>();
  show(leaving);
  leaving->setupWithUid("1002");
  ASSERT_TRUE(kit::ProgressHud::isVisible());
  std::make_shared<ChefUserViewController>().reset();
  EXPECT_TRUE(kit::ProgressHud::isVisible()) << "a page that never showed the overlay leaves it up";
  // This reference and the stack both hold the page; it is destroyed, and its overlay hidden, only
  // after both let go.
  leaving.reset();
  closeStack();
  EXPECT_FALSE(kit::ProgressHud::isVisible()) << "a page that goes takes its overlay with it";
  standin().misbehaviour().clear();
}

TEST_F(ChefUserScreenTest, AuthorPictureServedAsTextIsNeitherShownNorCached) {
  standin().misbehaviour().add({standins::Fault::NotXml, {}, "user_1001", -1});
  ChefUserViewController& page = openAuthor();
  ASSERT_TRUE(waitUntil([&] { return page.infoRequestFinish(); }));
  ASSERT_TRUE(waitUntil([&] { return requestsEnding("user_1001.jpg") == 1; }));
  // The reply handled: the page keeps no picture request still running.
  ASSERT_TRUE(waitUntil([&] {
    // Passes both when the picture request is kept but finished and when it has been removed from
    // the array.
    const auto& kept = page.requestArray();
    return std::none_of(kept.begin(), kept.end(),
                        [&](const auto& r) { return r->url() == page.userInfo().userIcon && !r->isFinished(); });
  }));
  // Its reply read and every worker it set going landed: a picture taken from it would be shown and
  // cached by now.
  ASSERT_TRUE(waitUntil(testsupport::appSettled));
  EXPECT_EQ(kit::imageName(page.headerView()->iconImageView().image()), "chef_default_icon.png");
  EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(page.userInfo().userIcon)));

  // Paired by index with the codes below: empty text gives -3, text that is not XML -1, a result
  // other than 0000 -2. A result of 0000 with no author in it gives -1 as well, so success alone
  // is not enough.
  const std::string parsed[] = {"", "not xml", "<xml><result>0001</result></xml>", "<xml><result>0000</result></xml>"};
  const int codes[] = {-3, -1, -2, -1};
  for (int i = 0; i < 4; ++i) {
    ChefInfo info;
    EXPECT_EQ(ChefUserViewController::parseUserInfo(info, parsed[i]), codes[i]) << parsed[i];
  }
}

}  // namespace
}  // namespace browsetest

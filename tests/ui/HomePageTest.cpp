// One page of the home screen: its texts, its two pictures (disk cache, download, memory), and what
// a page given another recipe or recycled stops doing.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HomeFixture.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/Spin.h"
#include "ui/MainCookView.h"

namespace hometest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class HomePageTest : public HomeTest, public MainCookViewDelegate {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 protected:
  // A recipe of the stand-in's, its pictures on the stand-in.
  CookItem recipe(std::size_t index) {
    const auto& r = *recommended().at(index);
    const auto* author = standin().service().data().author(r.authorId);
    CookItem item;
    item.cbId = r.id;
    item.cbName = r.name;
    item.cbBrief = r.brief;
    item.makeTime = r.makeTime;
    item.effectList = r.effects;
    item.userId = r.authorId;
    item.userName = author->nickname;
    item.userIcon = standin().url("pics/" + author->icon);
    item.cbMiddlePic = standin().url("pics/" + r.middlePicture);
    return item;
  }

  std::shared_ptr<MainCookView> page() {
    auto view = std::make_shared<MainCookView>(kit::Rect{0, 0, 320, 365});
    view->setDelegate(this);
    window().addSubview(view);
    pages_.push_back(view);
    return view;
  }

  std::size_t pictureRequests() {
    return standin().requests().withPathEnding(".jpg").size() + standin().requests().withPathEnding(".png").size();
  }
  static bool hasCached(const std::string& url) { return DiskCache::sharedCache().hasCacheForKey(md5(url)); }

  void TearDown() override {
    for (auto& p : pages_) p->removeFromSuperview();
    pages_.clear();
    HomeTest::TearDown();
  }

  void mainCookView(int index) override { tapped.push_back("page " + std::to_string(index)); }
  void mainCookViewUser(int index) override { tapped.push_back("author " + std::to_string(index)); }
  std::vector<std::string> tapped;

 private:
  std::vector<std::shared_ptr<MainCookView>> pages_;
  kit::LifeGuard guard_;
};

TEST_F(HomePageTest, ShowsTheRecipeAndLoadsItsPicturesOnce) {
  const CookItem item = recipe(0);
  auto view = page();
  view->prepareCookItem(item, 4);
  EXPECT_EQ(view->uTitle().text(), "dadu: " + item.userName);
  EXPECT_EQ(view->sTitle().text(), item.cbName);
  EXPECT_EQ(view->sContent().text(), item.cbBrief);
  EXPECT_EQ(view->makeTime().text(), "爱心时间: " + item.makeTime);
  ASSERT_EQ(item.effectList.size(), 2u);
  EXPECT_EQ(view->effect().text(), "爱情功效: " + item.effectList[0] + "," + item.effectList[1]);
  EXPECT_EQ(pictureRequests(), 0u);  // pictures are asked for a moment later

  ASSERT_TRUE(spinUntil([&] { return !view->sImageView().image().isNull() && !view->isLoadingPictures(); }));
  EXPECT_EQ(view->sImageView().image().width(), 640);  // the phone screen's two pixels per point
  EXPECT_EQ(view->sImageView().image().height(), 450);
  EXPECT_FALSE(view->authorPicture().image().isNull());
  EXPECT_TRUE(view->loadingView().isHidden());
  EXPECT_EQ(pictureRequests(), 2u);
  ASSERT_TRUE(spinUntil([&] { return hasCached(item.cbMiddlePic) && hasCached(item.userIcon); }));

  // The same recipe again changes nothing; another page of it takes the decoded pictures.
  view->prepareCookItem(item, 4);
  EXPECT_FALSE(view->isLoadingPictures());
  auto other = page();
  other->prepareCookItem(item, 0);
  ASSERT_TRUE(spinUntil([&] { return !other->sImageView().image().isNull(); }));
  // Both its loads have ended: a picture asked again would have reached the stand-in by then.
  ASSERT_TRUE(spinUntil([&] { return !other->isLoadingPictures() && seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(pictureRequests(), 2u);

  // Without effects the effect line is empty.
  CookItem plain = recipe(1);
  plain.effectList.clear();
  view->prepareCookItem(plain, 5);
  EXPECT_EQ(view->effect().text(), "");
  EXPECT_TRUE(view->sImageView().image().isNull() || view->isLoadingPictures());
}

TEST_F(HomePageTest, ShowsACachedPictureOffline) {
  const CookItem item = recipe(2);
  const auto& r = *recommended().at(2);
  std::ifstream in(standin().service().dataDir() / "pics" / r.middlePicture, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ASSERT_FALSE(bytes.str().empty());
  DiskCache::sharedCache().setData(md5(item.cbMiddlePic), bytes.str());
  setNetwork("none");

  auto view = page();
  view->prepareCookItem(item, 0);
  ASSERT_TRUE(spinUntil([&] { return !view->sImageView().image().isNull(); }));
  ASSERT_TRUE(spinUntil([&] { return !view->isLoadingPictures(); }));
  EXPECT_TRUE(view->authorPicture().image().isNull());  // not cached: the empty frame stays
  EXPECT_TRUE(view->loadingView().isHidden());
  EXPECT_EQ(standin().requests().count(), 0u);
}

// A page given another recipe, or recycled, stops its loads: nothing of the old recipe is shown
// or cached afterwards. The stand-in holds the first recipe's pictures until the page has moved on.
TEST_F(HomePageTest, AnotherRecipeOrRecyclingStopsTheLoads) {
  standin().misbehaviour().add({standins::Fault::Hold, {}, "pics/", 2});
  const CookItem first = recipe(3), second = recipe(4);
  auto view = page();
  view->prepareCookItem(first, 0);
  ASSERT_TRUE(spinUntil([&] { return seen(pictureRequests()) == 2 && seen(standin().requests().inFlight()) == 2; }));
  view->prepareCookItem(second, 1);
  standin().misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([&] { return !view->sImageView().image().isNull() && !view->isLoadingPictures(); }));
  EXPECT_TRUE(hasCached(second.cbMiddlePic));
  // Every request's outcome, the first recipe's released answers' included, has reached the main
  // thread (answered or dropped), and no picture is still being stored.
  ASSERT_TRUE(
      spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0 && seen(kit::detachedWorkRunning()) == 0; }));
  EXPECT_FALSE(hasCached(first.cbMiddlePic));

  // Recycled before its pictures were asked for: nothing is asked, once the page has stopped loading.
  standin().requests().clear();
  auto recycled = page();
  recycled->prepareCookItem(recipe(5), 0);
  recycled->prepareForReusue();
  ASSERT_TRUE(spinUntil([&] { return !recycled->isLoadingPictures() && seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(pictureRequests(), 0u);
}

// A picture that does not come leaves the picture empty, stops the loading mark and caches nothing.
TEST_F(HomePageTest, PictureThatDoesNotComeLeavesItEmpty) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<standins::Fault> fault;
  };
  const std::vector<Case> cases = {
      {"missing picture", standin().url("pics/no-such-picture.jpg"), std::nullopt},
      {"not a picture", recipe(6).cbMiddlePic, standins::Fault::NotXml},
      {"connection cut", recipe(7).cbMiddlePic, standins::Fault::CloseEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) standin().misbehaviour().add({*c.fault, {}, "pics/", -1});
    CookItem item = recipe(0);
    item.cbMiddlePic = c.url;
    item.userIcon.clear();
    auto view = page();
    view->prepareCookItem(item, 0);
    ASSERT_TRUE(spinUntil([&] { return pictureRequests() > 0 && !view->isLoadingPictures(); }));
    EXPECT_TRUE(view->sImageView().image().isNull());
    EXPECT_TRUE(view->loadingView().isHidden());
    EXPECT_FALSE(view->loadingView().isAnimating());
    EXPECT_FALSE(hasCached(c.url));
    standin().misbehaviour().clear();
    standin().requests().clear();
  }
}

// Offline with nothing cached the page stays without pictures; when the network comes back they
// are asked for and shown, with no touch needed. A recycled page asks for nothing.
TEST_F(HomePageTest, PicturesMissedOfflineComeWhenTheNetworkReturns) {
  PictureLoader::clearMemoryCache();
  setNetwork("none");
  const CookItem item = recipe(8);
  auto view = page();
  view->prepareCookItem(item, 0);
  auto recycled = page();
  recycled->prepareCookItem(recipe(9), 1);
  ASSERT_TRUE(spinUntil([&] { return !view->isLoadingPictures() && !recycled->isLoadingPictures(); }));
  EXPECT_TRUE(view->sImageView().image().isNull());
  EXPECT_TRUE(view->authorPicture().image().isNull());
  recycled->prepareForReusue();

  setNetwork("wifi");
  ASSERT_TRUE(
      spinUntil([&] { return !view->sImageView().image().isNull() && !view->authorPicture().image().isNull(); }));
  EXPECT_TRUE(view->loadingView().isHidden());
  EXPECT_EQ(pictureRequests(), 2u) << "only the shown page's two pictures";
}

TEST_F(HomePageTest, TapsReachTheDelegate) {
  auto view = page();
  view->prepareCookItem(recipe(0), 7);
  ASSERT_TRUE(kit::simulate::tapAt(*view, {160, 300}));
  ASSERT_TRUE(kit::simulate::tap(view->uBtn()));
  ASSERT_TRUE(spinUntil([&] { return seen(tapped.size()) >= 2; }));
  EXPECT_EQ(tapped, (std::vector<std::string>{"page 7", "author 7"}));

  view->setDelegate(nullptr);
  ASSERT_TRUE(kit::simulate::tapAt(*view, {160, 300}));
  EXPECT_EQ(tapped.size(), 2u);
}

}  // namespace
}  // namespace hometest

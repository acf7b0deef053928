// The tablet recipe card: its texts with and without effects, its two pictures from the cache or
// the stand-in, the retry tap after a picture that could not be had, and what its taps open.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/Spin.h"
#include "tablet/screens/MainCookView_iPad.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

class Recorder : public MainCookViewDelegate {
 public:
  void mainCookView(int index) override { opened.push_back("recipe " + std::to_string(index)); }
  void mainCookViewUser(int index) override { opened.push_back("author " + std::to_string(index)); }
  std::vector<std::string> opened;
  kit::LifeGuard guard;
  // The guard is a member, so it ends together with the recorder it stands for.
  const kit::LifeGuard& lifeGuard() const { return guard; }
};

class MainCookView_iPadTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    card_ = std::make_shared<MainCookView_iPad>(kit::Rect{13, 40, 370, 600});
    card_->setDelegate(&recorder_);
    window().addSubview(card_);
  }
  void TearDown() override {
    // Taken out of the window first, so that neither the window nor the fixture holds on to the
    // card afterwards.
    card_->removeFromSuperview();
    card_.reset();
    TabletTest::TearDown();
  }
  std::string pictureUrl(const std::string& file) { return standin().url("pics/" + file); }
  CookItem recipe(const std::string& id, std::vector<std::string> effects = {"开胃", "暖身"}) {
    CookItem item;
    item.cbId = id;
    item.cbName = "红烧肉";
    item.cbBrief = "家常做法。";
    item.userName = "小厨";
    item.makeTime = "30分钟";
    item.effectList = std::move(effects);
    // The id makes the address unique, and the "card-" and "icon-" prefixes let a test disturb the
    // large picture while the author's icon loads as usual.
    item.cbMiddlePic = pictureUrl("card-" + id + ".png");
    item.userIcon = pictureUrl("icon-" + id + ".png");
    return item;
  }
  static std::string pngBytes() {
    std::vector<std::uint32_t> pixels(16, 0xffe8742c);
    return *kit::Image::fromPremultipliedPixels(4, 4, pixels).encodePng();
  }
  // Counts requests for both kinds of picture, as both end in ".png".
  std::size_t pictureRequests() { return standin().requests().withPathEnding(".png").size(); }

  // Declared before the card, which is given a plain pointer to it, so the recorder is still there
  // for as long as the card is.
  Recorder recorder_;
  std::shared_ptr<MainCookView_iPad> card_;
};

TEST_F(MainCookView_iPadTest, TextsAndTheEffectMarkFollowTheRecipe) {
  struct Case {
    std::vector<std::string> effects;
    std::string line;
  } cases[] = {{{"开胃", "暖身"}, "爱情功效: 开胃,暖身"}, {{}, ""}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each round needs a new id (e0, then e1), because binding the recipe a card already shows
    // does not start over.
    card_->prepareCookItem(recipe("e" + std::to_string(n++), c.effects), 3);
    card_->layoutIfNeeded();
    EXPECT_EQ(card_->effect().text(), c.line);
    EXPECT_EQ(card_->uTitle().text(), "dadu: 小厨");
    EXPECT_EQ(card_->makeTime().text(), "爱心时间: 30分钟");
    auto* mark = uitest::findView<kit::ImageView>(
        *card_, [](kit::ImageView& v) { return kit::imageName(v.image()) == "loveimg_1_ipad.png"; });
    ASSERT_NE(mark, nullptr);
    // Without effects the mark is hidden but stays in the card, so the search above finds it in
    // both cases.
    EXPECT_EQ(mark->isHidden(), c.effects.empty());
  }
  // The button ends at 549 + 50 = 599 in a card 600 high and at 1 + 368 = 369 of its 370 width,
  // which leaves one point free for the border.
  EXPECT_EQ(card_->detailBtn().frame(), (kit::Rect{1, 549, 368, 50}));
  EXPECT_EQ(card_->sImageView().frame(), (kit::Rect{1, 1, 370, 370}));
}

TEST_F(MainCookView_iPadTest, CachedPicturesShowWithoutARequestTheIconAMomentLater) {
  const CookItem item = recipe("c1");
  DiskCache& cache = DiskCache::sharedCache();
  ASSERT_TRUE(cache.setData(md5(item.cbMiddlePic), pngBytes()));
  ASSERT_TRUE(cache.setData(md5(item.userIcon), pngBytes()));
  card_->prepareCookItem(item, 0);
  // Even a cached icon is not set during the binding call, so the placeholder is what can be seen
  // right after it.
  EXPECT_EQ(kit::imageName(card_->uImgView().image()), "uico_1_ipad.png");  // the shape, until then
  ASSERT_TRUE(spinUntil([&] { return !card_->sImageView().image().isNull(); }));
  // A picture made from bytes has no file name, so an empty name means the placeholder has gone.
  // No picture at all could look the same, hence the null check that follows.
  ASSERT_TRUE(spinUntil([&] { return kit::imageName(card_->uImgView().image()).empty(); }));
  EXPECT_FALSE(card_->uImgView().image().isNull());
  EXPECT_EQ(card_->activityView().superview(), nullptr);
  EXPECT_EQ(pictureRequests(), 0u);
}

// A picture the stand-in cannot give turns into a retry tap; nothing but a real picture is cached.
TEST_F(MainCookView_iPadTest, APictureThatCannotBeHadOffersARetryAndIsNotCached) {
  const standins::Fault faults[] = {standins::Fault::Status, standins::Fault::Drop, standins::Fault::NotXml};
  int n = 0;
  for (standins::Fault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    // The fault is aimed at "card-" addresses, so it is the large picture that fails and not the
    // icon.
    standins::Misbehaviour m{fault, {}, "card-", 1};
    m.status = 404;
    standin().misbehaviour().add(m);
    // A new id for each fault (f0, f1, f2) makes the card start a new load every time instead of
    // staying with the failed recipe.
    const CookItem item = recipe("f" + std::to_string(n++));
    card_->prepareCookItem(item, 0);
    ASSERT_TRUE(spinUntil([&] { return card_->offersRetry(); }));
    EXPECT_TRUE(card_->sImageView().image().isNull());
    // Matters most for the fault that answers with unusable content: caching it would bring the
    // bad bytes back at every later showing.
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(item.cbMiddlePic)));
    standin().misbehaviour().clear();
  }
  // The stand-in has no such picture either; give it one through the cache and tap.
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(card_->item().cbMiddlePic), pngBytes()));
  // The card still holds the last recipe of the loop, f2. Its tap looks in the cache again and
  // finds the picture stored a moment ago.
  ASSERT_TRUE(kit::simulate::tap(card_->sImageView()));
  ASSERT_TRUE(spinUntil([&] { return !card_->sImageView().image().isNull(); }));
  EXPECT_FALSE(card_->offersRetry());
}

TEST_F(MainCookView_iPadTest, OfflineThePictureWaitsWithItsSpinnerAndTheIconStaysEmpty) {
  // Set before the binding, because the card decides then whether the icon gets its placeholder or
  // stays empty.
  setNetwork("none");
  card_->prepareCookItem(recipe("o1"), 0);
  EXPECT_TRUE(card_->uImgView().image().isNull());
  // Loading ends without a picture, but being offline is not treated as a failed load: no retry is
  // offered and the spinner stays in the card.
  ASSERT_TRUE(spinUntil([&] { return !card_->isLoadingPicture(); }));
  EXPECT_FALSE(card_->offersRetry());
  EXPECT_NE(card_->activityView().superview(), nullptr);
}

TEST_F(MainCookView_iPadTest, TapsOpenTheRecipeOrTheAuthorAndRebindingTheSameRecipeKeepsItsIndex) {
  const CookItem item = recipe("t1");
  card_->prepareCookItem(item, 4);
  // The second binding carries the same recipe, so its index 9 is ignored and the taps below
  // report 4.
  card_->prepareCookItem(item, 9);
  EXPECT_EQ(card_->itemIndex(), 4);
  ASSERT_TRUE(kit::simulate::tap(card_->sTitle()));
  ASSERT_TRUE(kit::simulate::tap(card_->detailBtn()));
  ASSERT_TRUE(kit::simulate::tap(card_->uBtn()));
  // The title and the detail button both open the recipe, and the third tap opens the author, all
  // with the same index.
  EXPECT_EQ(recorder_.opened, (std::vector<std::string>{"recipe 4", "recipe 4", "author 4"}));
}

// A card taken back for another recipe (the home reuses cards after a swipe) shows none of the
// last recipe's pictures while its own are on the way.
TEST_F(MainCookView_iPadTest, AReboundCardShowsNoPictureOfItsLastRecipe) {
  const CookItem first = recipe("r1");
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(first.cbMiddlePic), pngBytes()));
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(first.userIcon), pngBytes()));
  card_->prepareCookItem(first, 0);
  ASSERT_TRUE(spinUntil([&] { return !card_->sImageView().image().isNull(); }));
  ASSERT_TRUE(spinUntil([&] { return kit::imageName(card_->uImgView().image()).empty(); }));

  // The new picture never gets an answer, so nothing can fill the view while the test looks for
  // remains of the old one.
  standin().misbehaviour().add({standins::Fault::Hang, {}, "card-r2", 1});
  card_->prepareCookItem(recipe("r2"), 1);
  // Checked without spinning the run loop first: the old picture has to be gone by the time the
  // binding call returns.
  EXPECT_TRUE(card_->sImageView().image().isNull());
  EXPECT_EQ(kit::imageName(card_->uImgView().image()), "uico_1_ipad.png");
  EXPECT_NE(card_->activityView().superview(), nullptr);
  // Still none while the new picture hangs.
  ASSERT_TRUE(spinUntil([&] { return seen(standin().requests().withPathEnding("card-r2.png").size()) == 1; }));
  // Checked again once the request has been seen, so the view also stays empty while the load is
  // really under way.
  EXPECT_TRUE(card_->sImageView().image().isNull());
  standin().misbehaviour().clear();
}

// What the card draws right of the effect line, up to its border, is card white: a long list of
// effects ends in "…" inside its line.
TEST_F(MainCookView_iPadTest, ALongEffectLineEndsBeforeTheCardsBorder) {
  card_->prepareCookItem(recipe("l1", {"滋补养生", "健脾开胃", "益气补血", "清热解毒", "美容养颜"}), 0);
  card_->layoutIfNeeded();
  const kit::Rect line = card_->effect().frame();
  // The line has to stop at least 18 points before the card's right edge, however long the text
  // is.
  EXPECT_LE(line.maxX(), MainCookView_iPad::kWidth - 18);
  EXPECT_EQ(card_->effect().numberOfLines(), 1);
  const kit::Image drawn = card_->renderImage();
  const auto pixels = drawn.premultipliedPixels();
  const int width = drawn.width();
  int inked = 0;
  // Goes over the rows of the effect line from just right of its frame to the third column from
  // the edge, leaving the last two out for the border. Pixels lie row by row, so y * width + x
  // finds each one, and anything but opaque white counts as text that has run over.
  for (int y = static_cast<int>(line.minY()); y < static_cast<int>(line.maxY()); ++y)
    for (int x = static_cast<int>(line.maxX()) + 1; x < width - 2; ++x)
      if (pixels[static_cast<std::size_t>(y * width + x)] != 0xffffffffu) ++inked;
  EXPECT_EQ(inked, 0);
}

}  // namespace
}  // namespace tablettest

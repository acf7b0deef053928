// The recipe detail screen on the tablet: its view tree against the stand-in's recipe, and the
// layout's rules on recipes made for the purpose (brief, the shared time and effects row, step
// heights and their rules, tips, the content height, the dock's pictures and their labels' contrast).

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "screens/DetailFixture.h"
#include "kit/ui/Application.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "screens/CookbookDetailViewController.h"
#include "store/CookDataBase.h"
#include "support/ColourContrast.h"
#include "support/Spin.h"

namespace tablettest {
namespace {

using testsupport::spinUntil;
using uitest::findLabel;
using Detail = CookbookDetailViewController;

// The step text's height as the tablet step shows it beside a picture.
double textHeightBesidePicture(const std::string& text) {
  return kit::measureText(text, kit::Font::system(14), {380, 0}, kit::LineBreakMode::CharacterWrap).height;
}

// The shortest repetition of a sentence whose height beside a picture passes `atLeast`.
std::string textTallerThan(double atLeast) {
  std::string text;
  while (textHeightBesidePicture(text) < atLeast) text += "五花肉切块，冷水下锅焯去血沫，捞出洗净。";
  return text;
}

// A step's rule: the picture "list_bottom.png" among its subviews.
const kit::View* ruleOf(const kit::View& step) {
  for (const auto& sub : step.subviews())
    if (auto* image = dynamic_cast<const kit::ImageView*>(sub.get());
        image && kit::imageName(image->image()) == "list_bottom.png")
      return image;
  return nullptr;
}

class CookbookDetailTabletLayoutTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    CookDataBase::create_cook_db();
  }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    TabletTest::TearDown();
  }
  Detail& open(const CookItem& item) {
    Detail& detail = screentest::pushDetail(window(), nav_, item);
    detail.view().layoutIfNeeded();
    return detail;
  }
  // The stand-in's first recipe with every section, its pictures on the Wi-Fi host.
  CookItem fullRecipe() {
    for (const auto& r : standin().service().data().recipes)
      if (!r.brief.empty() && !r.tips.empty() && !r.effects.empty() && r.steps.size() >= 2)
        return screentest::cookItemOf(standin(), r);
    ADD_FAILURE() << "no sample recipe with every section";
    return {};
  }
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(CookbookDetailTabletLayoutTest, AFullRecipeMatchesItsTreeDump) {
  Detail& detail = open(fullRecipe());
  EXPECT_EQ(detail.nibName(), Detail::kTabletNibName);
  ASSERT_TRUE(spinUntil([&] { return screentest::detailPicturesShown(detail); }));
  EXPECT_EQ(kit::simulate::compareWithFile(detail.view().dumpTree(), expectedPath("tablet/expected/detail_tablet.txt")),
            "");
  (void)kit::Screen::snapshot(outputPath("detail-tablet.png"));
  // Pictures are fitted to the frames they are shown in.
  EXPECT_EQ(kit::imageSize(detail.cookbookImageView()->image()), (kit::Size{420, 316}));
  EXPECT_EQ(kit::imageSize(screentest::stepViewsOf(detail)[0]->imageView().image()), (kit::Size{120, 120}));
}

// Steps are 160 high until their text outgrows the picture; the rule under each but the last sits
// at its bottom, also for a text between the picture's height and 160.
TEST_F(CookbookDetailTabletLayoutTest, StepsAre160HighOrTheirTextPlus40) {
  setNetwork("none");  // placeholders only: nothing to wait for
  const std::string between = textTallerThan(CookbookDetailStepView::kTabletImageSide);
  const std::string tall = textTallerThan(170);
  ASSERT_LT(textHeightBesidePicture(between), 160);
  CookItem item;
  item.cbId = "tablet-steps";
  item.stepList = {{"1", "切块。", "http://127.0.0.1:1/a.png"},
                   {"2", between, "http://127.0.0.1:1/b.png"},
                   {"3", tall, "http://127.0.0.1:1/c.png"},
                   {"4", "装盘。", ""}};
  Detail& detail = open(item);
  const double width = detail.scrollView().frame().width();
  const double grownBetween = textHeightBesidePicture(between) + 40, grownTall = textHeightBesidePicture(tall) + 40;
  const double expected[] = {160, grownBetween, grownTall, 160};
  ASSERT_EQ(screentest::stepViewsOf(detail).size(), 4u);
  double y = detail.stepHeader()->frame().maxY();
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CookbookDetailStepView& step = *screentest::stepViewsOf(detail)[i];
    EXPECT_EQ(step.frame(), (kit::Rect{1, y, width, expected[i]}));
    const kit::View* rule = ruleOf(step);
    if (i == 3) {
      EXPECT_EQ(rule, nullptr);
    } else {
      ASSERT_NE(rule, nullptr);
      EXPECT_EQ(rule->frame().y(), expected[i] - 1);
    }
    y += expected[i];
  }
  // Beside a picture the text is 380 wide, alone 525; the picture follows the text.
  EXPECT_EQ(screentest::stepViewsOf(detail)[0]->detailLabel().frame().width(), 380);
  EXPECT_EQ(screentest::stepViewsOf(detail)[0]->imageView().frame(), (kit::Rect{463, 20, 120, 120}));
  EXPECT_EQ(screentest::stepViewsOf(detail)[3]->detailLabel().frame().width(), 525);
  EXPECT_TRUE(screentest::stepViewsOf(detail)[3]->imageView().isHidden());
  EXPECT_EQ(kit::imageName(screentest::stepViewsOf(detail)[0]->imageView().image()), "step_small.png");
  EXPECT_EQ(detail.queuedDownloads(), 0u);
  // The content ends 70 below the last step (no tips).
  EXPECT_EQ(detail.scrollView().contentSize().height, y + 70);
}

TEST_F(CookbookDetailTabletLayoutTest, BriefTimeAndEffectsTipsAndAShortRecipesContentHeight) {
  setNetwork("none");
  CookItem item;
  item.cbId = "tablet-sections";
  item.cbBrief = "慢火炖出的一锅清甜。";
  item.makeTime = "20分钟";
  item.effectList = {"开胃", "健脾"};
  item.tipsList = {"先腌十分钟"};
  Detail& detail = open(item);
  const kit::ScrollView& scroll = detail.scrollView();
  const double width = scroll.frame().width();

  kit::Label* brief = findLabel(detail.view(), item.cbBrief);
  ASSERT_NE(brief, nullptr);
  const double briefHeight = Detail::getSizeOfText(item.cbBrief, kit::Font::system(16), width - 50, 0).height + 40;
  EXPECT_EQ(brief->frame(), (kit::Rect{20, 0, width - 50, briefHeight}));
  EXPECT_EQ(brief->numberOfLines(), 0);

  // One row under the brief: time from x 50, effects from the middle + 30.
  kit::Label* time = findLabel(detail.view(), "爱心时间: 20分钟");
  kit::Label* effects = findLabel(detail.view(), "爱情功效: 开胃、健脾");
  ASSERT_NE(time, nullptr);
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(time->superview(), effects->superview());
  EXPECT_EQ(time->superview()->frame(), (kit::Rect{0, briefHeight, width, 38}));
  EXPECT_EQ(time->frame().x(), 50);
  EXPECT_EQ(effects->frame().x(), width / 2 + 30);
  EXPECT_EQ(time->font().size, 16);

  ASSERT_NE(detail.tipsLabel(), nullptr);
  const kit::Rect tips = detail.tipsLabel()->frame();
  EXPECT_EQ(tips.x(), 25);
  EXPECT_EQ(tips.width(), width - 50);
  EXPECT_EQ(tips.y(), briefHeight + 38 + 40 /* ingredients */ + 40 /* steps */ + 40 /* tips */ + 20);
  // Short content still scrolls a point; the scroll view shows what lies left of it (its rule).
  EXPECT_EQ(scroll.contentSize().height, scroll.frame().height() + 1);
  EXPECT_FALSE(scroll.clipsToBounds());
}

TEST_F(CookbookDetailTabletLayoutTest, TheDockShowsTheTabletPicturesBeforeAndAfterATap) {
  setNetwork("none");
  CookItem item;
  item.cbId = "tablet-dock";
  item.cbName = "清单菜";
  Detail& detail = open(item);
  EXPECT_EQ(kit::imageName(detail.favoriteButton().imageForState(kit::ControlState::Normal)), "favorite_ipad.png");
  EXPECT_EQ(kit::imageName(detail.addButton().imageForState(kit::ControlState::Normal)), "add_to_list_ipad.png");
  // Idle, their labels read on the dock's dark ground as drawn (at least 4.5 : 1).
  kit::simulate::layoutAll();
  const kit::Image shot = window().renderImage();
  const kit::View* idle[] = {&detail.favoriteButton(), &detail.alarmButton(), &detail.addButton(),
                             screentest::shareButtonOf(detail)};
  for (const kit::View* button : idle) {
    ASSERT_NE(button, nullptr);
    const kit::Rect frame = button->convertRectTo(button->bounds(), nullptr);
    const kit::Rect label{frame.x(), frame.y() + frame.height() * 0.6, frame.width(), frame.height() * 0.4};
    EXPECT_GE(testsupport::contrastWithin(shot, shot.width() / window().bounds().width(), label), 4.5)
        << "button at y " << frame.y();
  }
  ASSERT_TRUE(kit::simulate::tap(detail.favoriteButton()));
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_EQ(kit::imageName(detail.favoriteButton().imageForState(kit::ControlState::Normal)), "favorite_done_ipad.png");
  EXPECT_EQ(kit::imageName(detail.addButton().imageForState(kit::ControlState::Normal)), "add_to_list_done_ipad.png");
  // A second screen of the same recipe starts from the stores.
  Detail& again = open(item);
  EXPECT_EQ(kit::imageName(again.favoriteButton().imageForState(kit::ControlState::Normal)), "favorite_done_ipad.png");
  EXPECT_EQ(kit::imageName(again.addButton().imageForState(kit::ControlState::Normal)), "add_to_list_done_ipad.png");
}

// The favourite button's notice is the tablet's size: 176 points square in the middle of the screen.
TEST_F(CookbookDetailTabletLayoutTest, TheFavouriteNoticeIsTheTabletsSize) {
  Detail& detail = open(fullRecipe());
  auto* favourite = detail.dock().viewWithTag(Detail::kFavoriteTag);
  ASSERT_NE(favourite, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*favourite));
  auto* notice = uitest::findView<kit::ImageView>(
      kit::ui::overlayWindow(), [](kit::ImageView& v) { return kit::imageName(v.image()) == "collect_tips.png"; });
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->frame().size, (kit::Size{176, 176}));
  EXPECT_NEAR(notice->frame().midX(), 512, 1);
}

}  // namespace
}  // namespace tablettest

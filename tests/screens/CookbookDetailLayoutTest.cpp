// The detail screen's layout rules on records made for the purpose, and the picture fitting that the
// detail screen and the step viewer share.

#include <gtest/gtest.h>

#include "DetailFixture.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "model/ImageUtil.h"
#include "support/Spin.h"

namespace screentest {
namespace {

using uitest::findLabel;

using Detail = CookbookDetailViewController;

class CookbookDetailLayoutTest : public DetailTest {};

CookItem edgeRecipe() {
  CookItem item;
  item.cbId = "edge1";
  item.cbName = "边角菜";
  item.preparesList = {"盐:适量", "糖:1勺", "醋:2勺"};  // odd: the last row's right half stays empty
  item.effectList = {"开胃", "健脾", "开胃"};           // the last effect also occurs earlier
  item.tipsList = {"先腌十分钟", "火要小\n"};
  item.makeTime = "20分钟";
  item.stepList = {{"1", "切好。", ""}};  // a short step without picture
  return item;
}

TEST_F(CookbookDetailLayoutTest, EdgeCasesOfTheSections) {
  Detail& detail = openDetail(edgeRecipe());
  EXPECT_EQ(detail.cookbookImageView(), nullptr);  // no middle picture: no picture view, nothing queued
  EXPECT_EQ(detail.queuedDownloads(), 0u);
  EXPECT_NE(findLabel(detail.view(), "爱心时间: 20分钟"), nullptr);
  EXPECT_NE(findLabel(detail.view(), "爱情功效: 开胃健脾、开胃"), nullptr);

  ASSERT_EQ(detail.prepareArray().size(), 2u);
  EXPECT_EQ(detail.prepareArray()[0]->key2().text(), "糖：1勺");
  EXPECT_EQ(detail.prepareArray()[1]->key1().text(), "醋：2勺");
  EXPECT_EQ(detail.prepareArray()[1]->key2().text(), "");

  ASSERT_EQ(stepViewsOf(detail).size(), 1u);
  EXPECT_EQ(stepViewsOf(detail)[0]->frame().height(), 95);
  ASSERT_NE(detail.tipsLabel(), nullptr);
  EXPECT_EQ(detail.tipsLabel()->sourceText(), "先腌十分钟 \n\n火要小\n \n");
  // The content ends 20 below the tips (which start 10 below their header), plus the dock's height.
  EXPECT_EQ(detail.scrollView().contentSize().height, detail.tipsLabel()->frame().maxY() + 10 + Detail::kDockHeight);
}

TEST_F(CookbookDetailLayoutTest, ARecipeWithoutStepsStillShowsTheStepHeader) {
  CookItem item = edgeRecipe();
  item.stepList.clear();
  Detail& detail = openDetail(item);
  ASSERT_NE(detail.stepHeader(), nullptr);
  EXPECT_EQ(detail.stepHeader()->titleLabel().text(), "步骤(0)");
}

// Effects longer than a line are all shown: the row takes the screen's width and grows to hold
// every line, and the sections below start under it.
TEST_F(CookbookDetailLayoutTest, ALongEffectLineIsShownWholeAndPushesTheRestDown) {
  CookItem item = edgeRecipe();
  item.effectList = {"滋补养生", "补气养血", "健脾开胃", "润肺止咳", "美容养颜", "清热解毒", "安神助眠"};
  Detail& detail = openDetail(item);
  const std::string text = "爱情功效: 滋补养生、补气养血、健脾开胃、润肺止咳、美容养颜、清热解毒、安神助眠";
  kit::Label* effects = findLabel(detail.view(), text);
  ASSERT_NE(effects, nullptr);
  const kit::Font font = effects->font();
  const kit::Size whole = kit::measureText(text, font, {effects->frame().width(), 0}, kit::LineBreakMode::WordWrap);
  EXPECT_GT(whole.height, font.lineHeight()) << "the sample must need more than one line";
  EXPECT_GE(effects->frame().width(), 280);
  EXPECT_GE(effects->frame().height(), whole.height);
  EXPECT_EQ(effects->numberOfLines(), 0);
  EXPECT_LE(effects->frame().maxY(), effects->superview()->frame().height()) << "inside its row";
  kit::Label* time = findLabel(detail.view(), "爱心时间: 20分钟");
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->superview()->frame().height(), 38) << "a one-line row keeps its height";
  EXPECT_EQ(effects->superview()->frame().y(), time->superview()->frame().maxY());
  ASSERT_FALSE(detail.prepareArray().empty());
  EXPECT_GE(detail.prepareArray()[0]->convertPointTo({0, 0}, &detail.scrollView()).y,
            effects->superview()->frame().maxY());
}

// A long brief opens and closes on a tap; everything below it moves with it.
TEST_F(CookbookDetailLayoutTest, TheBriefOpensAndMovesTheSectionsBelow) {
  CookItem item = edgeRecipe();
  item.cbBrief = std::string(40, 'x') + "这是一段很长的介绍，" + std::string(200, 'y');
  Detail& detail = openDetail(item);
  ASSERT_NE(detail.briefView(), nullptr);
  ASSERT_TRUE(detail.briefView()->isFoldable());
  const double stepsY = detail.stepHeader()->frame().y();
  const double contentHeight = detail.scrollView().contentSize().height;
  ASSERT_TRUE(kit::simulate::tap(*detail.briefView()));
  EXPECT_TRUE(detail.toggles());
  const double grown = detail.stepHeader()->frame().y() - stepsY;
  EXPECT_GT(grown, 0);
  EXPECT_EQ(detail.scrollView().contentSize().height, contentHeight + grown);
  ASSERT_TRUE(kit::simulate::tap(*detail.briefView()));
  EXPECT_EQ(detail.stepHeader()->frame().y(), stepsY);
}

// The crop keeps the target's aspect, centred; the crop is then scaled to the target, or to twice it
// on a double-density phone, where a crop up to 2.2 times the target's width is kept as it is.
TEST(CookbookDetailFittingTest, CropRectanglesAndFittedSizes) {
  struct Case {
    int w, h;
    kit::Size target;
    kit::Rect crop;
    int fittedW, fittedH;      // single density
    int fittedW2x, fittedH2x;  // double density
  };
  const Case cases[] = {
      {300, 300, {75, 75}, {0, 0, 300, 300}, 75, 75, 150, 150},
      {400, 200, {75, 75}, {100, 0, 200, 200}, 75, 75, 150, 150},
      {200, 400, {75, 75}, {0, 100, 200, 200}, 75, 75, 150, 150},
      {160, 160, {75, 75}, {0, 0, 160, 160}, 75, 75, 160, 160},
      {640, 480, {320, 225}, {0, 15, 640, 450}, 320, 225, 640, 450},
      // Taller than 1024: the whole picture at the target height.
      {100, 2000, {75, 75}, {0, 950, 100, 100}, 3, 75, 7, 150},
  };
  const kit::Size mode = kit::Screen::pixelSize();
  const bool doubleDensity = mode.width == 640;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const kit::Image picture = ImageUtil::fillSize(kit::Image(), c.w, c.h);
    EXPECT_EQ(Detail::calculateNewSizeFitTo(picture, c.target), c.crop);
    const kit::Image fitted = Detail::fitImageToSize(picture, c.target);
    EXPECT_EQ(fitted.width(), doubleDensity ? c.fittedW2x : c.fittedW);
    EXPECT_EQ(fitted.height(), doubleDensity ? c.fittedH2x : c.fittedH);
  }
  EXPECT_TRUE(Detail::fitImageToSize(kit::Image(), {75, 75}).isNull());
  EXPECT_EQ(Detail::calculateNewSizeFitTo(kit::Image(), {75, 75}), kit::Rect());
}

}  // namespace
}  // namespace screentest

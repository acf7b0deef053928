// The list widgets and the small widgets: layout rules, taps, the load-more row's two states, the
// folding brief, vertical alignment, records carried by buttons and sheets, rotation by the top screen.

#include <gtest/gtest.h>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "model/CookItem.h"
#include "support/Spin.h"
#include "ui/BriefView.h"
#include "ui/ExActionSheet.h"
#include "ui/ExButton.h"
#include "ui/ImageTextGrid.h"
#include "ui/MoreTableCell.h"
#include "ui/MyIndicator.h"
#include "ui/MyNavigationController.h"
#include "ui/VerticallyAlignedLabel.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

// Puts list and small widgets into a test window, forces layout, and compares frames, texts and
// animation states with values worked out from the same fonts and sizes. Taps and queued sheet
// answers then check what reaches the delegates, which are small local types that share the
// fixture's guard_. Layout results are read only after layoutAll has run, while frames set at
// construction are read directly. The sheet's answer is waited for rather than read at once.
class WidgetsTest : public uitest::UiTest {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 protected:
  // Several tests switch to a tablet through the shared application, so the default options are
  // restored for the next one.
  void TearDown() override {
    kit::Application::shared()->setOptions({});
    uitest::UiTest::TearDown();
  }
  // Returns the pointer it was given, so a widget can be created and put in the window in one
  // expression.
  template <class T>
  std::shared_ptr<T> shown(std::shared_ptr<T> view) {
    window().addSubview(view);
    return view;
  }
  kit::LifeGuard guard_;
};

// Keeps the index of each tapped grid in order. The guard is held by reference, so it must outlive
// this object.
struct GridTaps : ImageTextGridDelegate {
  explicit GridTaps(const kit::LifeGuard& guard) : guard_(guard) {}
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  void imageTextGridClicked(ImageTextGrid& grid) override { indexes.push_back(grid.index()); }
  std::vector<int> indexes;
  const kit::LifeGuard& guard_;
};

// Leaves imageTextGridClicked alone, which shows that a delegate need not implement it and that a
// tap is then harmless.
struct SilentGridDelegate : ImageTextGridDelegate {
  explicit SilentGridDelegate(const kit::LifeGuard& guard) : guard_(guard) {}
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  const kit::LifeGuard& guard_;
};

TEST_F(WidgetsTest, GridLaysOutItsPartsAndTellsItsDelegateOfTaps) {
  auto grid = shown(std::make_shared<ImageTextGrid>(kit::Rect{10, 80, 150, 150}));
  EXPECT_EQ(grid->imageView().frame(), (kit::Rect{0, 0, 150, 150}));
  // The strip is 39 points high at the bottom: 150 - 39 = 111. The label sits 10 points in from
  // both sides, leaving 130.
  EXPECT_EQ(grid->labelBg().frame(), (kit::Rect{0, 111, 150, 39}));
  EXPECT_EQ(grid->label().frame(), (kit::Rect{10, 115, 130, 30}));
  EXPECT_EQ(grid->label().font(), kit::Font::boldSystem(14));
  // Centred in the area above the strip: (150 - 30) / 2 = 60 across and (111 - 30) / 2 = 40.5
  // down.
  EXPECT_EQ(grid->activityView().frame(), (kit::Rect{60, 40.5, 30, 30}));
  EXPECT_TRUE(grid->activityView().isAnimating());
  EXPECT_EQ(grid->chefIcon(), nullptr);

  grid->setIndex(5);
  ASSERT_TRUE(kit::simulate::tap(*grid));  // no delegate: nothing happens
  SilentGridDelegate silent(guard_);
  grid->setDelegate(&silent);
  ASSERT_TRUE(kit::simulate::tap(*grid));
  GridTaps taps(guard_);
  grid->setDelegate(&taps);
  ASSERT_TRUE(kit::simulate::tap(*grid));
  // Three taps were made, but only the last had a delegate that records them.
  EXPECT_EQ(taps.indexes, (std::vector<int>{5}));

  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  // A new grid is made because the title font is checked for one built while the tablet is set.
  EXPECT_EQ(ImageTextGrid(kit::Rect{0, 0, 150, 150}).label().font(), kit::Font::boldSystem(16));
}

// The badge follows the title's text, or the label's end less its own width when the text is wider.
TEST_F(WidgetsTest, GridBadgeFollowsTheTitle) {
  // The first title fits the 130-point label; the second is wider and takes the other branch
  // below.
  for (const std::string title : {"鱼香肉丝", "一道名字特别特别长以至于放不下的家常菜"}) {
    SCOPED_TRACE(title);
    auto grid = shown(std::make_shared<ImageTextGrid>(kit::Rect{0, 0, 150, 150}));
    grid->label().setText(title);
    auto badge = std::make_shared<kit::ImageView>(kit::imageNamed("currentPageDot.png"));
    grid->setChefIcon(badge);
    // The badge is placed during layout, so this must come after both the text and the icon are
    // set.
    kit::simulate::layoutAll();
    const double textWidth = kit::measureText(title, grid->label().font()).width;
    // A text wider than 130 gives 130 - 18 = 112, so the badge starts at 10 + 112 + 12 = 134. A
    // narrower one starts it at 22 plus the text width.
    const double end = textWidth > 130 ? 130 - 18 : textWidth;
    EXPECT_EQ(badge->frame(), (kit::Rect{10 + end + 12, 120, 18, 18}));
    grid->removeFromSuperview();
  }
}

TEST_F(WidgetsTest, LoadMoreRowShowsLoadingThenMore) {
  auto cell = shown(std::make_shared<MoreTableCell>(kit::TableViewCellStyle::Default, "more"));
  cell->setFrame({0, 0, 320, 80});
  cell->setLoadingMore(true);
  kit::simulate::layoutAll();
  EXPECT_EQ(cell->title().text(), "正在载入");
  EXPECT_TRUE(cell->spinner().isAnimating());
  // Spinner, 10 points, and a 100-point text: the pair centred in the row.
  const kit::Rect spinner = cell->spinner().frame();
  // The pair is 30 + 10 + 100 = 140 points wide, so it starts 70 left of the row's centre at 160.
  EXPECT_EQ(spinner, (kit::Rect{160 - 70, 25, 30, 30}));
  // The title moves right by half the spinner and gap, (30 + 10) / 2 = 20. Its centre becomes 180,
  // so a 100-point text runs from 130, 10 points after the spinner's end at 120.
  EXPECT_EQ(cell->title().frame(), (kit::Rect{5 + 20, 0, 310, 80}));

  cell->setLoadingMore(false);
  kit::simulate::layoutAll();
  EXPECT_EQ(cell->title().text(), "加载更多菜谱");
  EXPECT_FALSE(cell->spinner().isAnimating());
  // With no spinner to make room for, the title goes back to its 5-point margin.
  EXPECT_EQ(cell->title().frame(), (kit::Rect{5, 0, 310, 80}));
  EXPECT_EQ(cell->title().textColor(), kit::Color::rgb(154, 152, 155));

  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  MoreTableCell tabletCell;
  // Read without a layout pass: the larger tablet spinner is set when the cell is constructed.
  EXPECT_EQ(tabletCell.spinner().frame(), (kit::Rect{25, 25, 42, 42}));
}

TEST_F(WidgetsTest, IndicatorRunsFromCreation) {
  auto indicator = shown(std::make_shared<MyIndicator>(kit::Rect{0, 0, 100, 80}));
  EXPECT_TRUE(indicator->loadingImageView().isAnimating());
  EXPECT_EQ(indicator->loadingImageView().animationDuration(), 2.8);
  // Centred in the 100 x 80 frame: (100 - 30) / 2 = 35 and (80 - 30) / 2 = 25.
  EXPECT_EQ(indicator->loadingImageView().frame(), (kit::Rect{35, 25, 30, 30}));
  indicator->stopAnimating();
  // Stopping the indicator does not stop the picture's own animation.
  EXPECT_TRUE(indicator->loadingImageView().isAnimating());
}

// A brief longer than three lines folds to two; the owner opens and closes it.
TEST_F(WidgetsTest, BriefFoldsWhenLongerThanThreeLines) {
  const kit::Font font = kit::Font::system(14);
  const double line = font.lineHeight();
  auto brief = shown(std::make_shared<BriefView>(kit::Rect{0, 0, 320, 100}));

  brief->briefLabel().setText("一句话的简介。");
  kit::simulate::layoutAll();
  EXPECT_FALSE(brief->isFoldable());
  EXPECT_TRUE(brief->togglesFlag().isHidden());
  EXPECT_EQ(brief->briefLabel().frame().height(), line);
  // The brief resizes itself to its text plus 40 points, whatever height it was created with.
  EXPECT_EQ(brief->frame().height(), line + 20 + 20);

  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "这道菜做法简单，味道鲜美，适合全家一起享用。";
  brief->briefLabel().setText(longText);
  // The text was changed on the inner label after a layout had run, so the brief is told to lay
  // out again.
  brief->setNeedsLayout();
  kit::simulate::layoutAll();
  EXPECT_TRUE(brief->isFoldable());
  EXPECT_FALSE(brief->togglesFlag().isHidden());
  EXPECT_EQ(kit::imageName(brief->togglesFlag().image()), "cpdes_open.png");
  EXPECT_EQ(brief->briefLabel().numberOfLines(), 2);
  // Folded height counts the two visible lines, not the whole text.
  EXPECT_EQ(brief->briefLabel().frame().height(), 2 * line);
  EXPECT_EQ(brief->frame().height(), 2 * line + 40);

  brief->setToggles(true);
  brief->setNeedsLayout();
  kit::simulate::layoutAll();
  // Measured at the label's width, 320 less 10 on each side. The height of 0 sets no limit.
  const double full = kit::measureText(longText, font, {300, 0}).height;
  // Confirms that the sample text really is past the three-line threshold; otherwise the folding
  // checks would prove nothing.
  EXPECT_GT(full, 3 * line);
  EXPECT_EQ(kit::imageName(brief->togglesFlag().image()), "cpdes_close.png");
  EXPECT_EQ(brief->briefLabel().frame().height(), full);
  EXPECT_EQ(brief->frame().height(), full + 40);
}

TEST_F(WidgetsTest, VerticallyAlignedLabelMovesOnlyTheTextsTop) {
  VerticallyAlignedLabel label(kit::Rect{0, 0, 200, 100});
  label.setText("居中");
  EXPECT_EQ(label.verticalAlignment(), VerticallyAlignedLabel::kMiddle);
  const kit::Rect bounds{0, 10, 200, 100};
  const double h = kit::measureText("居中", label.font(), {200, 0}, label.lineBreakMode(), 1).height;
  // With h = 20, top gives 10, middle 10 + 80 / 2 = 50 and bottom 110 - 20 = 90. The unknown value
  // 5 is treated as middle.
  const std::vector<std::pair<int, double>> cases = {
      {0, 10}, {1, 10 + (100 - h) / 2}, {2, 110 - h}, {5, 10 + (100 - h) / 2}};
  for (const auto& [alignment, y] : cases) {
    SCOPED_TRACE(alignment);
    label.setVerticalAlignment(alignment);
    const kit::Rect text = label.textRectForBounds(bounds, 1);
    EXPECT_EQ(text.y(), y);
    EXPECT_EQ(text.height(), h);
    EXPECT_EQ(text.x(), 0);
  }

  // Three lines in a ten-point box overflow upward in the middle and bottom alignments.
  label.setText("第一行的文字比较长第二行的文字也比较长第三行的文字还是比较长");
  label.setVerticalAlignment(VerticallyAlignedLabel::kBottom);
  // The bottom alignment gives 10 - h, which is negative as soon as the text is taller than the
  // box. Only the top alignment keeps the start at 0.
  EXPECT_LT(label.textRectForBounds({0, 0, 100, 10}, 3).y(), 0);
  label.setVerticalAlignment(VerticallyAlignedLabel::kMiddle);
  EXPECT_LT(label.textRectForBounds({0, 0, 100, 10}, 3).y(), 0);
  label.setVerticalAlignment(VerticallyAlignedLabel::kTop);
  EXPECT_EQ(label.textRectForBounds({0, 0, 100, 10}, 3).y(), 0);
}

// A delete confirmation carries its row to the handler.
TEST_F(WidgetsTest, ButtonsAndSheetsCarryTheirRecord) {
  CookItem item;
  item.cbId = "cb10003";
  ExButton button(kit::Rect{0, 0, 40, 40});
  button.setInfo({{"item", item}});
  ASSERT_NE(exInfoValue<CookItem>(button.info(), "item"), nullptr);
  EXPECT_EQ(exInfoValue<CookItem>(button.info(), "item")->cbId, "cb10003");
  // The key exists but holds a CookItem, so asking for another type yields null instead of a
  // misread value.
  EXPECT_EQ(exInfoValue<int>(button.info(), "item"), nullptr);

  // Reads the row back from the sheet itself, so the handler needs no state of its own about what
  // was asked. The lookup is dereferenced unchecked, so the sheet must carry an int under "index".
  // A value of -1 means nothing was confirmed.
  struct Confirm : kit::ActionSheetDelegate {
    explicit Confirm(const kit::LifeGuard& g) : guard(g) {}
    const kit::LifeGuard& lifeGuard() const { return guard; }
    void actionSheetClickedButton(kit::ActionSheet& sheet, int index) override {
      auto* ex = dynamic_cast<ExActionSheet*>(&sheet);
      if (ex && index == sheet.firstOtherButtonIndex()) deleted = *exInfoValue<int>(ex->info(), "index");
    }
    const kit::LifeGuard& guard;
    int deleted = -1;
  } confirm(guard_);
  auto sheet = ExActionSheet::make("确定删除?", &confirm, "取消", "", {"确定"});
  sheet->setInfo({{"index", 3}});
  // Queued before the sheet is shown. Answer 0 has to match firstOtherButtonIndex, or deleted
  // would stay at -1 and the wait below would fail.
  kit::ActionSheet::queueAnswer(0);
  sheet->showInView(&window());
  ASSERT_TRUE(spinUntil([&] { return seen(confirm.deleted) != -1; }));
  EXPECT_EQ(confirm.deleted, 3);
}

// With only the root on the stack, the navigation controller repeats the root's answers; after a
// push it repeats those of the new top screen.
TEST_F(WidgetsTest, NavigationStackLetsItsTopScreenDecideRotation) {
  struct Landscape : kit::ViewController {
    bool shouldAutorotate() override { return false; }
    unsigned supportedInterfaceOrientations() override { return kit::OrientationMask::Landscape; }
  };
  auto root = std::make_shared<kit::ViewController>();
  auto nav = std::make_shared<MyNavigationController>(root);
  EXPECT_EQ(nav->shouldAutorotate(), root->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), root->supportedInterfaceOrientations());
  nav->pushViewController(std::make_shared<Landscape>(), false);
  EXPECT_FALSE(nav->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), kit::OrientationMask::Landscape);
}

}  // namespace

// The tablet step list: row heights with and without pictures, numbers in table order, pictures
// from the cache, the placeholder, and the detail screen's "StepImageDownloaded".

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/Spin.h"
#include "tablet/screens/StepShowViewController_iPad.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;

// Far taller than 300 points at 520 wide.
const std::string kLongText = [] {
  std::string text;
  // One sentence of 17 characters thirty times over, 510 in all; the scrolling tests use it too,
  // to give the table something to scroll.
  for (int i = 0; i < 30; ++i) text += "红烧肉切成小块，冷水下锅焯去血沫。";
  return text;
}();

// The list and its navigation controller are members, so cell() and TearDown() reach them whether
// show() or the test itself made them.
class StepShowViewController_iPadTest : public TabletTest {
 protected:
  // The steps go in before the view is asked for here, and the layout at the end gives the rows
  // the cells that cell() looks up.
  StepShowViewController_iPad& show(std::vector<CookItemStep> steps) {
    list_ = std::make_shared<StepShowViewController_iPad>();
    list_->setStepListData(steps);
    nav_ = std::make_shared<kit::NavigationController>(list_);
    window().setRootViewController(nav_);
    list_->view().layoutIfNeeded();
    return *list_;
  }
  // Call this once the table is laid out, for a row in view, and ask again after a reload instead
  // of keeping the reference.
  StepTableViewCell_iPad& cell(int row) {
    auto* c = dynamic_cast<StepTableViewCell_iPad*>(list_->tableView().cellForRow({0, row}));
    EXPECT_NE(c, nullptr);
    return *c;
  }
  static std::string pngBytes() {
    std::vector<std::uint32_t> pixels(64, 0xff3b8fd9);
    return *kit::Image::fromPremultipliedPixels(8, 8, pixels).encodePng();
  }
  // The window must drop the screen here, before the base TearDown() destroys the window.
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    list_.reset();
    TabletTest::TearDown();
  }
  std::shared_ptr<StepShowViewController_iPad> list_;
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(StepShowViewController_iPadTest, RowsAreAsTallAsTheirTextOrTheirPicture) {
  const double shortText = StepShowViewController_iPad::textHeight("切块", 924);
  const double longBeside = StepShowViewController_iPad::textHeight(kLongText, 520);
  // Makes sure the long text, not the picture, decides the fourth height: with its 28 it must pass
  // the 300 points a picture takes.
  ASSERT_GT(longBeside + 28, 300);
  // Without a picture a row is its text plus 28, so empty text leaves 28. With one it is the
  // larger of 300 and text plus 28, and 28 more: the short text gives 300 + 28 = 328, the long one
  // its height at 520 wide + 28 + 28.
  struct Case {
    CookItemStep step;
    double height;
  } cases[] = {
      {{"1", "切块", ""}, shortText + 28},
      {{"2", "", ""}, 28},
      {{"3", "切块", "http://127.0.0.1:1/p.png"}, 328},
      // Beside a picture the text is measured at the width it is shown at.
      {{"4", kLongText, "http://127.0.0.1:1/q.png"}, longBeside + 28 + 28},
  };
  std::vector<CookItemStep> steps;
  for (const Case& c : cases) steps.push_back(c.step);
  StepShowViewController_iPad& list = show(steps);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_DOUBLE_EQ(list.heightForRow(list.tableView(), {0, row}), cases[row].height);
  }
}

// Left by the bar's back button or the back key (Escape on the desktop); the wheel scrolls the steps.
TEST_F(StepShowViewController_iPadTest, TheBackButtonAndTheBackKeyLeaveItAndTheWheelScrollsIt) {
  std::vector<CookItemStep> steps;
  for (int i = 1; i <= 12; ++i) steps.push_back({std::to_string(i), kLongText, ""});
  auto root = std::make_shared<kit::ViewController>();
  // A plain root below the list gives it a screen to go back to.
  nav_ = std::make_shared<kit::NavigationController>(root);
  window().setRootViewController(nav_);
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "key" : "button");
    // The pass before popped its list, so each pass pushes a new one that starts at the top.
    list_ = std::make_shared<StepShowViewController_iPad>();
    list_->setStepListData(steps);
    nav_->pushViewController(list_, false);
    ASSERT_TRUE(kit::simulate::wheel(list_->tableView(), 3));
    // Three notches of the wheel at 40 points each.
    EXPECT_EQ(list_->tableView().contentOffset().y, 120);
    if (byKey)
      kit::simulate::pressEscape();
    else
      ASSERT_TRUE(kit::simulate::tap(*uitest::findView<kit::Button>(nav_->navigationBar())));
    // The pop may need some turns of the event loop, and the next pass pushes onto the root, so
    // wait until the root is on top.
    ASSERT_TRUE(spinUntil([&] { return seen(nav_->topViewController()) == root.get(); }));
  }
}

// Left and Right go from step to step: the one after or before the step at the top comes to the top.
TEST_F(StepShowViewController_iPadTest, LeftAndRightGoFromStepToStep) {
  std::vector<CookItemStep> steps;
  for (int i = 1; i <= 12; ++i) steps.push_back({std::to_string(i), kLongText, ""});
  nav_ = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
  window().setRootViewController(nav_);
  list_ = std::make_shared<StepShowViewController_iPad>();
  list_->setStepListData(steps);
  nav_->pushViewController(list_, false);
  kit::simulate::layoutAll();
  kit::TableView& table = list_->tableView();
  // From row 0 two presses reach row 2, and one back reaches row 1; comparing with the row's own
  // top edge keeps the test free of fixed heights.
  kit::simulate::pressRight();
  kit::simulate::pressRight();
  EXPECT_EQ(table.contentOffset().y, table.rectForRow({0, 2}).y());
  kit::simulate::pressLeft();
  EXPECT_EQ(table.contentOffset().y, table.rectForRow({0, 1}).y());
}

TEST_F(StepShowViewController_iPadTest, PicturesComeFromTheCacheOrWaitBehindThePlaceholder) {
  const std::string cached = "http://127.0.0.1:1/cached.png";
  const std::string missing = "http://127.0.0.1:1/missing.png";
  // The cache key is the md5 of the URL. The picture has to be stored before show(), whose layout
  // fills the cells.
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(cached), pngBytes()));
  show({{"7", "先腌", cached}, {"3", "再炒", missing}, {"9", kLongText, ""}});
  // The steps carry the numbers 7, 3 and 9; the labels count the rows instead.
  EXPECT_EQ(cell(0).orderLabel().text(), "1");
  EXPECT_EQ(cell(1).orderLabel().text(), "2");
  EXPECT_EQ(cell(2).orderLabel().text(), "3");
  // The stored picture is 8 wide, so 400 shows that it was scaled.
  EXPECT_EQ(cell(0).makeImageView().image().width(), 400);
  EXPECT_EQ(kit::imageName(cell(1).makeImageView().image()), "detail_big.png");
  EXPECT_TRUE(cell(2).makeImageView().image().isNull());
  cell(0).layoutIfNeeded();
  EXPECT_EQ(cell(0).detailLabel().frame().x(), 475);
  // The row is 328 tall (300 + 28), so a line at 327 lies on its last point.
  EXPECT_EQ(cell(0).line().frame().y(), 327);
  cell(2).layoutIfNeeded();
  // Without a picture no room is kept for one: the text starts at 58 instead of 475.
  EXPECT_EQ(cell(2).makeImageView().frame(), kit::Rect{});
  EXPECT_EQ(cell(2).detailLabel().frame().x(), 58);
}

TEST_F(StepShowViewController_iPadTest, AnAnnouncedPictureReloadsTheTableOneWithoutUrlChangesNothing) {
  const std::string url = "http://127.0.0.1:1/late.png";
  StepShowViewController_iPad& list = show({{"1", "炖", url}});
  const kit::Image picture = *kit::Image::decode(pngBytes());
  auto& centre = kit::NotificationCenter::defaultCenter();
  // Neither post may reload: the first has a picture but no URL, the second a URL but no picture.
  centre.post("StepImageDownloaded", picture, {{"type", std::string("pic")}});
  centre.post("StepImageDownloaded", std::any(), {{"url", url}});
  // Runs what the two posts may have queued, so that a count of 0 means ignored and not merely
  // pending.
  kit::processEvents();
  EXPECT_EQ(list.pictureReloads(), 0);
  centre.post("StepImageDownloaded", picture, {{"url", url}});
  ASSERT_TRUE(spinUntil([&] { return seen(list.pictureReloads()) == 1; }));
  list.view().layoutIfNeeded();
  EXPECT_EQ(cell(0).makeImageView().image().width(), 400);
  // The placeholder has a file name and a picture decoded from bytes has none, so an empty name
  // shows that the placeholder is gone.
  EXPECT_TRUE(kit::imageName(cell(0).makeImageView().image()).empty());
}

}  // namespace
}  // namespace tablettest

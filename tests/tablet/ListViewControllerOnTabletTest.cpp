// The phone shopping list as the tablet shows it (pushed from the home's older screens): its own
// interface file, the tablet's row sizes in a 600-point column in the middle of the landscape
// screen, landscape only, and the delete question.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Simulate.h"
#include "screens/ListViewController.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "support/Spin.h"
#include "ui/ExButton.h"

namespace tablettest {
namespace {

using testsupport::spinUntil;
using ListScreen = ListViewController;

// Stores recipes through the real list database and archive, opens the phone's list screen in a
// navigation controller and reads back its rows, sizes and answers. The recipes go in before open,
// so the screen has them when it first loads. cellAt works on the screen that open made and
// scrolls when a row has no cell yet. Taps go to the buttons found by tag inside those cells, and
// their effect is checked both on the screen and in the database.
class ListViewControllerOnTabletTest : public TabletTest {
 protected:
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    TabletTest::TearDown();
  }
  static void putOnList(const std::string& id, std::vector<std::string> prepares) {
    CookItem item;
    item.cbId = id;
    item.cbName = "菜" + id;
    item.preparesList = std::move(prepares);
    // A recipe on the list is kept in two places, an entry in the list database and the whole item
    // in the archive, so both are written. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    ASSERT_TRUE(CookItemArchive::storeCookItemToListWithCookItem(item));
  }
  ListScreen& open() {
    screen_ = std::make_shared<ListScreen>();
    nav_ = std::make_shared<kit::NavigationController>(screen_);
    window().setRootViewController(nav_);
    // Layout is run at once so that the frames and cells the tests read straight after opening are
    // in place.
    kit::simulate::layoutAll();
    return *screen_;
  }
  kit::TableViewCell& cellAt(kit::IndexPath ip) {
    kit::TableView& table = screen_->tableView();
    // The table may have no cell for a row that is out of sight. The row is scrolled to the middle
    // without animation and laid out before the cell is asked for again.
    if (!table.cellForRow(ip)) table.scrollToRow(ip, kit::TableViewScrollPosition::Middle, false);
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = table.cellForRow(ip);
    EXPECT_NE(cell, nullptr) << ip.section << "/" << ip.row;
    return *cell;
  }

  std::shared_ptr<ListScreen> screen_;
  std::shared_ptr<kit::NavigationController> nav_;
};

TEST_F(ListViewControllerOnTabletTest, RowsTakeTheTabletSizes) {
  // The last line has no ":" and so no amount; it still gets a row of the same height as the
  // others.
  putOnList("1", {"番茄:2个", "鸡蛋:1个", "葱花少许"});
  ListScreen& screen = open();
  EXPECT_EQ(screen.nibName(), "ListViewController_iPad");
  kit::TableView& table = screen.tableView();
  // A 600-point column in the middle of the 1024-point screen.
  EXPECT_EQ(table.frame().x(), 212);
  EXPECT_EQ(table.frame().width(), 600);
  std::vector<double> heights;
  for (int row = 0; row < table.numberOfRows(0); ++row) heights.push_back(screen.heightForRow(table, {0, row}));
  // Three lines give five rows: the head of 50, one row of 65 for each line, and a closing row of
  // 20.
  EXPECT_EQ(heights, (std::vector<double>{50, 65, 65, 65, 20}));
  EXPECT_EQ(screen.heightForHeader(table, 0), 40);
  // The parts of each row, with the first line's dash hidden and the next one's shown.
  EXPECT_TRUE(cellAt({0, 1}).contentView().viewWithTag(ListScreen::kDashTag)->isHidden());
  // Row 0 is the head, so row 1 is the first line and row 2 the first that has a line above it to
  // be divided from.
  EXPECT_FALSE(cellAt({0, 2}).contentView().viewWithTag(ListScreen::kDashTag)->isHidden());
  // An empty result means the dumped tree matches the stored one; otherwise the text of the result
  // appears in the failure.
  EXPECT_EQ(
      kit::simulate::compareWithFile(table.dumpTree(), expectedPath("tablet/expected/shopping_list_phone_screen.txt")),
      "");
}

TEST_F(ListViewControllerOnTabletTest, TurnsOnlyToLandscape) {
  ListScreen& screen = open();
  const std::pair<kit::Orientation, bool> cases[] = {{kit::Orientation::LandscapeLeft, true},
                                                     {kit::Orientation::LandscapeRight, true},
                                                     {kit::Orientation::Portrait, false},
                                                     {kit::Orientation::PortraitUpsideDown, false}};
  for (auto [orientation, allowed] : cases)
    EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(orientation), allowed) << static_cast<int>(orientation);
}

TEST_F(ListViewControllerOnTabletTest, TheDeleteQuestionTakesTheRecipeOff) {
  // The screen puts the newest recipe first, so the one stored second is at section 0, row 0, and
  // the question below names it.
  putOnList("1", {"番茄:2个"});
  putOnList("2", {"鸡蛋:1个"});
  ListScreen& screen = open();
  // The answer has to be queued before the tap that raises the sheet. Index 0 is the choice that
  // deletes here.
  kit::ActionSheet::queueAnswer(0);
  auto& remove = dynamic_cast<ExButton&>(*cellAt({0, 0}).contentView().viewWithTag(ListScreen::kDeleteButtonTag));
  ASSERT_TRUE(kit::simulate::tap(remove));
  // The answer is handled while the run loop turns, so the outcome is checked only once no sheet
  // is left on screen.
  ASSERT_TRUE(spinUntil([] { return kit::ActionSheet::visibleSheets().empty(); }));
  ASSERT_FALSE(kit::ActionSheet::shownLog().empty());
  EXPECT_EQ(kit::ActionSheet::shownLog().back().title, "确定删除 菜2 ?");
  ASSERT_EQ(screen.items().size(), 1u);
  EXPECT_EQ(screen.items().front().cbId, "1");
  // The database is checked besides the screen's items, since a row that vanished only from the
  // screen would be back at the next load.
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace tablettest

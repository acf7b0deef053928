// The favourites screen in its tab, through the real favourites store and archives: the list newest
// first, opening a recipe, the empty state, management mode's deletions and clear-all, a store that
// fails under the screen, and favourites kept on the detail screen appearing at once.

#include <gtest/gtest.h>

#include <filesystem>

#include <SQLiteCpp/Database.h>

#include "support/ColourContrast.h"
#include "ListsFixture.h"
#include "kit/Paths.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "support/FilePermissions.h"
#include "support/Spin.h"
#include "kit/Files.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/Favourites.h"
#include "support/Spin.h"
#include "ui/MyBarButtonItem.h"

namespace screentest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Screen = MyCollectViewController;
using Strings = std::vector<std::string>;

class MyCollectViewControllerTest : public ListsTest {
 protected:
  // Three favourites kept one after another: "c" is the newest.
  void keepThree() {
    for (const char* id : {"a", "b", "c"}) keepFavourite(dish(id, std::string("菜") + id));
  }
  std::string rightTitle() {
    auto* item = dynamic_cast<MyBarButtonItem*>(favourites().navigationItem().rightBarButtonItem());
    return item && item->lab() ? item->lab()->text() : "";
  }
  MyCollectCell& row(int r) {
    kit::simulate::layoutAll();
    auto* cell = dynamic_cast<MyCollectCell*>(favourites().tableView().cellForRow({0, r}));
    EXPECT_NE(cell, nullptr) << "row " << r;
    return *cell;
  }
  bool idle() { return kit::ActionSheet::visibleSheets().empty() && kit::AlertView::visibleAlerts().empty(); }
  // A tap on a row's delete button, answered with "确定".
  void deleteAt(int r) {
    kit::ActionSheet::queueAnswer(0);
    ASSERT_TRUE(kit::simulate::tap(*row(r).deleteIcon()));
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
  }
};

TEST_F(MyCollectViewControllerTest, ListsNewestFirstAndOpensARecipeFromItsArchive) {
  keepThree();
  keepFavourite(dish("a", "菜a"));  // kept again: it moves to the top
  openTabs(2);
  EXPECT_EQ(rowTexts(favourites().tableView()), (Strings{"菜a", "菜c", "菜b"}));
  EXPECT_EQ(rightTitle(), Screen::kManageTitle);
  EXPECT_EQ(
      kit::simulate::compareWithFile(favourites().view().dumpTree(), expectedPath("screens/expected/favourites.txt")),
      "");
  kit::Screen::snapshot(outputPath("favourites.png"));

  // A favourite whose archive is gone stays listed and, tapped, says that it is not there (not that
  // it cannot be read); the others open their detail, without the bar.
  std::filesystem::remove(kit::Paths::documents() / CookItemArchive::kFavoriteFolder / "c");
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(row(1)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kRecordMissing);
  EXPECT_EQ(stack(2).viewControllers().size(), 1u);
  favourites::openAtStartUp();  // a launch keeps its row
  EXPECT_TRUE(CookDataBase::has_collect("c"));
  ASSERT_TRUE(kit::simulate::tap(row(2)));
  ASSERT_EQ(stack(2).viewControllers().size(), 2u);
  auto* detail = dynamic_cast<CookbookDetailViewController*>(stack(2).topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->cookItem(), dish("b", "菜b"));
  EXPECT_TRUE(tabs().isOwnBarHidden());
}

// A favourite whose record cannot be read (its folder a link whose target is gone, as with a disk
// not mounted) keeps its row and, tapped, says it cannot be read; once the folder is back it opens.
TEST_F(MyCollectViewControllerTest, AFavouriteWhoseRecordCannotBeReadSaysSo) {
  keepThree();
  const auto folder = kit::Paths::documents() / CookItemArchive::kFavoriteFolder;
  const auto away = kit::Paths::documents() / "favorite-elsewhere";
  ASSERT_TRUE(kit::files::move(folder, away));
  std::filesystem::create_directory_symlink(away.filename(), folder);
  ASSERT_TRUE(kit::files::move(away, kit::Paths::tmp() / "favorite-away"));
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  openTabs(2);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  // The visit tells that the records cannot be looked in, naming their folder's link and its fix.
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  const std::string told = kit::AlertView::shownLog().back().message;
  EXPECT_TRUE(told.find(folder.string()) != std::string::npos && told.find("那里没有文件") != std::string::npos)
      << told;
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(row(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kUnreadable);
  EXPECT_EQ(stack(2).viewControllers().size(), 1u);
  EXPECT_EQ(rowTexts(favourites().tableView()), (Strings{"菜c", "菜b", "菜a"}));

  ASSERT_TRUE(kit::files::move(kit::Paths::tmp() / "favorite-away", away));
  ASSERT_TRUE(kit::simulate::tap(row(0)));
  EXPECT_EQ(stack(2).viewControllers().size(), 2u);
}

TEST_F(MyCollectViewControllerTest, WithoutFavouritesOneTallRowOffersTheCategoryScreen) {
  openTabs(2);
  Screen& screen = favourites();
  kit::TableView& table = screen.tableView();
  ASSERT_EQ(table.numberOfRows(0), 1);
  EXPECT_EQ(table.rectForRow({0, 0}).height(), table.frame().height() - 88);
  kit::simulate::layoutAll();
  kit::TableViewCell* cell = table.cellForRow({0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_NE(uitest::findView<kit::ImageView>(
                *cell, [](kit::ImageView& v) { return kit::imageName(v.image()) == "collect_none.png"; }),
            nullptr);
  kit::Button* offer = uitest::findButton(*cell, Screen::kViewChefCookbookTitle);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(screen.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_FALSE(screen.shouldHighlightRow(table, {0, 0}));

  // The button opens the category screen, where this build has one.
  ASSERT_TRUE(kit::simulate::tap(*offer));
  const bool hasCategories = kit::ScreenFactory::has("ChefCookbookViewController");
  EXPECT_EQ(stack(2).viewControllers().size(), hasCategories ? 2u : 1u);
  if (hasCategories) {
    EXPECT_EQ(stack(2).topViewController()->nibName(), "ChefCookbookViewController");
  }

  // Management asked for with nothing to manage keeps the empty state, not a blank page.
  screen.manage();
  EXPECT_FALSE(screen.isEditableMode());
  EXPECT_EQ(table.numberOfRows(0), 1);
}

// Deleting names the recipe: a delete button tapped while the rows still slide (before the reload
// gives the buttons their new rows) deletes its own recipe, and the sheet asks about it by name. A
// deleted favourite's archive file goes with it.
// "管理" and, once tapped, "确定" read on the bar button's orange picture (at least 4.5 : 1).
TEST_F(MyCollectViewControllerTest, TheBarButtonsTitleReadsOnItsPicture) {
  keepThree();
  openTabs(2);
  auto* item = dynamic_cast<MyBarButtonItem*>(favourites().navigationItem().rightBarButtonItem());
  ASSERT_TRUE(item && item->lab() && item->button());
  EXPECT_GE(testsupport::contrastRatio(item->lab()->textColor(), testsupport::meanColourOfPicture("nav_right.png")),
            4.5);
  ASSERT_TRUE(kit::simulate::tap(*item->button()));
  ASSERT_EQ(rightTitle(), Screen::kDoneTitle);
  item = dynamic_cast<MyBarButtonItem*>(favourites().navigationItem().rightBarButtonItem());
  ASSERT_TRUE(item && item->lab());
  EXPECT_GE(testsupport::contrastRatio(item->lab()->textColor(), testsupport::meanColourOfPicture("nav_right.png")),
            4.5);
}

TEST_F(MyCollectViewControllerTest, ManagementModeDeletesOneByOneThenEndsWithTheLast) {
  keepThree();  // rows: c, b, a
  openTabs(2);
  Screen& screen = favourites();
  screen.manage();
  EXPECT_EQ(rightTitle(), Screen::kDoneTitle);
  EXPECT_EQ(rowTexts(screen.tableView()), (Strings{"菜c", "菜b", "菜a", Screen::kClearAllText}));
  MyCollectCell& lastRow = row(2);
  ASSERT_EQ(lastRow.deleteIcon()->tag(), 2);

  deleteAt(0);
  EXPECT_FALSE(CookDataBase::has_collect("c"));
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromFavoriteWithCookID("c").has_value());
  EXPECT_TRUE(CookItemArchive::restoreCookItemFromFavoriteWithCookID("b").has_value());
  EXPECT_EQ(kit::ActionSheet::shownLog().back().title, "确定删除 菜c ?");
  // "菜a" now shows in row 1, its button still tagged 2 until the reload.
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(*lastRow.deleteIcon()));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_FALSE(CookDataBase::has_collect("a"));
  EXPECT_TRUE(CookDataBase::has_collect("b"));
  ASSERT_TRUE(spinUntil([&] { return row(0).deleteIcon()->tag() == 0 && screen.items().size() == 1; }));
  EXPECT_EQ(rowTexts(screen.tableView()), (Strings{"菜b", Screen::kClearAllText}));

  // "取消" keeps it; the last one ends management mode and takes the right button away.
  kit::ActionSheet::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(*row(0).deleteIcon()));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_TRUE(CookDataBase::has_collect("b"));
  deleteAt(0);
  ASSERT_TRUE(spinUntil([&] { return !screen.isEditableMode(); }));
  EXPECT_EQ(screen.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(screen.tableView().numberOfRows(0), 1);
  EXPECT_EQ(kit::ActionSheet::shownLog().back().title, "确定删除 菜b ?");
}

// Escape and the back key end management as "完成" does; then the tab's root keeps them, and the
// screen pushed from the home screen leaves by the next one.
TEST_F(MyCollectViewControllerTest, TheBackKeyEndsManagementBeforeItLeaves) {
  keepThree();
  openTabs(2);
  auto tapRight = [](Screen& screen) {
    auto* item = dynamic_cast<MyBarButtonItem*>(screen.navigationItem().rightBarButtonItem());
    return item && item->customView() && kit::simulate::tap(*item->customView());
  };
  for (auto key : {&kit::simulate::pressEscape, &kit::simulate::pressBack}) {
    Screen& screen = favourites();
    ASSERT_TRUE(tapRight(screen));
    ASSERT_TRUE(screen.isEditableMode());
    key();
    EXPECT_FALSE(screen.isEditableMode());
    EXPECT_EQ(rightTitle(), Screen::kManageTitle);
    EXPECT_EQ(rowTexts(screen.tableView()), (Strings{"菜c", "菜b", "菜a"}));
    key();
    EXPECT_EQ(&favourites(), &screen) << "the tab's root stays";
  }

  showTab(0);
  auto pushed = std::make_shared<Screen>();
  stack(0).pushViewController(pushed, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(tapRight(*pushed));
  kit::simulate::pressEscape();
  EXPECT_FALSE(pushed->isEditableMode());
  EXPECT_EQ(stack(0).topViewController(), pushed.get());
  kit::simulate::pressEscape();
  EXPECT_TRUE(spinUntil([&] { return seen(stack(0).viewControllers().size()) == 1; }));
}

TEST_F(MyCollectViewControllerTest, ClearAllEmptiesTheStoreAfterAsking) {
  keepThree();
  openTabs(2);
  Screen& screen = favourites();
  screen.manage();
  kit::simulate::layoutAll();
  kit::AlertView::queueAnswer(0);  // "取消"
  ASSERT_TRUE(kit::simulate::tap(*screen.tableView().cellForRow({0, 3})));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(screen.items().size(), 3u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kClearAllQuestion);

  kit::AlertView::queueAnswer(1);
  ASSERT_TRUE(kit::simulate::tap(*screen.tableView().cellForRow({0, 3})));
  ASSERT_TRUE(spinUntil([&] { return idle() && !screen.clearing(); }));
  EXPECT_TRUE(CookDataBase::query_collect_all()->empty());
  for (const char* id : {"a", "b", "c"})
    EXPECT_FALSE(CookItemArchive::restoreCookItemFromFavoriteWithCookID(id).has_value()) << id;
  EXPECT_TRUE(screen.items().empty());
  EXPECT_FALSE(screen.isEditableMode());
  EXPECT_EQ(screen.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(screen.tableView().numberOfRows(0), 1);
}

// A store that cannot delete leaves the rows where they are and says so.
TEST_F(MyCollectViewControllerTest, AStoreThatFailsKeepsTheRowsAndTellsTheUser) {
  keepThree();
  openTabs(2);
  Screen& screen = favourites();
  screen.manage();
  breakFile("cook_collect.db");
  kit::AlertView::queueAnswer(0);  // the failure message's "确定"
  deleteAt(1);
  EXPECT_EQ(screen.items().size(), 3u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kDeleteFailed);

  kit::AlertView::queueAnswer(1);
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(*screen.tableView().cellForRow({0, 3})));
  ASSERT_TRUE(spinUntil([&] {
    return kit::AlertView::shownLog().back().message == Screen::kClearFailed && idle() && !screen.clearing();
  }));
  EXPECT_EQ(screen.items().size(), 3u);
  EXPECT_TRUE(screen.isEditableMode());
  restoreFile("cook_collect.db");
  EXPECT_EQ(CookDataBase::query_collect_all()->size(), 3u);
}

// Favourites listed while their records folder is away as a whole are told as the shopping list
// tells its own, once until the folder is back; a deletion or clear that fails then says why.
TEST_F(MyCollectViewControllerTest, ARecordsFolderAwayIsToldAndSaysWhyARemovalFailed) {
  keepThree();
  const auto folder = kit::Paths::documents() / CookItemArchive::kFavoriteFolder;
  const auto away = kit::Paths::tmp() / "favorite-away";
  ASSERT_TRUE(kit::files::move(folder, away));
  kit::AlertView::clearShownLog();
  openTabs(2);
  Screen& screen = favourites();
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kUnreadable);
  EXPECT_EQ(rowTexts(screen.tableView()), (Strings{"菜c", "菜b", "菜a"}));
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  EXPECT_EQ(kit::AlertView::shownLog().size(), 1u) << "told once while the folder stays away";

  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  screen.manage();
  kit::AlertView::queueAnswer(0);  // the failure message's "确定"
  deleteAt(1);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kDeleteFailedRecordsAway);
  kit::AlertView::queueAnswer(1);
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(*screen.tableView().cellForRow({0, 3})));
  ASSERT_TRUE(spinUntil([&] { return idle() && !screen.clearing(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, Screen::kClearFailedRecordsAway);
  EXPECT_EQ(screen.items().size(), 3u);

  ASSERT_TRUE(kit::files::move(away, folder));
  const std::size_t told = kit::AlertView::shownLog().size();
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  EXPECT_EQ(kit::AlertView::shownLog().size(), told) << "nothing more to tell";
  EXPECT_EQ(CookDataBase::query_collect_all()->size(), 3u);
}

// A favourites file the user may not read is no empty list: the screen says it cannot be read,
// once, and shows the favourites when the file reads again.
TEST_F(MyCollectViewControllerTest, AnUnreadableStoreSaysSoRatherThanShowingAnEmptyList) {
  keepThree();
  kit::AlertView::clearShownLog();
  {
    testsupport::ModeFor unreadable(CookDataBase::dataFilePath(), std::filesystem::perms::none);
    testsupport::PermissionsApply asAUser;
    openTabs(2);
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    // The file named, with the fix the user can make.
    const std::string told = kit::AlertView::shownLog().back().message;
    EXPECT_TRUE(told.starts_with("收藏无法读取") &&
                told.find(CookDataBase::dataFilePath().string()) != std::string::npos &&
                told.find("chmod 600") != std::string::npos)
        << told;
    kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
    EXPECT_EQ(kit::AlertView::shownLog().size(), 1u) << "told once while it stays unreadable";
  }
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  EXPECT_EQ(rowTexts(favourites().tableView()), (Strings{"菜c", "菜b", "菜a"}));
}

// Favourites whose file was lost while a mark of their removals that did not read is kept set aside
// are not made again from their records: the screen says so in place of the list, never that
// nothing was kept.
TEST_F(MyCollectViewControllerTest, FavouritesNotPutBackSayWhyTheListIsEmpty) {
  keepThree();
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "favorite.clearing.damaged", ""));
  ASSERT_TRUE(kit::files::remove(CookDataBase::dataFilePath()));
  ::favourites::openAtStartUp();
  openTabs(2);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(rowTexts(favourites().tableView()), Strings{Screen::kNotPutBackText});
}

// With its file gone and its records' folder unreadable the launch makes no table: the screen says
// the favourites cannot be read in place of the list (never "nothing kept yet"), at every visit of
// the launch, told once; the launch after the folder reads again shows them all.
TEST_F(MyCollectViewControllerTest, AStoreThatCannotBeReadSaysSoAtEveryVisit) {
  keepThree();
  ASSERT_TRUE(kit::files::remove(CookDataBase::dataFilePath()));
  kit::AlertView::clearShownLog();
  {
    testsupport::ModeFor unreadable(kit::Paths::documents() / CookItemArchive::kFavoriteFolder,
                                    std::filesystem::perms::none);
    testsupport::PermissionsApply asAUser;
    ::favourites::openAtStartUp();
    kit::AlertView::queueAnswer(0);
    openTabs(2);
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    // The records' folder named, with the fix the user can make.
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    const std::string told = kit::AlertView::shownLog().back().message;
    EXPECT_TRUE(told.starts_with("收藏无法读取") &&
                told.find((kit::Paths::documents() / CookItemArchive::kFavoriteFolder).string()) != std::string::npos &&
                told.find("chmod 700") != std::string::npos)
        << told;
    EXPECT_EQ(rowTexts(favourites().tableView()), Strings{told});
    showTab(0);
    showTab(2);
    EXPECT_EQ(rowTexts(favourites().tableView()), Strings{told});
    EXPECT_EQ(kit::AlertView::shownLog().size(), 1u);
  }
  ::favourites::openAtStartUp();
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  EXPECT_EQ(favourites().items().size(), 3u);
}

// The last favourite given up on a detail screen in another tab: the list shows its empty state and
// offers no "管理" (which would open an empty, blank management page), also when it was managing.
TEST_F(MyCollectViewControllerTest, AListEmptiedElsewhereShowsItsEmptyState) {
  const CookItem item = recipe(recipeWithSteps(3));
  keepFavourite(item);
  openTabs(2);
  Screen& screen = favourites();
  ASSERT_EQ(rightTitle(), Screen::kManageTitle);
  auto* manage = dynamic_cast<MyBarButtonItem*>(screen.navigationItem().rightBarButtonItem());
  ASSERT_NE(manage, nullptr);
  ASSERT_NE(manage->customView(), nullptr);
  ASSERT_TRUE(kit::simulate::tap(*manage->customView()));
  ASSERT_TRUE(screen.isEditableMode());

  showTab(0);
  auto detail = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  dynamic_cast<CookItemScreen&>(*detail).setupViewWithCookItem(item);
  stack(0).pushViewController(detail, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(dynamic_cast<CookbookDetailViewController&>(*detail).favoriteButton()));
  ASSERT_FALSE(CookDataBase::has_collect(item.cbId));

  // The detail screen hides the tab bar: back to the home screen, then to the favourites tab.
  ASSERT_TRUE(kit::simulate::tap(*uitest::findView<kit::Button>(stack(0).navigationBar())));
  ASSERT_TRUE(testsupport::spinUntil([&] { return seen(stack(0).viewControllers().size()) == 1; }));
  tabs().setHidesBottomBarWhenPushed(false);  // as the home screen does on its return; the plain root here does not
  showTab(2);
  EXPECT_TRUE(screen.items().empty());
  EXPECT_FALSE(screen.isEditableMode());
  EXPECT_EQ(screen.navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(screen.tableView().numberOfRows(0), 1);
  kit::simulate::layoutAll();
  EXPECT_GT(screen.tableView().rectForRow({0, 0}).height(), 100) << "the tall empty-state row";
}

// A favourite kept on a detail screen in another tab is at the top of the list at once.
TEST_F(MyCollectViewControllerTest, AFavouriteKeptOnTheDetailScreenAppearsAtOnce) {
  keepFavourite(dish("old", "旧菜"));
  openTabs(0);
  (void)favourites().view();  // the tab was shown before
  const CookItem item = recipe(recipeWithSteps(3));
  auto detail = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  dynamic_cast<CookItemScreen&>(*detail).setupViewWithCookItem(item);
  stack(0).pushViewController(detail, false);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(dynamic_cast<CookbookDetailViewController&>(*detail).favoriteButton()));

  ASSERT_EQ(favourites().items().size(), 2u);
  EXPECT_EQ(favourites().items()[0].cbId, item.cbId);
  EXPECT_EQ(favourites().tableView().numberOfRows(0), 2);
  // The detail screen hides the tab bar: back to the home screen, then to the favourites tab.
  ASSERT_TRUE(kit::simulate::tap(*uitest::findView<kit::Button>(stack(0).navigationBar())));
  ASSERT_TRUE(testsupport::spinUntil([&] { return seen(stack(0).viewControllers().size()) == 1; }));
  tabs().setHidesBottomBarWhenPushed(false);  // as the home screen does on its return; the plain root here does not
  showTab(2);
  EXPECT_EQ(rowTexts(favourites().tableView()), (Strings{item.cbName, "旧菜"}));
  EXPECT_EQ(rightTitle(), Screen::kManageTitle);
}

// The list keeps what it has read: a favourite kept on a detail screen reads its one row and comes
// first, one given up reads nothing. A name changed in the store behind the screen shows which rows
// were read again: none of the others, until a change that names no recipe reads them all.
TEST_F(MyCollectViewControllerTest, AChangeFromTheDetailScreenReadsOnlyWhatChanged) {
  keepThree();
  openTabs(0);
  (void)favourites().view();
  SQLite::Database behind(CookDataBase::dataFilePath().string(), SQLite::OPEN_READWRITE);
  behind.exec("update cook_collect set cbName = '改过的菜' where cbId = 'a'");
  const CookItem item = recipe(recipeWithSteps(3));
  auto detail = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
  dynamic_cast<CookItemScreen&>(*detail).setupViewWithCookItem(item);
  stack(0).pushViewController(detail, false);
  kit::simulate::layoutAll();
  auto& favourite = dynamic_cast<CookbookDetailViewController&>(*detail).favoriteButton();
  const auto names = [&] {
    Strings shown;
    for (const FavouriteRow& row : favourites().items()) shown.push_back(row.cbName);
    return shown;
  };

  ASSERT_TRUE(kit::simulate::tap(favourite));
  EXPECT_EQ(names(), (Strings{item.cbName, "菜c", "菜b", "菜a"})) << "the kept favourite's row alone";
  ASSERT_TRUE(kit::simulate::tap(favourite));  // given up again
  EXPECT_EQ(names(), (Strings{"菜c", "菜b", "菜a"})) << "a favourite given up reads nothing";
  EXPECT_EQ(favourites().tableView().numberOfRows(0), 3);

  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kMyCollectChange);
  EXPECT_EQ(names(), (Strings{"菜c", "菜b", "改过的菜"})) << "a change that names no recipe reads them all";
}

// A list longer than a screenful shows its first favourites at once and the rest once a worker has
// read them, newest first throughout; the management mode waits for the whole list.
TEST_F(MyCollectViewControllerTest, ALongListShowsItsFirstScreenfulAtOnceAndTheRestOnceRead) {
  const int count = static_cast<int>(Screen::kReadAtOnce) + 16;
  Strings newestFirst;
  for (int i = 0; i < count; ++i) {
    const std::string name = "菜" + std::to_string(i);
    ASSERT_TRUE(CookDataBase::insert_collect(dish(std::to_string(i), name)));
    newestFirst.insert(newestFirst.begin(), name);
  }
  openTabs(2);
  Strings shown;
  for (const FavouriteRow& row : favourites().items()) shown.push_back(row.cbName);
  EXPECT_EQ(shown, Strings(newestFirst.begin(), newestFirst.begin() + Screen::kReadAtOnce));
  EXPECT_TRUE(favourites().loading());
  EXPECT_EQ(rightTitle(), "") << "management offered before the whole list is read";

  ASSERT_TRUE(spinUntil([&] { return !favourites().loading(); }));
  shown.clear();
  for (const FavouriteRow& row : favourites().items()) shown.push_back(row.cbName);
  EXPECT_EQ(shown, newestFirst);
  EXPECT_EQ(favourites().tableView().numberOfRows(0), count);
  EXPECT_EQ(rightTitle(), Screen::kManageTitle);
}

}  // namespace
}  // namespace screentest

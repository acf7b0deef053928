// The shopping-list screen in its tab, through the real list store and archives: each recipe's
// ingredients, its footer line, ticks that survive a restart, ids whose archive is gone, deleting a
// recipe (and what the detail screen hears of it), clearing the list only when the store did, and
// following the detail screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <algorithm>
#include <unordered_set>

#include <SQLiteCpp/Database.h>

#include "ListsFixture.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "store/CookItemArchive.h"
#include "store/CookDataBase.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "support/ColourContrast.h"
#include "support/FilePermissions.h"
#include "support/Spin.h"
#include "ui/ExButton.h"
#include "ui/MyBarButtonItem.h"

namespace screentest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using ListScreen = ListViewController;
using Strings = std::vector<std::string>;

template <class Items>
Strings idsOf(const Items& items) {
  Strings ids;
  for (const CookItem& item : items) ids.push_back(item.cbId);
  return ids;
}

class ListViewControllerTest : public ListsTest {
 protected:
  // Oldest first on the list: an empty recipe, one with a line without ":", one with two lines.
  void putThree() {
    putOnList(dish("plain", "白粥"));
    putOnList(dish("soup", "番茄蛋汤", {"番茄:2个", "鸡蛋:1个", "葱花少许"}));
    putOnList(dish("fish", "清蒸鱼", {"鲈鱼:1条", "姜:3片"}));
  }
  kit::TableViewCell& cellAt(kit::IndexPath ip) {
    kit::TableView& table = shoppingList().tableView();
    kit::simulate::layoutAll();
    if (!table.cellForRow(ip)) table.scrollToRow(ip, kit::TableViewScrollPosition::Middle, false);
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = table.cellForRow(ip);
    EXPECT_NE(cell, nullptr) << ip.section << "/" << ip.row;
    return *cell;
  }
  bool struck(kit::IndexPath ip) { return !cellAt(ip).contentView().viewWithTag(ListScreen::kStrikeTag)->isHidden(); }
  ExButton& deleteButton(int section) {
    return dynamic_cast<ExButton&>(*cellAt({section, 0}).contentView().viewWithTag(ListScreen::kDeleteButtonTag));
  }
  std::string rightTitle() {
    auto* item = dynamic_cast<MyBarButtonItem*>(shoppingList().navigationItem().rightBarButtonItem());
    return item && item->lab() ? item->lab()->text() : "";
  }
  bool idle() { return kit::ActionSheet::visibleSheets().empty() && kit::AlertView::visibleAlerts().empty(); }
  // The home tab shown with the recipe's detail screen pushed on it, the shopping list loaded on its
  // own tab; the screen is held here, as under a pushed screen once it is popped.
  std::shared_ptr<kit::ViewController> detailOverHome(const CookItem& item) {
    openTabs(0);
    (void)shoppingList().view();
    auto screen = kit::ScreenFactory::make(CookbookDetailViewController::kNibName);
    dynamic_cast<CookbookDetailViewController&>(*screen).setupViewWithCookItem(item);
    stack(0).pushViewController(screen, false);
    kit::simulate::layoutAll();
    return screen;
  }
  bool shownEmpty() {
    ListScreen& s = shoppingList();
    return s.items().empty() && s.tableView().numberOfSections() == 1 && s.tableView().numberOfRows(0) == 1 &&
           !s.navigationItem().rightBarButtonItem() && !s.tableView().tableFooterView();
  }
};

TEST_F(ListViewControllerTest, EachRecipeShowsItsIngredientsNewestFirst) {
  putThree();
  openTabs(3);
  ListScreen& screen = shoppingList();
  kit::TableView& table = screen.tableView();
  ASSERT_EQ(table.numberOfSections(), 3);
  EXPECT_EQ(table.numberOfRows(0), 4);
  EXPECT_EQ(table.numberOfRows(1), 5);
  EXPECT_EQ(table.numberOfRows(2), 2);  // no ingredients: head and closing rows only
  EXPECT_EQ(rowTexts(table), (Strings{"清蒸鱼", "鲈鱼|1条", "姜|3片", "", "番茄蛋汤", "番茄|2个", "鸡蛋|1个",
                                      "葱花少许", "", "白粥"}));  // its closing row lies below the screen
  EXPECT_EQ(rightTitle(), ListScreen::kClearTitle);
  ASSERT_NE(table.tableFooterView(), nullptr);
  EXPECT_NE(uitest::findLabel(*table.tableFooterView(), ListScreen::kFooterText), nullptr);
  EXPECT_EQ(
      kit::simulate::compareWithFile(screen.view().dumpTree(), expectedPath("screens/expected/shopping_list.txt")), "");
  kit::Screen::snapshot(outputPath("shopping-list.png"));

  // The head row opens the recipe's detail, without the tab bar.
  ASSERT_TRUE(kit::simulate::tap(cellAt({1, 0})));
  auto* detail = dynamic_cast<CookbookDetailViewController*>(stack(3).topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->cookItem().cbId, "soup");
  EXPECT_TRUE(tabs().isOwnBarHidden());
}

// Reached by its tab, the list's footer line reads on the list's near-white ground as drawn (at least
// 4.5 : 1).
TEST_F(ListViewControllerTest, TheFooterLineReadsOnTheList) {
  putOnList(dish("soup", "番茄蛋汤", {"番茄:2个", "鸡蛋:1个"}));
  openTabs(0);
  ASSERT_TRUE(kit::simulate::tap(tabs().tabButton(3)));
  kit::TableView& table = shoppingList().tableView();
  ASSERT_NE(table.tableFooterView(), nullptr);
  kit::Label* line = uitest::findLabel(*table.tableFooterView(), ListScreen::kFooterText);
  ASSERT_NE(line, nullptr);
  kit::simulate::layoutAll();
  const kit::Rect area = line->convertRectTo(line->bounds(), nullptr);
  ASSERT_LE(area.maxY(), window().bounds().height()) << "the footer is on the screen";
  const kit::Image shot = window().renderImage();
  EXPECT_GE(testsupport::contrastWithin(shot, shot.width() / window().bounds().width(), area), 4.5);
}

TEST_F(ListViewControllerTest, SplittingAnIngredientLine) {
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"番茄:2个", {"番茄", "2个"}}, {"葱花少许", {"葱花少许", ""}}, {"盐:", {"盐", ""}},
      {":5克", {"", "5克"}},         {"酱油:1:2", {"酱油", "1:2"}},  {"", {"", ""}},
  };
  for (const auto& [line, parts] : cases) EXPECT_EQ(ListScreen::splitIngredient(line), parts) << line;
}

TEST_F(ListViewControllerTest, TicksAreKeptInTheArchiveAndSurviveARestart) {
  putThree();
  openTabs(3);
  const kit::IndexPath ginger{0, 2}, fish{0, 1};
  for (int taps = 0; taps < 3; ++taps) ASSERT_TRUE(kit::simulate::tap(cellAt(ginger)));
  ASSERT_TRUE(kit::simulate::tap(cellAt(fish)));
  ASSERT_TRUE(kit::simulate::tap(cellAt(fish)));
  EXPECT_TRUE(struck(ginger));
  EXPECT_FALSE(struck(fish));
  EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("fish")->doneList, Strings{"姜:3片"});

  // A new screen (as after a restart) reads the tick back; a tap on the closing row does nothing.
  window().setRootViewController(nullptr);
  home().restart();
  openTabs(3);
  EXPECT_TRUE(struck(ginger));
  EXPECT_FALSE(struck(fish));
  ASSERT_TRUE(kit::simulate::tap(cellAt({0, 3})));
  EXPECT_EQ(stack(3).viewControllers().size(), 1u);
}

// A tick that cannot be saved (the records' folder full or read-only; the list file unreadable
// since the screen showed, so the entry cannot be told to be there) is not shown, and is told; the
// record keeps the ticks it had.
TEST_F(ListViewControllerTest, ATickThatCannotBeSavedIsToldAndNotShown) {
  const auto documents = kit::Paths::documents();
  using std::filesystem::perms;
  const struct {
    const char* name;
    std::filesystem::path path;
    perms mode;
  } cases[] = {
      {"the folder read-only", documents / CookItemArchive::kListFolder, perms::owner_read | perms::owner_exec},
      {"the list file unreadable", documents / "cookbook.db", perms::none},
  };
  putThree();
  openTabs(3);
  const kit::IndexPath ginger{0, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    {
      testsupport::ModeFor refused(c.path, c.mode);
      testsupport::PermissionsApply asAUser;
      kit::AlertView::queueAnswer(0);
      ASSERT_TRUE(kit::simulate::tap(cellAt(ginger)));
      ASSERT_TRUE(spinUntil([&] { return idle() && !kit::AlertView::shownLog().empty(); }));
    }
    EXPECT_FALSE(struck(ginger));
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kTickFailed);
    EXPECT_TRUE(CookItemArchive::restoreCookItemFromListWithCookID("fish")->doneList.empty());
  }
}

// Each id is read once, also when the recipe was put on the list twice (it keeps its one row and
// place, its archive written again). An entry whose archive is gone or does not read stays listed
// by its name: the screen says the list cannot be read, a tap on one says that its archive does not
// read, or that it is not there, and only the user's delete takes it off.
TEST_F(ListViewControllerTest, ArchivesAreReadOnceAndEntriesWithoutOneStayAndSaySo) {
  putThree();
  putOnList(dish("soup", "番茄蛋汤", {"番茄:2个"}));  // the same recipe again
  putOnList(dish("gone", "没了"));
  putOnList(dish("torn", "坏了"));
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  std::filesystem::remove(folder / "gone");
  std::ofstream(folder / "torn", std::ios::trunc) << "{ not an archive";
  const std::size_t readsBefore = CookItemArchive::archiveReadCount();
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  openTabs(3);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  ListScreen& screen = shoppingList();
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kUnreadableText);
  EXPECT_EQ(CookItemArchive::archiveReadCount() - readsBefore, 4u);  // soup, fish, plain, torn
  ASSERT_EQ(idsOf(screen.items()), (Strings{"torn", "gone", "fish", "soup", "plain"}));
  EXPECT_EQ(screen.items()[3].preparesList.size(), 1u);
  EXPECT_EQ(rowTexts(screen.tableView()).front(), "坏了");
  const Strings ids = CookbookDBTools::restoreAllCookbookID();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "soup"), 1);
  EXPECT_EQ(ids.size(), 5u);

  // Scrolling the list through reads nothing more.
  for (int s = 0; s < 5; ++s) (void)cellAt({s, 0});
  EXPECT_EQ(CookItemArchive::archiveReadCount() - readsBefore, 4u);

  for (const auto& [section, told] : {std::pair{0, ListScreen::kUnreadableText}, {1, ListScreen::kRecordMissingText}}) {
    kit::AlertView::queueAnswer(0);
    ASSERT_TRUE(kit::simulate::tap(cellAt({section, 0})));
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    EXPECT_EQ(kit::AlertView::shownLog().back().message, told);
    EXPECT_EQ(stack(3).viewControllers().size(), 1u);
  }
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(1)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (Strings{"torn", "fish", "soup", "plain"}));
  CookbookDBTools::create_list_db();  // a launch takes nothing more off
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (Strings{"torn", "fish", "soup", "plain"}));
}

// The list folder gone as a whole (moved away), then one recipe added, which makes the folder anew:
// the entries whose archives are away stay listed, through showing the list and the launches that
// follow, told as missing (the folder reads: no right of access is at fault), and with their
// archives put back every entry shows its ingredients again.
TEST_F(ListViewControllerTest, AListFolderGoneAndAnAddLosesNoEntry) {
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  const auto away = kit::Paths::tmp() / "list-away";
  for (int i = 1; i <= 5; ++i) putOnList(dish(std::to_string(i), "菜" + std::to_string(i), {"盐:1克"}));
  ASSERT_TRUE(kit::files::move(folder, away));
  CookbookDBTools::create_list_db();
  putOnList(dish("6", "菜6", {"盐:1克"}));
  kit::AlertView::clearShownLog();
  kit::AlertView::queueAnswer(0);
  openTabs(3);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(idsOf(shoppingList().items()), (Strings{"6", "5", "4", "3", "2", "1"}));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kRecordsMissingText);
  EXPECT_FALSE(shoppingList().unreadable());
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(cellAt({1, 0})));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 2u);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kRecordMissingText);
  EXPECT_EQ(stack(3).viewControllers().size(), 1u);

  CookbookDBTools::create_list_db();
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(kit::files::move(away / std::to_string(i), folder / std::to_string(i)));
  CookbookDBTools::create_list_db();
  kit::AlertView::clearShownLog();
  openTabs(3);
  EXPECT_EQ(idsOf(shoppingList().items()), (Strings{"6", "5", "4", "3", "2", "1"}));
  for (const CookItem& item : shoppingList().items()) EXPECT_EQ(item.preparesList, Strings{"盐:1克"}) << item.cbId;
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
}

// Deleting a recipe tells the detail screen (whose add button resets) once the store has let it go.
TEST_F(ListViewControllerTest, DeletingARecipePostsItAndResetsTheDetailButton) {
  putThree();
  const CookItem item = recipe(recipeWithSteps(3));
  auto screen = detailOverHome(item);
  auto& detail = dynamic_cast<CookbookDetailViewController&>(*screen);
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  ASSERT_EQ(shoppingList().items().size(), 4u);  // heard at once, on another tab
  EXPECT_EQ(shoppingList().items()[0].cbId, item.cbId);

  stack(0).popViewController(false);  // the detail screen lives on (held here), as under a pushed screen
  tabs().setSelectedIndex(3);
  kit::simulate::layoutAll();
  PostCounter posts(CookbookDetailViewController::kListChangeFromList);
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(kit::ActionSheet::shownLog().back().title, "确定删除 " + item.cbName + " ?");
  EXPECT_FALSE(CookbookDBTools::checkIfInListDB(item));
  ASSERT_EQ(posts.count, 1);
  ASSERT_NE(std::any_cast<CookItem>(&posts.lastObject), nullptr);
  EXPECT_EQ(std::any_cast<CookItem>(posts.lastObject).cbId, item.cbId);
  EXPECT_EQ(kit::imageName(detail.addButton().currentImage()), "add_to_list.png");
  ASSERT_TRUE(spinUntil([&] { return seen(shoppingList().tableView().numberOfSections()) == 3; }));
}

// The sheet names its recipe: a head row still sliding up (its button not yet refilled by the
// reload) deletes its own recipe. The last recipe leaves the empty-list row, without "清空" and footer.
TEST_F(ListViewControllerTest, DeletionsGoByRecipeUntilTheListIsEmpty) {
  putThree();  // sections: fish, soup, plain
  openTabs(3);
  PostCounter posts(CookbookDetailViewController::kListChangeFromList);
  ExButton& soupHead = deleteButton(1);
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(soupHead));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  for (const char* id : {"fish", "soup"}) EXPECT_FALSE(CookbookDBTools::checkIfInListDB(dish(id, ""))) << id;
  EXPECT_TRUE(CookbookDBTools::checkIfInListDB(dish("plain", "")));
  ASSERT_EQ(shoppingList().items().size(), 1u);
  ASSERT_TRUE(spinUntil([&] { return seen(shoppingList().tableView().numberOfSections()) == 1; }));

  kit::ActionSheet::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return shownEmpty(); }));
  EXPECT_NE(uitest::findLabel(cellAt({0, 0}), ListScreen::kEmptyText), nullptr);
  EXPECT_EQ(posts.count, 3);
}

// "清空" empties the list only when the store did, and tells the detail screen which recipes went.
TEST_F(ListViewControllerTest, ClearingHappensOnlyWhenTheStoreSucceeded) {
  putThree();
  openTabs(3);
  ListScreen& screen = shoppingList();
  PostCounter posts(CookbookDetailViewController::kListChangeFromList);
  std::vector<CookItem> heard;
  kit::LifeGuard guard;
  kit::NotificationCenter::defaultCenter().addObserver(guard, CookbookDetailViewController::kListChangeFromList,
                                                       [&](const kit::Notification& n) {
                                                         if (auto* items = n.info<std::vector<CookItem>>("items"))
                                                           heard = *items;
                                                       });
  auto pressClear = [&](std::initializer_list<int> answers) {
    for (int answer : answers) kit::AlertView::queueAnswer(answer);
    auto* item = dynamic_cast<MyBarButtonItem*>(screen.navigationItem().rightBarButtonItem());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(kit::simulate::tap(*item->button()));
    ASSERT_TRUE(spinUntil([&] { return idle() && !screen.clearing(); }));
  };

  pressClear({0});  // "取消"
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kDeleteAllQuestion);
  EXPECT_EQ(screen.items().size(), 3u);

  breakFile("cookbook.db");
  pressClear({1, 0});  // "确定", then the failure message's "确定"
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kClearFailed);
  EXPECT_EQ(screen.items().size(), 3u);
  EXPECT_EQ(posts.count, 0);
  restoreFile("cookbook.db");

  pressClear({1});
  EXPECT_TRUE(shownEmpty());
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  ASSERT_EQ(posts.count, 1);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].cbId, "fish");
}

// The list keeps what it has read: an add from the detail screen reads that recipe's archive alone
// and puts it first, a removal reads none, and the rows follow when the tab shows.
TEST_F(ListViewControllerTest, AChangeFromTheDetailScreenReadsOnlyWhatChanged) {
  putThree();
  const CookItem item = recipe(recipeWithSteps(3));
  auto screen = detailOverHome(item);
  auto& detail = dynamic_cast<CookbookDetailViewController&>(*screen);
  const std::size_t before = CookItemArchive::archiveReadCount();
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_EQ(CookItemArchive::archiveReadCount() - before, 1u) << "the added recipe's archive alone";
  EXPECT_EQ(idsOf(shoppingList().items()), (Strings{item.cbId, "fish", "soup", "plain"}));
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));  // off the list again
  EXPECT_EQ(CookItemArchive::archiveReadCount() - before, 1u) << "a removal reads nothing";
  EXPECT_EQ(idsOf(shoppingList().items()), (Strings{"fish", "soup", "plain"}));
  ASSERT_TRUE(kit::simulate::tap(detail.addButton()));
  EXPECT_EQ(CookItemArchive::archiveReadCount() - before, 2u);

  stack(0).popViewController(false);
  tabs().setSelectedIndex(3);
  kit::simulate::layoutAll();
  EXPECT_EQ(shoppingList().tableView().numberOfSections(), 4);
  EXPECT_EQ(rowTexts(shoppingList().tableView()).front(), item.cbName);
  EXPECT_EQ(CookItemArchive::archiveReadCount() - before, 2u);
}

// A list longer than its first screenful, recipes of no to three ingredient lines: once the rest
// has arrived, each row starts where the one before it ends (a recipe's rows are measured only
// when they show), the list ends with its last row, and a line far down ticks with a tap.
TEST_F(ListViewControllerTest, ALongListsRowsFollowOneAnotherDownToTheLast) {
  constexpr int kRecipes = static_cast<int>(ListScreen::kReadAtOnce) + 6;
  for (int n = 0; n < kRecipes; ++n) {
    std::vector<std::string> lines;
    for (int k = 0; k < n % 4; ++k) lines.push_back("料" + std::to_string(k) + ":" + std::to_string(k) + "克");
    putOnList(dish("r" + std::to_string(n), "菜" + std::to_string(n), lines));
  }
  openTabs(3);
  ListScreen& screen = shoppingList();
  ASSERT_TRUE(spinUntil([&] { return !screen.loading(); }));
  kit::TableView& table = screen.tableView();
  ASSERT_EQ(table.numberOfSections(), kRecipes);
  double y = 0;
  for (int s = 0; s < kRecipes; ++s) {
    EXPECT_EQ(table.rectForHeader(s).y(), y) << s;
    y += table.rectForHeader(s).height();
    for (int r = 0; r < table.numberOfRows(s); ++r) {
      EXPECT_EQ(table.rectForRow({s, r}).y(), y) << s << ":" << r;
      y = table.rectForRow({s, r}).maxY();
    }
  }
  ASSERT_NE(table.tableFooterView(), nullptr);
  EXPECT_EQ(table.tableFooterView()->frame().y(), y);
  // Newest first: "r3", with three lines, is fourth from the end.
  const int withLines = kRecipes - 1 - 3;
  ASSERT_EQ(screen.items()[static_cast<std::size_t>(withLines)].cbId, "r3");
  ASSERT_EQ(table.numberOfRows(withLines), 5);
  ASSERT_FALSE(struck({withLines, 3}));
  ASSERT_TRUE(kit::simulate::tap(cellAt({withLines, 3})));
  EXPECT_TRUE(struck({withLines, 3}));
}

// "清空" runs off the main thread: while the store waits for its file (another connection holds it),
// the question is gone, the entries are off the screen with a panel saying the clear is under way,
// and the window takes a tap on another tab. The clear then ends with the list empty, every record
// gone and the favourites untouched.
TEST_F(ListViewControllerTest, AClearKeepsTheWindowTakingInputAndLosesNothingElse) {
  putThree();
  keepFavourite(dish("kept", "留着的菜", {"盐:1克"}));
  openTabs(3);
  ListScreen& screen = shoppingList();
  SQLite::Database holder((kit::Paths::documents() / "cookbook.db").string(), SQLite::OPEN_READWRITE);
  // The screen's own read of the list may hold the file for a moment: the holder waits its turn.
  holder.setBusyTimeout(static_cast<int>(kit::kWaitBound.count()));
  holder.exec("BEGIN IMMEDIATE");
  kit::AlertView::queueAnswer(1);
  auto* clear = dynamic_cast<MyBarButtonItem*>(screen.navigationItem().rightBarButtonItem());
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*clear->button()));
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_TRUE(screen.clearing());
  EXPECT_TRUE(screen.items().empty());
  EXPECT_EQ(screen.navigationItem().rightBarButtonItem(), nullptr);
  const auto panel = std::find_if(screen.view().subviews().begin(), screen.view().subviews().end(),
                                  [](const auto& v) { return dynamic_cast<kit::ProgressPanel*>(v.get()); });
  ASSERT_NE(panel, screen.view().subviews().end());
  EXPECT_EQ(dynamic_cast<kit::ProgressPanel&>(**panel).labelText(), ListScreen::kClearingText);
  ASSERT_TRUE(kit::simulate::tap(tabs().tabButton(0)));
  EXPECT_EQ(tabs().selectedIndex(), 0);
  EXPECT_TRUE(screen.clearing()) << "the clear still waits for the file";

  holder.exec("COMMIT");
  ASSERT_TRUE(spinUntil([&] { return !screen.clearing(); }));
  EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  EXPECT_EQ(CookItemArchive::recordIds(CookItemArchive::kListFolder).value_or(std::unordered_set<std::string>{"?"}),
            std::unordered_set<std::string>{});
  EXPECT_TRUE(CookDataBase::has_collect("kept"));
  EXPECT_TRUE(CookItemArchive::readRecord(CookItemArchive::kFavoriteFolder, "kept"));
  showTab(3);
  EXPECT_TRUE(shownEmpty());
  EXPECT_NE(uitest::findLabel(cellAt({0, 0}), ListScreen::kEmptyText), nullptr);
}

// A list file the user may not read is no empty list: one alert and the empty row say it cannot be
// read; the recipes show when it reads again.
TEST_F(ListViewControllerTest, AnUnreadableStoreSaysSoRatherThanShowingAnEmptyList) {
  putOnList(dish("1", "红烧肉", {"五花肉:500克"}));
  kit::AlertView::clearShownLog();
  {
    testsupport::ModeFor unreadable(kit::Paths::documents() / "cookbook.db", std::filesystem::perms::none);
    testsupport::PermissionsApply asAUser;
    openTabs(3);
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    // The file named, with the fix the user can make; the row says the same, and the list's share
    // button stays: a list that cannot be read is no empty list.
    const std::string told = kit::AlertView::shownLog().back().message;
    const auto file = kit::Paths::documents() / "cookbook.db";
    EXPECT_TRUE(told.starts_with("购物清单无法读取") && told.find(file.string()) != std::string::npos &&
                told.find("chmod 600") != std::string::npos)
        << told;
    EXPECT_EQ(rowTexts(shoppingList().tableView()), Strings{told});
    EXPECT_NE(shoppingList().tableView().tableFooterView(), nullptr) << "叫TA回家吃饭 gone";
    EXPECT_EQ(shoppingList().navigationItem().rightBarButtonItem(), nullptr) << "清空 offered on a list not read";
  }
  shoppingList().restoreAllList();
  EXPECT_EQ(shoppingList().items().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog().size(), 1u);
}

// A list whose file was lost while a mark of its removals that did not read is kept set aside is not
// made again from its records (any may be an entry the user removed): the screen says the list was
// not put back, never that nothing was added; once the mark is moved away the launch lists them.
TEST_F(ListViewControllerTest, AListNotPutBackSaysSoRatherThanShowingAnEmptyList) {
  putOnList(dish("1", "红烧肉", {"五花肉:500克"}));
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "list.removed.damaged", ""));
  ASSERT_TRUE(kit::files::remove(kit::Paths::documents() / "cookbook.db"));
  CookbookDBTools::create_list_db();
  openTabs(3);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(rowTexts(shoppingList().tableView()), Strings{ListScreen::kNotPutBackText});

  ASSERT_TRUE(kit::files::remove(kit::Paths::documents() / "list.removed.damaged"));
  CookbookDBTools::create_list_db();
  shoppingList().restoreAllList();
  EXPECT_EQ(idsOf(shoppingList().items()), Strings{"1"});
}

// A list folder that cannot be looked in (a link whose target is gone, as with a disk not mounted,
// or a folder the user may not read or search) is no word that the records are gone: every entry stays,
// listed by its name, one alert says the list cannot be read, and once the folder is back, a launch
// and the tab show every recipe again.
TEST_F(ListViewControllerTest, AListFolderThatCannotBeLookedInKeepsEveryEntryAndSaysSo) {
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  const auto away = kit::Paths::tmp() / "list-away";
  for (int i = 1; i <= 6; ++i) putOnList(dish(std::to_string(i), "菜" + std::to_string(i), {"盐:1克"}));
  struct Case {
    const char* name;
    std::function<void()> openWhileUnreadable;
    const char* fix;  // what the alert tells the user to do, beside the folder's path
  };
  const Case cases[] = {
      {"a link whose target is gone",
       [&] {
         ASSERT_TRUE(kit::files::move(folder, away));
         std::filesystem::create_directory_symlink("list-elsewhere", folder);
         openTabs(3);
         ASSERT_TRUE(kit::files::remove(folder));
         ASSERT_TRUE(kit::files::move(away, folder));
       },
       "那里没有文件"},
      {"a folder the user may not read",
       [&] {
         testsupport::ModeFor unreadable(folder, std::filesystem::perms::none);
         testsupport::PermissionsApply asAUser;
         openTabs(3);
       },
       "chmod 700"},
      {"a folder at mode 0644, listed but not looked into",
       [&] {
         using std::filesystem::perms;
         testsupport::ModeFor listedOnly(
             folder, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
         testsupport::PermissionsApply asAUser;
         openTabs(3);
       },
       "chmod 700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    c.openWhileUnreadable();
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    const std::string told = kit::AlertView::shownLog().back().message;
    EXPECT_TRUE(told.starts_with("购物清单无法读取") && told.find(folder.string()) != std::string::npos &&
                told.find(c.fix) != std::string::npos)
        << told;
    EXPECT_EQ(idsOf(shoppingList().items()), (Strings{"6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID().size(), 6u);

    CookbookDBTools::create_list_db();  // the next launch, the folder back
    openTabs(3);
    EXPECT_EQ(shoppingList().items().size(), 6u);
    EXPECT_EQ(kit::AlertView::shownLog().size(), 1u) << "nothing more to tell";
  }
}

// A removal or clear that fails while the records folder is away as a whole says why.
TEST_F(ListViewControllerTest, ARemovalWithTheRecordsFolderAwaySaysWhy) {
  putThree();
  openTabs(3);
  ListScreen& screen = shoppingList();
  const auto folder = kit::Paths::documents() / CookItemArchive::kListFolder;
  const auto away = kit::Paths::tmp() / "list-away";
  ASSERT_TRUE(kit::files::move(folder, away));
  kit::ActionSheet::queueAnswer(0);
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle() && !kit::AlertView::shownLog().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kDeleteFailedRecordsAway);

  kit::AlertView::queueAnswer(1);  // "确定"
  kit::AlertView::queueAnswer(0);  // the failure message's "确定"
  kit::AlertView::queueAnswer(0);  // and the list read again, which cannot read its records
  auto* clear = dynamic_cast<MyBarButtonItem*>(screen.navigationItem().rightBarButtonItem());
  ASSERT_NE(clear, nullptr);
  const std::size_t before = kit::AlertView::shownLog().size();
  ASSERT_TRUE(kit::simulate::tap(*clear->button()));
  ASSERT_TRUE(spinUntil([&] { return idle() && !screen.clearing(); }));
  ASSERT_GE(kit::AlertView::shownLog().size(), before + 2);
  EXPECT_EQ(kit::AlertView::shownLog()[before + 1].message, ListScreen::kClearFailedRecordsAway);
  EXPECT_EQ(screen.items().size(), 3u);
  ASSERT_TRUE(kit::files::move(away, folder));
}

TEST_F(ListViewControllerTest, AFailedDeleteKeepsTheRecipeAndSaysSo) {
  putThree();
  openTabs(3);
  PostCounter posts(CookbookDetailViewController::kListChangeFromList);
  breakFile("cookbook.db");
  kit::ActionSheet::queueAnswer(0);
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(deleteButton(0)));
  ASSERT_TRUE(spinUntil([&] { return idle() && !kit::AlertView::shownLog().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, ListScreen::kDeleteFailed);
  EXPECT_EQ(shoppingList().items().size(), 3u);
  EXPECT_EQ(posts.count, 0);
  restoreFile("cookbook.db");
  EXPECT_TRUE(CookItemArchive::restoreCookItemFromListWithCookID("fish").has_value());
}

// The share footer's picture is the newest recipe's cached middle picture, or none.
TEST_F(ListViewControllerTest, TheSharePictureIsTheNewestRecipesCachedPicture) {
  openTabs(3);
  EXPECT_TRUE(shoppingList().getShareToWeixinImage().isNull());
  EXPECT_EQ(shoppingList().getShareToWeixinUrl(), "");
  putThree();
  shoppingList().restoreAllList();
  const std::string url = dish("fish", "").cbMiddlePic;
  EXPECT_EQ(shoppingList().getShareToWeixinUrl(), url);
  EXPECT_TRUE(shoppingList().getShareToWeixinImage().isNull());
  const kit::Image plate = kit::imageNamed("detail_big.png");
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(url), plate.encodePng().value()));
  EXPECT_EQ(shoppingList().getShareToWeixinImage().width(), plate.width());
}

// The screen's picture queue against the stand-in: two downloads at a time while the call returns at
// once, each address once, and every picture on its view and in the disk cache.
TEST_F(ListViewControllerTest, PicturesDownloadTwoAtATimeOnceEach) {
  const CookItem item = recipe(recipeWithSteps(3));
  const Strings urls = {item.cbMiddlePic, item.stepList[0].makingImages, item.stepList[1].makingImages};
  const auto asked = [&] {
    std::size_t n = 0;
    for (const auto& r : standin().requests().all()) n += r.path.find("/pics/") != std::string::npos;
    return n;
  };
  auto made = std::make_shared<ListScreen>();
  ListScreen& screen = *made;
  standin().misbehaviour().add({standins::Fault::Hold, {}, "/pics/", -1});
  std::vector<std::shared_ptr<kit::ImageView>> views;
  for (const std::string& url : urls) {
    views.push_back(std::make_shared<kit::ImageView>());
    screen.addImageUrlToQueue(url, views.back());
  }
  screen.addImageUrlToQueue(urls[0], std::make_shared<kit::ImageView>());  // asked for already
  screen.addImageUrlToQueue("", std::make_shared<kit::ImageView>());
  EXPECT_EQ(screen.queuedDownloads(), 3u);
  ASSERT_TRUE(spinUntil([&] { return seen(asked()) == 2; }));
  // A third started with the first two would be under way now, whether or not it reached the
  // stand-in yet.
  kit::processEvents();
  EXPECT_EQ(kit::httpRequestsUnderway(), 2u) << "the third waits for a free place";
  EXPECT_EQ(asked(), 2u);
  for (const auto& view : views) EXPECT_TRUE(view->image().isNull());

  standin().misbehaviour().clear();
  ASSERT_TRUE(
      spinUntil([&] { return std::ranges::all_of(views, [](const auto& v) { return !v->image().isNull(); }); }));
  EXPECT_EQ(asked(), 3u);
  for (const std::string& url : urls) EXPECT_TRUE(DiskCache::sharedCache().hasCacheForKey(md5(url))) << url;
  screen.addImageUrlToQueue(urls[1], std::make_shared<kit::ImageView>());
  EXPECT_EQ(screen.queuedDownloads(), 0u) << "downloaded once";
}

// A picture that cannot be had (missing, or a reply that is no picture) leaves its view and the disk
// cache as they were, and a later ask tries again.
TEST_F(ListViewControllerTest, AFailedPictureChangesNothingAndMayBeAskedAgain) {
  const struct {
    const char* name;
    standins::Fault fault;
  } cases[] = {{"missing.jpg", standins::Fault::None}, {"cb_garbage.jpg", standins::Fault::NotXml}};
  auto made = std::make_shared<ListScreen>();
  ListScreen& screen = *made;
  for (const auto& c : cases) {
    const std::string url = standin().url(std::string("pics/") + c.name);
    if (c.fault != standins::Fault::None) standin().misbehaviour().add({c.fault, {}, c.name, 2});
    const auto view = std::make_shared<kit::ImageView>();
    for (std::size_t ask = 1; ask <= 2; ++ask) {
      screen.addImageUrlToQueue(url, view);
      ASSERT_TRUE(spinUntil([&] {
        return screen.queuedDownloads() == 0 && standin().requests().withPathEnding(c.name).size() == ask;
      })) << c.name
          << " " << ask;
    }
    EXPECT_TRUE(view->image().isNull()) << c.name;
    EXPECT_FALSE(DiskCache::sharedCache().hasCacheForKey(md5(url))) << c.name;
  }
}

}  // namespace
}  // namespace screentest

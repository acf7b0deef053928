// The favourites and the shopping list at a launch of a home that keeps many of them: the launch's
// first frame waits for nothing that reads every entry (a table made again, records without their
// row taken back), which a worker does after it, and nothing the user does meanwhile is lost or
// made twice.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "kit/EventLoop.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/ListViewController.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "support/SampleRecipe.h"
#include "support/Spin.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using Ids = std::multiset<std::string>;

// Enough records for the table to be made again over several batches.
constexpr int kRecords = 450;

// Records as the stores write them, without the flush to disk that would make a seed of hundreds slow.
Ids writeRecords(const char* folder, const std::string& prefix, int count) {
  const fs::path directory = kit::Paths::documents() / folder;
  fs::create_directories(directory);
  Ids ids;
  for (int i = 0; i < count; ++i) {
    CookItem item = testsupport::sampleRecipe(prefix + std::to_string(i));
    std::ofstream(directory / item.cbId, std::ios::binary)
        << kit::archiveToBytes(CookItemArchive::encodeCookItem(item), CookItemArchive::kRootKey);
    ids.insert(item.cbId);
  }
  return ids;
}

Ids listRows() {
  const auto rows = CookbookDBTools::listedEntries();
  Ids ids;
  for (const CookItem& row : rows.value_or(std::vector<CookItem>{})) ids.insert(row.cbId);
  return ids;
}

// The list's rows as the file holds them: its reads show a recipe listed twice once.
long long listRowsInFile() {
  SQLite::Database db((kit::Paths::documents() / "cookbook.db").string(), SQLite::OPEN_READONLY);
  return db.execAndGet("SELECT count(*) FROM cook").getInt64();
}

Ids favouriteRows() {
  Ids ids;
  for (const FavouriteRow& row : CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}))
    ids.insert(row.cbId);
  return ids;
}

class StoresAtLaunchTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    kit::UserDefaults::standard().set("showGuideView", false);  // home, not the first start's guide
    ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
  }
  ListViewController* listScreen() {
    auto* tabs = rootAs<PTTabBarController>(*delegate);
    auto* nav = tabs ? dynamic_cast<kit::NavigationController*>(tabs->viewControllers().at(3).get()) : nullptr;
    return nav ? dynamic_cast<ListViewController*>(nav->viewControllers().front().get()) : nullptr;
  }
};

// A list whose file is gone (as after a damaged one was set aside) is made again from its records
// after the first frame: the launch returns with home up and no row made yet, 购物单 says the list
// is being put back, and an add made while the rows are made (of a new recipe, and of one whose
// record is among those being put back) is kept once, first, with every record's entry.
TEST_F(StoresAtLaunchTest, AListMadeAgainAfterTheFirstFrameLosesNothingAndKeepsAnAddOnce) {
  const Ids records = writeRecords(CookItemArchive::kListFolder, "kept", kRecords);
  std::error_code ec;
  fs::remove(kit::Paths::documents() / "cookbook.db", ec);

  launch(/*waitForStartupWork=*/false);
  ASSERT_NE(delegate->homeScreen(), nullptr);
  EXPECT_TRUE(laterStartUpPasses::rebuilding(CookItemArchive::kListFolder));
  EXPECT_TRUE(listRows().empty()) << "rows made before the first frame";

  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(3)));
  ListViewController* list = listScreen();
  ASSERT_NE(list, nullptr);
  list->view().layoutIfNeeded();
  kit::TableViewCell* notice = list->tableView().cellForRow({0, 0});
  ASSERT_NE(notice, nullptr);
  auto* text = dynamic_cast<kit::Label*>(notice->contentView().viewWithTag(ListViewController::kEmptyTextTag));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), ListViewController::kRestoringText);

  // The first frame: the worker starts making the rows, and the user adds meanwhile.
  kit::processEventsOnce(std::chrono::milliseconds(0));
  const CookItem added = testsupport::sampleRecipe("added");
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(added));
  const CookItem again = testsupport::sampleRecipe("kept0");
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(again));

  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return !laterStartUpPasses::underWay(CookItemArchive::kListFolder) && !list->loading(); }));
  Ids expected = records;
  expected.insert(added.cbId);
  EXPECT_EQ(listRows(), expected);
  EXPECT_EQ(listRowsInFile(), static_cast<long long>(expected.size())) << "an entry listed twice";
  // The add comes first; only the other one added may come before it (its row was new, not put back).
  const auto ids = CookbookDBTools::listedCookbookIDs();
  ASSERT_TRUE(ids);
  const auto place = std::find(ids->begin(), ids->end(), added.cbId) - ids->begin();
  EXPECT_LE(place, 1);
  if (place == 1) {
    EXPECT_EQ(ids->front(), again.cbId);
  }
  EXPECT_EQ(list->items().size(), expected.size());
  EXPECT_FALSE(list->unreadable());

  // The next launch finds the table whole, with nothing more to make.
  launch();
  EXPECT_EQ(listRows(), expected);
}

// The favourites lost their file too: every record comes back as a favourite, the newest first.
TEST_F(StoresAtLaunchTest, FavouritesMadeAgainAfterTheFirstFrameComeBackWhole) {
  const Ids records = writeRecords(CookItemArchive::kFavoriteFolder, "fav", kRecords);
  std::error_code ec;
  fs::remove(CookDataBase::dataFilePath(), ec);

  launch(/*waitForStartupWork=*/false);
  EXPECT_TRUE(laterStartUpPasses::rebuilding(CookItemArchive::kFavoriteFolder));
  EXPECT_TRUE(favouriteRows().empty()) << "rows made before the first frame";
  const CookItem added = testsupport::sampleRecipe("added");
  ASSERT_TRUE(favourites::add(added));

  settle(*delegate);
  Ids expected = records;
  expected.insert(added.cbId);
  EXPECT_EQ(favouriteRows(), expected);
  const auto rows = CookDataBase::query_collect_first(1);
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ(rows->front().cbId, added.cbId);
}

// A launch of a home with many entries, some of them records a kill left without their row, reads
// no record before its first frame: home shows none of them. They are taken back after it.
TEST_F(StoresAtLaunchTest, TheFirstFrameReadsNoRecordOfTheStores) {
  favourites::openAtStartUp();
  CookbookDBTools::create_list_db();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(favourites::add(testsupport::sampleRecipe("row" + std::to_string(i))));
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(testsupport::sampleRecipe("row" + std::to_string(i))));
  }
  const Ids favouritesWithoutRow = writeRecords(CookItemArchive::kFavoriteFolder, "norow", 30);
  const Ids listWithoutRow = writeRecords(CookItemArchive::kListFolder, "norow", 30);
  const std::size_t readBefore = CookItemArchive::archiveReadCount();

  launch(/*waitForStartupWork=*/false);
  EXPECT_EQ(CookItemArchive::archiveReadCount(), readBefore) << "records read before the first frame";
  EXPECT_EQ(favouriteRows().size(), 20u);

  settle(*delegate);
  for (const std::string& id : favouritesWithoutRow) EXPECT_EQ(favouriteRows().count(id), 1u) << id;
  for (const std::string& id : listWithoutRow) EXPECT_EQ(listRows().count(id), 1u) << id;
}

}  // namespace
}  // namespace apptest

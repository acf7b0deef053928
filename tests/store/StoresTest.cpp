// The favourites, shopping-list and keyword stores on real SQLite files in a temporary home.

#include "store/ClearMark.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/DamagedStores.h"
#include "store/Favourites.h"
#include "store/KeywordDataBase.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "support/ReplacedStores.h"
#include "support/DamagedFile.h"
#include "support/FilePermissions.h"
#include "support/LogCapture.h"
#include "support/SampleRecipe.h"
#include "support/StoreWithoutTable.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_set>

namespace {

CookItem recipe(const std::string& id, const std::string& name) {
  CookItem item = testsupport::sampleRecipe(id);
  item.cbName = name;
  return item;
}

template <class Row>
std::vector<std::string> idsOf(const std::vector<Row>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.cbId);
  return ids;
}

void writeNotADatabase(const std::filesystem::path& path) {
  ASSERT_TRUE(kit::files::writeAtomically(path, std::string(4096, 'x')));
}

// Keeps the first half of a file, as a write cut short would.
void cutToHalf(const std::filesystem::path& path) {
  const std::string whole = kit::files::readAll(path).value_or("");
  ASSERT_GT(whole.size(), 8192u);
  ASSERT_TRUE(kit::files::writeAtomically(path, whole.substr(0, whole.size() / 2)));
}

class FavouritesStore : public testsupport::KitTest {};
class ShoppingListStore : public testsupport::KitTest {};
class KeywordStore : public testsupport::KitTest {};
class StoresAtStartUp : public testsupport::KitTest {};

// --- Favourites ---

TEST_F(FavouritesStore, storesListsAndRemovesFavourites) {
  CookDataBase::create_cook_db();
  ASSERT_TRUE(CookDataBase::query_collect_all());
  EXPECT_TRUE(CookDataBase::query_collect_all()->empty());

  ASSERT_TRUE(CookDataBase::insert_collect(recipe("1", "one")));
  ASSERT_TRUE(CookDataBase::insert_collect(recipe("2", "two")));
  ASSERT_TRUE(CookDataBase::insert_collect(recipe("1", "one again")));  // moves to the head
  const auto all = *CookDataBase::query_collect_all();
  EXPECT_EQ(idsOf(all), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(all[0].cbName, "one again");
  EXPECT_EQ(all[0].cbSmallPic, "http://pics/1s.jpg");

  EXPECT_TRUE(CookDataBase::has_collect("2"));
  EXPECT_TRUE(CookDataBase::delete_collect("2"));
  EXPECT_FALSE(CookDataBase::has_collect("2"));
  EXPECT_TRUE(CookDataBase::delete_collect("never stored"));
  EXPECT_TRUE(CookDataBase::delete_collect_all());
  EXPECT_TRUE(CookDataBase::query_collect_all()->empty());
}

TEST_F(FavouritesStore, quotesAndSqlInValuesAreStoredAsGiven) {
  CookDataBase::create_cook_db();
  const CookItem tricky = recipe("it's'; drop table cook_collect; --", "Grandma's \"best\"");
  ASSERT_TRUE(CookDataBase::insert_collect(tricky));
  EXPECT_TRUE(CookDataBase::has_collect(tricky.cbId));
  EXPECT_FALSE(CookDataBase::has_collect("it"));
  EXPECT_EQ(CookDataBase::query_collect_all()->at(0).cbName, "Grandma's \"best\"");
  EXPECT_TRUE(CookDataBase::delete_collect(tricky.cbId));
  EXPECT_FALSE(CookDataBase::has_collect(tricky.cbId));
}

TEST_F(FavouritesStore, recordWithoutIdOrNameIsRefusedWithoutOpeningTheFile) {
  EXPECT_FALSE(CookDataBase::insert_collect(recipe("", "name")));
  EXPECT_FALSE(CookDataBase::insert_collect(recipe("1", "")));
  EXPECT_FALSE(kit::files::exists(CookDataBase::dataFilePath()));
}

// A kill between creating the file and its table leaves an empty file: the next start makes the
// table; a file that has it keeps its rows.
TEST_F(FavouritesStore, fileWithoutItsTableIsRepairedAndRowsAreKept) {
  ASSERT_TRUE(kit::files::writeAtomically(CookDataBase::dataFilePath(), ""));
  CookDataBase::create_cook_db();
  ASSERT_TRUE(CookDataBase::insert_collect(recipe("1", "one")));
  CookDataBase::create_cook_db();
  EXPECT_TRUE(CookDataBase::has_collect("1"));
  EXPECT_EQ(idsOf(*CookDataBase::query_collect_all()), (std::vector<std::string>{"1"}));
}

// At start-up a damaged file (no database at all, or cut to half its length) is set aside and the
// favourites start afresh; the app is told once.
TEST_F(FavouritesStore, aDamagedFileIsSetAsideAtStartUpAndMadeAfresh) {
  const auto path = CookDataBase::dataFilePath();
  for (const bool cutShort : {false, true}) {
    SCOPED_TRACE(cutShort ? "cut to half its length" : "no database");
    if (cutShort) {
      CookDataBase::create_cook_db();
      for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(CookDataBase::insert_collect(recipe(std::to_string(i), std::string(100, 'n'))));
      cutToHalf(path);
    } else {
      writeNotADatabase(path);
    }
    const std::string damaged = kit::files::readAll(path).value_or("");
    (void)store::takeReplacedStores();
    testsupport::LogCapture log;
    CookDataBase::create_cook_db();
    EXPECT_TRUE(log.contains("cook_collect.db is damaged; set aside as cook_collect.db.damaged"));
    // Beside the one set aside before, never over it.
    EXPECT_EQ(kit::files::readAll(path.string() + (cutShort ? ".damaged-2" : ".damaged")).value_or(""), damaged);
    EXPECT_EQ(testsupport::takeReplacedStores(), std::vector<std::string>{"收藏 -> cook_collect.db.damaged"});
    ASSERT_TRUE(CookDataBase::insert_collect(recipe("1", "one")));
    EXPECT_EQ(idsOf(CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{})),
              std::vector<std::string>{"1"});
    CookDataBase::create_cook_db();  // sound now: kept, nothing more to tell
    EXPECT_TRUE(store::takeReplacedStores().empty());
    EXPECT_TRUE(CookDataBase::has_collect("1"));
    ASSERT_TRUE(kit::files::remove(path));
  }
}

// Damage after start-up: every operation fails with its log line instead of pretending.
TEST_F(FavouritesStore, fileThatIsNotADatabase) {
  CookDataBase::create_cook_db();
  writeNotADatabase(CookDataBase::dataFilePath());
  testsupport::LogCapture log;
  EXPECT_FALSE(CookDataBase::insert_collect(recipe("1", "one")));
  EXPECT_FALSE(CookDataBase::delete_collect("1"));
  EXPECT_FALSE(CookDataBase::delete_collect_all());
  EXPECT_FALSE(CookDataBase::has_collect("1"));
  EXPECT_FALSE(CookDataBase::query_collect_all());
  for (const char* line :
       {"insert_collect db did not open!", "delete_collect db did not open!", "delete_collect_all db did not open!",
        "has_collect db did not open!", "query_collect_all db did not open!"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }
}

// A file whose table was made with other columns opens, but cannot be read: the lists report a
// failure (with the database's reason) rather than an empty list.
TEST_F(FavouritesStore, tableWithOtherColumnsReadsAsAFailureNotAsEmpty) {
  {
    SQLite::Database db(CookDataBase::dataFilePath().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table cook_collect(cbId text primary key)");
    db.exec("insert into cook_collect values('1')");
  }
  testsupport::LogCapture log;
  CookDataBase::create_cook_db();
  EXPECT_FALSE(CookDataBase::query_collect_all());
  EXPECT_TRUE(log.contains("cook_collect.db: no such column"));
  EXPECT_TRUE(CookDataBase::has_collect("1"));
}

// --- Shopping list ---

TEST_F(ShoppingListStore, createsItsFileOnFirstUse) {
  testsupport::LogCapture log;
  const auto path = CookbookDBTools::dbPath();
  EXPECT_TRUE(log.contains("创建成功")) << log.text();
  EXPECT_TRUE(kit::files::exists(path));
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
}

TEST_F(ShoppingListStore, rowsAndArchivesGoTogether) {
  for (const char* id : {"1", "2", "3"})
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe(id, "r'" + std::string(id))));
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_TRUE(CookbookDBTools::checkIfInListDB(recipe("2", "")));
  EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("2")->cbName, "r'2");

  // Adding a listed recipe again keeps its one row and place, and writes its archive afresh.
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe("2", "r'2 again")));
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("2")->cbName, "r'2 again");
  {
    // A list from an older build may hold a recipe twice: it is listed once, and one delete
    // removes both rows and the archive.
    SQLite::Database db(CookbookDBTools::dbPath().string(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO cook (cookid, cookname) VALUES('2', 'r''2')");
  }
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_TRUE(CookbookDBTools::deleteCookItemFromListDB(recipe("2", "")));
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"3", "1"}));
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromListWithCookID("2"));
  EXPECT_FALSE(CookbookDBTools::checkIfInListDB(recipe("2", "")));

  // Clearing removes every entry and nothing else: a record set aside as damaged stays.
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "list" / "5.damaged", "torn"));
  EXPECT_TRUE(CookbookDBTools::deleteAllCookItemFromListDB());
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  EXPECT_EQ(*kit::files::list(kit::Paths::documents() / "list"), std::vector<std::string>{"5.damaged"});
  EXPECT_TRUE(CookbookDBTools::deleteAllCookItemFromListDB()) << "an empty list clears";
}

// The list's ticks live in the entry's record. An add of a recipe already listed (the detail
// screen's recipe carries no ticks) keeps them; an add or a tick while the list cannot say whether
// the recipe is on it writes nothing over the record and fails; a tick on an entry removed
// meanwhile brings no record back.
TEST_F(ShoppingListStore, ticksOutliveAnAddAndAListThatCannotBeRead) {
  const auto file = kit::Paths::documents() / "cookbook.db";
  const auto away = kit::Paths::documents() / "away";
  struct Unreadable {
    const char* name;
    std::function<void()> make, undo;
  };
  const Unreadable unreadables[] = {
      {"the file unreadable", [&] { ::chmod(file.c_str(), 0); }, [&] { ::chmod(file.c_str(), 0600); }},
      {"a link whose target is gone",
       [&] {
         ASSERT_TRUE(kit::files::move(file, away));
         std::filesystem::create_symlink(away.string() + ".unmounted", file);
       },
       [&] {
         ASSERT_TRUE(kit::files::remove(file));
         ASSERT_TRUE(kit::files::move(away, file));
       }},
  };
  CookItem listed = recipe("10010", "宫保鸡丁");
  listed.preparesList = {"鸡胸肉:300g", "花生米:50g", "干辣椒:10个"};
  listed.doneList = {};
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(listed));
  CookItem ticked = listed;
  ticked.doneList = {"鸡胸肉:300g", "花生米:50g"};
  ASSERT_TRUE(CookbookDBTools::saveTicks(ticked));
  const auto ticks = [] {
    return CookItemArchive::readRecord(CookItemArchive::kListFolder, "10010").value_or(CookItem{}).doneList;
  };
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(listed));
  EXPECT_EQ(ticks(), ticked.doneList);
  for (const Unreadable& unreadable : unreadables) {
    SCOPED_TRACE(unreadable.name);
    unreadable.make();
    {
      testsupport::PermissionsApply asAUser;
      EXPECT_FALSE(CookbookDBTools::addCookItemToListDB(listed));
      EXPECT_FALSE(CookbookDBTools::saveTicks(listed));
    }
    EXPECT_EQ(ticks(), ticked.doneList);
    unreadable.undo();
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), std::vector<std::string>{"10010"});
  }
  ASSERT_TRUE(CookbookDBTools::deleteCookItemFromListDB(listed));
  EXPECT_FALSE(CookbookDBTools::saveTicks(ticked));
  EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / "list" / "10010"));
}

// A recipe of any id that can name a file is added and ticked: the atomic write's temporary name
// fits the file-name limit however long the id (Chinese ones cut between characters).
TEST_F(ShoppingListStore, anEntryOfAnyIdLengthIsAddedAndTicked) {
  std::string chinese;
  for (int i = 0; i < 85; ++i) chinese += "宫";
  favourites::openAtStartUp();
  for (const std::string& id : {std::string(245, 'a'), std::string(246, 'b'), std::string(255, 'c'), chinese}) {
    SCOPED_TRACE(id.size());
    CookItem entry = recipe(id, "长");
    entry.preparesList = {"鸡胸肉:300g"};
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(entry));
    entry.doneList = entry.preparesList;
    EXPECT_TRUE(CookbookDBTools::saveTicks(entry));
    EXPECT_EQ(CookItemArchive::readRecord(CookItemArchive::kListFolder, id).value_or(CookItem{}).doneList,
              entry.doneList);
    EXPECT_TRUE(favourites::add(entry));
  }
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID().size(), 4u);
  EXPECT_EQ(CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{}).size(), 4u);
}

// Every add looks its recipe up by id: the list has an index on it, a list an existing home made
// without one gets it at launch, and its rows read as before.
TEST_F(ShoppingListStore, theListIsIndexedByRecipeId) {
  const auto file = kit::Paths::documents() / "cookbook.db";
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing home's list" : "a new list");
    if (existing) {
      SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db.exec("CREATE TABLE cook (cookid text, cookname text)");
      db.exec("INSERT INTO cook (cookid, cookname) VALUES ('1', 'one')");
    }
    CookbookDBTools::create_list_db();
    SQLite::Database db(file.string());
    SQLite::Statement plan(db, "EXPLAIN QUERY PLAN SELECT 1 FROM cook WHERE cookid = '1'");
    ASSERT_TRUE(plan.executeStep());
    EXPECT_NE(plan.getColumn(3).getString().find("INDEX"), std::string::npos) << plan.getColumn(3).getString();
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID().size(), existing ? 1u : 0u);
    ASSERT_TRUE(kit::files::remove(file));
  }
}

TEST_F(ShoppingListStore, fileWithoutItsTableIsRepaired) {
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "cookbook.db", ""));
  testsupport::LogCapture log;
  const bool added = CookbookDBTools::addCookItemToListDB(recipe("1", "one"));
  EXPECT_TRUE(log.contains("创建成功")) << log.text();
  ASSERT_TRUE(added);
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"1"}));
}

// A row that cannot be deleted keeps its archive: the list never holds a recipe without its record.
TEST_F(ShoppingListStore, failedRowDeleteKeepsTheArchive) {
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe("1", "one")));
  {
    SQLite::Database db(CookbookDBTools::dbPath().string(), SQLite::OPEN_READWRITE);
    db.exec("CREATE TRIGGER keep BEFORE DELETE ON cook BEGIN SELECT RAISE(ABORT, 'kept'); END");
  }
  EXPECT_FALSE(CookbookDBTools::deleteCookItemFromListDB(recipe("1", "")));
  EXPECT_TRUE(CookbookDBTools::checkIfInListDB(recipe("1", "")));
  ASSERT_TRUE(CookItemArchive::restoreCookItemFromListWithCookID("1"));
  EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("1")->cbName, "one");
}

TEST_F(ShoppingListStore, recordsWithoutAUsableIdAreRefused) {
  for (const std::string& id : {std::string(), std::string("../cookbook.db"), std::string("..")}) {
    EXPECT_FALSE(CookbookDBTools::addCookItemToListDB(recipe(id, "x"))) << id;
    EXPECT_FALSE(CookbookDBTools::checkIfInListDB(recipe(id, "x"))) << id;
  }
  EXPECT_FALSE(CookbookDBTools::deleteCookItemFromListDB(recipe("", "x")));
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  SQLite::Database db(CookbookDBTools::dbPath().string());
  EXPECT_EQ(db.execAndGet("select count(*) from cook").getInt(), 0);
}

TEST_F(ShoppingListStore, addFailsWhenTheArchiveCannotBeWrittenAndLeavesNoRow) {
  ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe("1", "one")));
  // A file where the "list" folder should be: no archive can be written.
  ASSERT_TRUE(kit::files::remove(kit::Paths::documents() / "list"));
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "list", "in the way"));
  EXPECT_FALSE(CookbookDBTools::addCookItemToListDB(recipe("1", "one")));
  EXPECT_FALSE(CookbookDBTools::addCookItemToListDB(recipe("2", "two")));
  EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"1"}));
}

TEST_F(ShoppingListStore, addFailsWhenTheRowCannotBeWritten) {
  writeNotADatabase(CookbookDBTools::dbPath());
  testsupport::LogCapture log;
  EXPECT_FALSE(CookbookDBTools::addCookItemToListDB(recipe("1", "one")));
  EXPECT_TRUE(log.contains("插入失败 one")) << log.text();
  EXPECT_FALSE(CookItemArchive::restoreCookItemFromListWithCookID("1")) << "no archive without its row";
  EXPECT_FALSE(CookbookDBTools::checkIfInListDB(recipe("1", "one")));
  EXPECT_TRUE(CookbookDBTools::restoreAllCookbookID().empty());
  EXPECT_FALSE(CookbookDBTools::deleteAllCookItemFromListDB());
}

// At start-up a damaged list (any kind of damage) is set aside and made afresh; the entries whose
// records survive in "list" come back, the last added first, and the app is told once.
TEST_F(ShoppingListStore, aDamagedFileIsSetAsideAtStartUpAndTheListComesBackFromItsRecords) {
  const auto path = kit::Paths::documents() / "cookbook.db";
  const auto listFolder = kit::Paths::documents() / CookItemArchive::kListFolder;
  for (const auto damage : testsupport::kEveryDamage) {
    SCOPED_TRACE(testsupport::describe(damage));
    const auto added = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 1; i <= 3; ++i) {
      const std::string id = std::to_string(i);
      ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe(id, "r" + id)));
      std::filesystem::last_write_time(listFolder / id, added + std::chrono::minutes(i));
    }
    {
      // Rows whose records are gone, enough to give the file pages to cut.
      SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
      db.exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
          "INSERT INTO cook SELECT 'gone' || i, printf('%.100c', 'x') FROM n");
    }
    testsupport::damageFile(path, damage);
    (void)store::takeReplacedStores();
    testsupport::LogCapture log;
    CookbookDBTools::create_list_db();
    EXPECT_TRUE(log.contains("cookbook.db is damaged; set aside as cookbook.db.damaged"));
    EXPECT_TRUE(kit::files::exists(path.string() + ".damaged"));
    EXPECT_EQ(testsupport::takeReplacedStores(), std::vector<std::string>{"购物清单 -> cookbook.db.damaged"});
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(CookItemArchive::restoreCookItemFromListWithCookID("2")->cbName, "r2");
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(recipe("4", "r4")));
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID().front(), "4");
    CookbookDBTools::create_list_db();  // sound now: kept, nothing more to tell
    EXPECT_TRUE(store::takeReplacedStores().empty());
    EXPECT_EQ(CookbookDBTools::restoreAllCookbookID().size(), 4u);
    ASSERT_TRUE(CookbookDBTools::deleteAllCookItemFromListDB());
    ASSERT_TRUE(kit::files::remove(path));
  }
}

// The favourites made afresh get back the favourites whose records survive, as the list does.
TEST_F(FavouritesStore, aFolderInTheFilesPlaceIsSetAsideAndTheFavouritesComeBackFromTheirRecords) {
  favourites::openAtStartUp();
  ASSERT_TRUE(favourites::add(recipe("7", "seven")));
  testsupport::damageFile(CookDataBase::dataFilePath(), testsupport::Damage::Folder);
  (void)store::takeReplacedStores();
  favourites::openAtStartUp();
  EXPECT_EQ(testsupport::takeReplacedStores(), std::vector<std::string>{"收藏 -> cook_collect.db.damaged"});
  EXPECT_EQ(idsOf(CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{})),
            std::vector<std::string>{"7"});
  EXPECT_TRUE(favourites::add(recipe("1", "one")));
  EXPECT_TRUE(CookDataBase::has_collect("1"));
}

// --- Both stores at start-up ---

// A store of rows beside its records, as the launch opens it.
struct RowsAndRecords {
  const char* name;
  std::filesystem::path file;
  const char* folder;
  bool (*add)(const CookItem&);
  void (*openAtStartUp)();
  std::vector<std::string> (*listed)();
  bool (*remove)(const std::string& id);  // the user's removal
  bool (*clear)();                        // the user's removal of every entry
};

std::vector<RowsAndRecords> storesWithRecords() {
  return {
      {"favourites", CookDataBase::dataFilePath(), CookItemArchive::kFavoriteFolder, favourites::add,
       favourites::openAtStartUp,
       [] { return idsOf(CookDataBase::query_collect_all().value_or(std::vector<FavouriteRow>{})); },
       favourites::remove, favourites::removeAll},
      {"shopping list", kit::Paths::documents() / "cookbook.db", CookItemArchive::kListFolder,
       CookbookDBTools::addCookItemToListDB, CookbookDBTools::create_list_db, CookbookDBTools::restoreAllCookbookID,
       [](const std::string& id) { return CookbookDBTools::deleteCookItemFromListDB(recipe(id, "")); },
       CookbookDBTools::deleteAllCookItemFromListDB},
  };
}

// The ways a records folder is away while the user's home is there: a link whose target is gone
// (a disk not mounted), the folder missing as a whole, no right to read it. `make` sends the folder
// away (to `elsewhere` where it moves), `comeBackFrom` brings it back.
struct AwayFolder {
  const char* name;
  std::function<void(const std::filesystem::path& folder, const std::filesystem::path& elsewhere)> make;
};

const AwayFolder kAwayFolders[] = {
    {"a link whose target is gone",
     [](const auto& folder, const auto& elsewhere) {
       ASSERT_TRUE(kit::files::move(folder, elsewhere));
       // The link names where the records' disk is mounted, and it is not.
       std::filesystem::create_directory_symlink(elsewhere.string() + ".unmounted", folder);
     }},
    {"missing as a whole",
     [](const auto& folder, const auto& elsewhere) { ASSERT_TRUE(kit::files::move(folder, elsewhere)); }},
    {"no right to read it", [](const auto& folder, const auto&) { ::chmod(folder.c_str(), 0); }},
};

void comeBackFrom(const std::filesystem::path& elsewhere, const std::filesystem::path& folder) {
  ::chmod(folder.c_str(), 0700);
  if (kit::files::exists(elsewhere)) {
    ASSERT_TRUE(kit::files::remove(folder));  // the link, not its target
    ASSERT_TRUE(kit::files::move(elsewhere, folder));
  }
}

// SQLite reads a missing or empty file, or one without the store's table, as a sound empty
// database: the launch makes the table, and the entries come back from their records, the last
// added first. Nothing was lost, so nothing is told. A record that does not decode (not an archive,
// a field of the wrong kind) has no row in the new table: it is set aside beside the others, never
// removed, at this launch or a later one, and an earlier one set aside under its name stays too.
TEST_F(StoresAtStartUp, aStoreWithoutItsTableGetsItsEntriesBackFromTheirRecords) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    for (const auto how : testsupport::kEveryNoTable) {
      SCOPED_TRACE(std::string(entries.name) + ", " + testsupport::describe(how));
      entries.openAtStartUp();
      const auto added = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
      for (int i = 1; i <= 3; ++i) {
        const std::string id = std::to_string(i);
        ASSERT_TRUE(entries.add(recipe(id, "r" + id)));
        std::filesystem::last_write_time(folder / id, added + std::chrono::minutes(i));
      }
      const std::string notAnArchive = "no record";
      std::string wrongKind = kit::files::readAll(folder / "1").value_or("");
      ASSERT_NE(wrongKind.find("\"cbName\": \"r1\""), std::string::npos) << wrongKind;
      wrongKind.replace(wrongKind.find("\"cbName\": \"r1\""), 15, "\"cbName\": 8");
      ASSERT_TRUE(kit::files::writeAtomically(folder / "9", notAnArchive));
      ASSERT_TRUE(kit::files::writeAtomically(folder / "8", wrongKind));
      testsupport::dropTable(entries.file, how);
      (void)store::takeReplacedStores();

      testsupport::LogCapture log;
      entries.openAtStartUp();
      EXPECT_EQ(entries.listed(), (std::vector<std::string>{"3", "2", "1"}));
      EXPECT_EQ(kit::files::readAll(folder / "9.damaged").value_or(""), notAnArchive);
      EXPECT_EQ(kit::files::readAll(folder / "8.damaged").value_or(""), wrongKind);
      EXPECT_EQ(log.count("does not decode"), 2u) << log.text();
      EXPECT_TRUE(store::takeReplacedStores().empty());
      ASSERT_TRUE(kit::files::writeAtomically(folder / "9", notAnArchive + " again"));  // without a row
      entries.openAtStartUp();  // the next launch finds the table it made
      EXPECT_EQ(entries.listed(), (std::vector<std::string>{"3", "2", "1"}));
      EXPECT_EQ(kit::files::readAll(folder / "9.damaged").value_or(""), notAnArchive);
      EXPECT_EQ(kit::files::readAll(folder / "9.damaged-2").value_or(""), notAnArchive + " again");
      EXPECT_EQ(kit::files::readAll(folder / "8.damaged").value_or(""), wrongKind);
      EXPECT_EQ(log.count("does not decode"), 3u) << log.text();

      ASSERT_TRUE(kit::files::remove(entries.file));
      ASSERT_TRUE(kit::files::remove(folder));
    }
  }
}

// A records folder that cannot be listed (a link whose target is gone, as with a disk not mounted;
// the folder missing as a whole; no right to read it) says nothing of which entries have their
// record: a launch removes no row and makes no table it would fill from a folder that is there but
// cannot be read; once the folder is back, every entry and record is there.
TEST_F(StoresAtStartUp, aRecordsFolderThatCannotBeListedRemovesNothing) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto elsewhere = kit::Paths::documents() / "elsewhere";
    for (const AwayFolder& away : kAwayFolders) {
      for (const bool withTable : {true, false}) {
        // A table made while the folder is missing as a whole is a first start's: nothing to keep.
        if (!withTable && std::string_view(away.name) == "missing as a whole") continue;
        SCOPED_TRACE(std::string(entries.name) + ", " + away.name + (withTable ? "" : ", the table missing"));
        entries.openAtStartUp();
        for (int i = 1; i <= 7; ++i) ASSERT_TRUE(entries.add(recipe(std::to_string(i), "r" + std::to_string(i))));
        if (!withTable) testsupport::dropTable(entries.file, testsupport::NoTable::NoFile);
        away.make(folder, elsewhere);
        {
          testsupport::LogCapture log;
          testsupport::PermissionsApply asAUser;
          entries.openAtStartUp();
          EXPECT_FALSE(log.contains("a row without its record")) << log.text();
          EXPECT_FALSE(log.contains("a record without its row")) << log.text();
          EXPECT_LE(log.count("cannot list"), 1u) << log.text();
        }
        comeBackFrom(elsewhere, folder);
        entries.openAtStartUp();
        EXPECT_EQ(entries.listed().size(), 7u);
        EXPECT_EQ(CookItemArchive::recordIds(entries.folder).value_or(std::unordered_set<std::string>{}).size(), 7u);

        ASSERT_TRUE(kit::files::remove(entries.file));
        ASSERT_TRUE(kit::files::remove(folder));
      }
    }
  }
}

// A table made while some records could not be opened (the list folder at 0644, listed but not
// looked into; three favourites another user's, as restored from a backup) holds the entries that
// read back, and the launch says the store cannot be read. The others are records without their
// row: kept, and taken back in at the first launch that reads them. None is lost.
TEST_F(StoresAtStartUp, aTableMadeWhileRecordsCouldNotBeReadLosesNone) {
  using std::filesystem::perms;
  struct Unread {
    const char* name;
    int kept, unread;
    std::function<void(const std::filesystem::path& folder, std::vector<std::unique_ptr<testsupport::ModeFor>>&)> make;
  };
  const Unread unreads[] = {
      {"the folder at 0644", 6, 6,
       [](const auto& folder, auto& modes) {
         modes.push_back(std::make_unique<testsupport::ModeFor>(
             folder, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read));
       }},
      {"three records the user may not read", 7, 3,
       [](const auto& folder, auto& modes) {
         for (const char* id : {"2", "4", "6"}) {
           modes.push_back(std::make_unique<testsupport::ModeFor>(folder / id, perms::none));
         }
       }},
  };
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    for (const Unread& unread : unreads) {
      SCOPED_TRACE(std::string(entries.name) + ", " + unread.name);
      entries.openAtStartUp();
      for (int i = 1; i <= unread.kept; ++i)
        ASSERT_TRUE(entries.add(recipe(std::to_string(i), "r" + std::to_string(i))));
      ASSERT_TRUE(kit::files::remove(entries.file));  // the table lost
      (void)store::takeUnreadableStores();
      {
        std::vector<std::unique_ptr<testsupport::ModeFor>> modes;
        unread.make(folder, modes);
        testsupport::LogCapture log;
        testsupport::PermissionsApply asAUser;
        entries.openAtStartUp();
        EXPECT_EQ(entries.listed().size(), static_cast<std::size_t>(unread.kept - unread.unread));
        EXPECT_EQ(log.count("kept, not read"), static_cast<std::size_t>(unread.unread)) << log.text();
        EXPECT_EQ(store::takeUnreadableStores().size(), 1u) << "the launch says so, once";
      }
      testsupport::LogCapture log;
      entries.openAtStartUp();  // the records read again
      EXPECT_EQ(entries.listed().size(), static_cast<std::size_t>(unread.kept));
      EXPECT_EQ(CookItemArchive::recordIds(entries.folder)->size(), static_cast<std::size_t>(unread.kept));
      // Told in one line for them all.
      const std::string tookBack = unread.unread == 1 ? std::string("took back a record of ")
                                                      : "took back " + std::to_string(unread.unread) + " records of ";
      EXPECT_EQ(log.count(tookBack), 1u) << log.text();
      EXPECT_FALSE(log.contains("removed")) << log.text();

      ASSERT_TRUE(kit::files::remove(entries.file));
      ASSERT_TRUE(kit::files::remove(folder));
    }
  }
}

// A records folder gone as a whole keeps every row; an add then makes the folder anew with only its
// own record. The rows whose records are away stay through the launches that follow, and when the
// old records are put back every entry is whole again.
TEST_F(StoresAtStartUp, aRecordsFolderGoneAndAnAddLosesNoEntry) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    SCOPED_TRACE(entries.name);
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto away = kit::Paths::documents() / "away";
    entries.openAtStartUp();
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(entries.add(recipe(std::to_string(i), "r" + std::to_string(i))));
    ASSERT_TRUE(kit::files::move(folder, away));
    testsupport::LogCapture log;
    entries.openAtStartUp();
    ASSERT_TRUE(entries.add(recipe("6", "r6")));
    EXPECT_EQ(entries.listed().size(), 6u);
    entries.openAtStartUp();
    EXPECT_EQ(entries.listed().size(), 6u);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(kit::files::move(away / std::to_string(i), folder / std::to_string(i)));
    entries.openAtStartUp();
    EXPECT_EQ(entries.listed(), (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(CookItemArchive::recordIds(entries.folder)->size(), 6u);
    EXPECT_FALSE(log.contains("removed")) << log.text();

    ASSERT_TRUE(kit::files::remove(entries.file));
    ASSERT_TRUE(kit::files::remove(folder));
    ASSERT_TRUE(kit::files::remove(away));
  }
}

// A records folder away while an add makes a new one in its place: a removal of an entry whose
// record is in the folder away is accepted, and stays done when the old records come back, into the
// new folder or as the folder in its place; the add is kept.
TEST_F(StoresAtStartUp, aRemovalWhileItsRecordIsAwayStaysDoneWhenItComesBack) {
  const struct {
    const char* name;
    bool replacesNewFolder;
  } comebacks[] = {{"into the new folder", false}, {"as the folder in its place", true}};
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto away = kit::Paths::documents() / "away";
    for (const auto& comeback : comebacks) {
      SCOPED_TRACE(std::string(entries.name) + ", the records back " + comeback.name);
      entries.openAtStartUp();
      for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
      ASSERT_TRUE(kit::files::move(folder, away));
      entries.openAtStartUp();
      ASSERT_TRUE(entries.add(recipe("4", "r4")));
      ASSERT_TRUE(entries.remove("2"));
      if (comeback.replacesNewFolder) {
        ASSERT_TRUE(kit::files::remove(folder));
        ASSERT_TRUE(kit::files::move(away, folder));
      } else {
        for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(kit::files::move(away / id, folder / id));
      }
      for (int launch = 1; launch <= 2; ++launch) {
        entries.openAtStartUp();
        const auto listed = entries.listed();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "2"), 0) << "launch " << launch;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "4"), 1) << "launch " << launch;
        EXPECT_FALSE(kit::files::exists(folder / "2")) << "launch " << launch;
      }
      EXPECT_EQ(CookItemArchive::recordIds(entries.folder)->size(), comeback.replacesNewFolder ? 2u : 3u);

      ASSERT_TRUE(kit::files::remove(entries.file));
      ASSERT_TRUE(kit::files::remove(folder));
      ASSERT_TRUE(kit::files::remove(away));
    }
  }
}

// Loses an entry's row, its record kept, as a damaged table or a row lost in it leaves the store.
void loseRow(const RowsAndRecords& entries, const std::string& id) {
  const bool favourites = std::string_view(entries.folder) == CookItemArchive::kFavoriteFolder;
  SQLite::Database db(entries.file.string(), SQLite::OPEN_READWRITE);
  SQLite::Statement lose(db,
                         favourites ? "DELETE FROM cook_collect WHERE cbId = ?" : "DELETE FROM cook WHERE cookid = ?");
  lose.bind(1, id);
  ASSERT_EQ(lose.exec(), 1) << id;
}

std::filesystem::path removalsOfRecordsAway(const RowsAndRecords& entries) {
  return kit::Paths::documents() / (std::string(entries.folder) + ".removed");
}

// The user's removal of "2" while the records folder is away: an add ("4") makes the folder anew,
// and the id of the record away is kept for when it is back.
void removeWhileItsRecordIsAway(const RowsAndRecords& entries) {
  ASSERT_TRUE(kit::files::move(kit::Paths::documents() / entries.folder, kit::Paths::documents() / "away"));
  entries.openAtStartUp();
  ASSERT_TRUE(entries.add(recipe("4", "r4")));
  ASSERT_TRUE(entries.remove("2"));
  ASSERT_TRUE(kit::files::exists(removalsOfRecordsAway(entries)));
}

// An entry the user adds again after removing it is the user's: neither a removal left waiting for
// its record away nor a clear's mark left behind takes it. When it then loses its row, the launch
// gives its record the row back; and no removal is left waiting once each is done or moot.
TEST_F(StoresAtStartUp, anEntryAddedAgainIsNeverTakenByAnEarlierRemoval) {
  const struct {
    const char* name;
    std::function<void(const RowsAndRecords&)> removeEarlier;  // removes "2", maybe others with it
    std::function<void(const RowsAndRecords&)> afterTheAdd;    // none: the row is lost straight away
  } removals[] = {
      {"removed while its record was away", removeWhileItsRecordIsAway, {}},
      {"removed while its record was away, still named as earlier versions left it", removeWhileItsRecordIsAway,
       [](const RowsAndRecords& entries) {
         ASSERT_TRUE(kit::files::writeAtomically(removalsOfRecordsAway(entries), std::string("2\0", 2)));
         entries.openAtStartUp();
       }},
      {"cleared, the clear's mark left behind and back",
       [](const RowsAndRecords& entries) {
         ASSERT_TRUE(entries.clear());
         ASSERT_TRUE(clearMark::write(entries.folder, {"1", "2", "3"}));
         entries.openAtStartUp();
       },
       {}},
      {"cleared, the clear cut short once it had marked one",
       [](const RowsAndRecords& entries) {
         ASSERT_TRUE(clearMark::write(entries.folder, {"1", "2", "3"}));
         ASSERT_TRUE(CookItemArchive::markForRemoval(entries.folder, "1").value_or(false));
         entries.openAtStartUp();
       },
       {}},
  };
  for (const RowsAndRecords& entries : storesWithRecords()) {
    for (const auto& removal : removals) {
      SCOPED_TRACE(std::string(entries.name) + ", " + removal.name);
      entries.openAtStartUp();
      for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
      ASSERT_NO_FATAL_FAILURE(removal.removeEarlier(entries));
      ASSERT_TRUE(entries.add(recipe("2", "r2 again")));
      if (removal.afterTheAdd) {
        ASSERT_NO_FATAL_FAILURE(removal.afterTheAdd(entries));
      }
      ASSERT_NO_FATAL_FAILURE(loseRow(entries, "2"));
      entries.openAtStartUp();

      const auto listed = entries.listed();
      EXPECT_EQ(std::count(listed.begin(), listed.end(), "2"), 1);
      const auto record = CookItemArchive::readRecord(entries.folder, "2");
      EXPECT_TRUE(record && *record == recipe("2", "r2 again"))
          << (record ? record->cbName : record.error().describe());
      EXPECT_FALSE(kit::files::exists(removalsOfRecordsAway(entries)))
          << kit::files::readAll(removalsOfRecordsAway(entries)).value_or("");

      for (const char* left : {"away", entries.folder}) (void)kit::files::remove(kit::Paths::documents() / left);
      (void)kit::files::remove(removalsOfRecordsAway(entries));
      ASSERT_TRUE(kit::files::remove(entries.file));
    }
  }
}

// An add of an entry removed while its record was away is refused while the removal's id cannot be
// taken out of the list that keeps it (no right to read it): nothing is written, and the add goes
// through once the list reads.
TEST_F(StoresAtStartUp, anAddThatCannotForgetAnEarlierRemovalIsRefused) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    SCOPED_TRACE(entries.name);
    entries.openAtStartUp();
    for (const char* id : {"1", "2"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
    ASSERT_NO_FATAL_FAILURE(removeWhileItsRecordIsAway(entries));
    {
      testsupport::ModeFor unreadable(removalsOfRecordsAway(entries), std::filesystem::perms::none);
      testsupport::PermissionsApply asAUser;
      EXPECT_FALSE(entries.add(recipe("2", "r2 again")));
    }
    EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / entries.folder / "2"));
    EXPECT_EQ(entries.listed(), (std::vector<std::string>{"4", "1"}));
    EXPECT_TRUE(entries.add(recipe("2", "r2 again")));
    EXPECT_FALSE(kit::files::exists(removalsOfRecordsAway(entries)));

    for (const char* left : {"away", entries.folder}) ASSERT_TRUE(kit::files::remove(kit::Paths::documents() / left));
    ASSERT_TRUE(kit::files::remove(entries.file));
  }
}

// A table made again from the records (its file lost) never brings back an entry the user removed
// while its record was away, now back in the folder: with the removal's mark read, that record is
// removed first; with the mark set aside as unreadable (emptied), any record may be the removed one,
// so none is given a row and the launch says so, naming the mark; once the user moves that copy
// away, the next launch makes the table from them all. Entries added meanwhile stay.
TEST_F(StoresAtStartUp, aTableMadeAgainBringsBackNoEntryTheUserRemoved) {
  const struct {
    const char* name;
    bool markSetAside;
  } marks[] = {{"its removal's mark read", false}, {"its removal's mark set aside", true}};
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto away = kit::Paths::documents() / "away";
    for (const auto& mark : marks) {
      SCOPED_TRACE(std::string(entries.name) + ", " + mark.name);
      entries.openAtStartUp();
      for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
      ASSERT_NO_FATAL_FAILURE(removeWhileItsRecordIsAway(entries));
      for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(kit::files::move(away / id, folder / id));
      if (mark.markSetAside) {
        ASSERT_TRUE(kit::files::writeAtomically(removalsOfRecordsAway(entries), ""));
        entries.openAtStartUp();
        ASSERT_EQ(store::takeSetAsideMarks().size(), 1u);
      }
      ASSERT_TRUE(kit::files::remove(entries.file));
      (void)store::takeNotPutBack();

      entries.openAtStartUp();
      auto listed = entries.listed();
      EXPECT_EQ(std::count(listed.begin(), listed.end(), "2"), 0) << "a removed entry came back";
      const auto notPutBack = store::takeNotPutBack();
      if (mark.markSetAside) {
        EXPECT_TRUE(listed.empty());
        ASSERT_EQ(notPutBack.size(), 1u);
        EXPECT_EQ(notPutBack[0].marks, std::string(entries.folder) + ".removed.damaged");
        EXPECT_TRUE(kit::files::exists(folder / "2")) << "the records stay for the user's word";
        ASSERT_TRUE(kit::files::move(kit::Paths::documents() / notPutBack[0].marks, away / "mark"));
        entries.openAtStartUp();
        EXPECT_EQ(entries.listed().size(), 4u) << "the user moved the mark away: every record is back";
      } else {
        EXPECT_EQ(listed, (std::vector<std::string>{"4", "3", "1"}));
        EXPECT_TRUE(notPutBack.empty());
        EXPECT_FALSE(kit::files::exists(folder / "2"));
      }

      ASSERT_TRUE(kit::files::remove(entries.file));
      ASSERT_TRUE(kit::files::remove(folder));
      ASSERT_TRUE(kit::files::remove(away));
    }
  }
}

// A damaged store file is set aside at launch, but a store that cannot be made again from its
// records (the folder a link whose target is gone) was not rebuilt: the launch says it cannot be
// read, never that it was made afresh. Once the records are back, the store is made from them.
TEST_F(StoresAtStartUp, aDamagedStoreNotMadeAgainIsToldUnreadableNotRebuilt) {
  const std::pair<const char*, std::string> named[] = {{"favourites", "收藏"}, {"shopping list", "购物清单"}};
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto elsewhere = kit::Paths::documents() / "elsewhere";
    const std::string& name = (std::string_view(entries.name) == named[0].first ? named[0] : named[1]).second;
    SCOPED_TRACE(entries.name);
    entries.openAtStartUp();
    for (const char* id : {"1", "2"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
    writeNotADatabase(entries.file);
    kAwayFolders[0].make(folder, elsewhere);
    (void)store::takeReplacedStores();
    (void)store::takeUnreadableStores();
    entries.openAtStartUp();
    EXPECT_TRUE(store::takeReplacedStores().empty());
    const auto unreadable = store::takeUnreadableStores();
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].what, name);

    comeBackFrom(elsewhere, folder);
    entries.openAtStartUp();
    EXPECT_EQ(entries.listed(), (std::vector<std::string>{"2", "1"}));
    ASSERT_TRUE(kit::files::remove(entries.file));
    ASSERT_TRUE(kit::files::remove(folder));
  }
}

// The user's removal of an entry whose records folder cannot be looked in (a link whose target is
// gone, the folder missing as a whole, no right to read it) is refused, the entry whole: the row
// removed alone would let a later launch take the record back in. Once the folder is back the
// removal goes through, and no launch brings the entry back.
TEST_F(StoresAtStartUp, aRemovalWhoseRecordCannotBeMarkedIsRefusedAndNeverUndone) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    const auto folder = kit::Paths::documents() / entries.folder;
    const auto elsewhere = kit::Paths::documents() / "elsewhere";
    for (const AwayFolder& away : kAwayFolders) {
      SCOPED_TRACE(std::string(entries.name) + ", " + away.name);
      entries.openAtStartUp();
      for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(entries.add(recipe(id, std::string("r") + id)));
      away.make(folder, elsewhere);
      {
        testsupport::PermissionsApply asAUser;
        EXPECT_FALSE(entries.remove("2"));
      }
      EXPECT_EQ(entries.listed(), (std::vector<std::string>{"3", "2", "1"}));
      comeBackFrom(elsewhere, folder);
      EXPECT_TRUE(entries.remove("2"));
      entries.openAtStartUp();
      EXPECT_EQ(entries.listed(), (std::vector<std::string>{"3", "1"}));
      EXPECT_EQ(CookItemArchive::recordIds(entries.folder)->size(), 2u);

      ASSERT_TRUE(kit::files::remove(entries.file));
      ASSERT_TRUE(kit::files::remove(folder));
    }
  }
}

// An add while the store cannot say whether the recipe is in it (its file unreadable) is refused
// and writes nothing over the record that may be there.
TEST_F(StoresAtStartUp, anAddTheStoreCannotCheckWritesOverNoRecord) {
  for (const RowsAndRecords& entries : storesWithRecords()) {
    SCOPED_TRACE(entries.name);
    entries.openAtStartUp();
    ASSERT_TRUE(entries.add(recipe("1", "kept")));
    {
      testsupport::ModeFor unreadable(entries.file, std::filesystem::perms::none);
      testsupport::PermissionsApply asAUser;
      EXPECT_FALSE(entries.add(recipe("1", "written over")));
    }
    EXPECT_EQ(CookItemArchive::readRecord(entries.folder, "1").value_or(CookItem{}).cbName, "kept");
    EXPECT_EQ(entries.listed(), std::vector<std::string>{"1"});
  }
}

// A record's removal mark fits a file name however long the record's name: the removal of one
// named with up to 255 bytes (Chinese ones cut between characters) goes through, one a kill cut
// short after its mark is finished at the next launch, and a clear takes them too. The records are
// put in place as a restored backup would, and taken back in at launch.
TEST_F(StoresAtStartUp, aRemovalWorksHoweverLongTheRecordsName) {
  std::string chinese;
  for (int i = 0; i < 84; ++i) chinese += "宫";
  const std::string removed[] = {std::string(246, 'a'), std::string(250, 'c')};
  const std::string cutShort = std::string(247, 'b');
  const std::string cleared[] = {chinese + "xyz", "short"};
  for (const RowsAndRecords& entries : storesWithRecords()) {
    SCOPED_TRACE(entries.name);
    entries.openAtStartUp();
    for (const auto& ids :
         {std::vector<std::string>(std::begin(removed), std::end(removed)), std::vector<std::string>{cutShort},
          std::vector<std::string>(std::begin(cleared), std::end(cleared))}) {
      for (const std::string& id : ids) {
        const auto folder = kit::Paths::documents() / entries.folder;
        ASSERT_TRUE(CookItemArchive::encodeCookItemToPath(recipe(id, "r"), folder / "restored"));
        ASSERT_TRUE(kit::files::move(folder / "restored", folder / id)) << id.size();
      }
    }
    entries.openAtStartUp();
    for (const std::string& id : removed) EXPECT_TRUE(entries.remove(id)) << id.size();
    EXPECT_EQ(entries.listed().size(), 3u);
    ASSERT_TRUE(CookItemArchive::markForRemoval(entries.folder, cutShort).value_or(false));  // then killed
    entries.openAtStartUp();
    EXPECT_EQ(entries.listed(), (std::vector<std::string>(std::rbegin(cleared), std::rend(cleared))));
    EXPECT_TRUE(entries.clear());
    EXPECT_TRUE(entries.listed().empty());
    EXPECT_TRUE(
        kit::files::list(kit::Paths::documents() / entries.folder).value_or(std::vector<std::string>{"?"}).empty());
  }
}

// --- Keywords ---

TEST_F(KeywordStore, seedsTheSpokenKeywordsOnce) {
  KeywordDataBase::create_keyword_db();
  auto words = KeywordDataBase::all_yuyin_keyword();
  ASSERT_TRUE(words);
  std::sort(words->begin(), words->end());
  auto seed = KeywordDataBase::seedKeywords();
  ASSERT_EQ(seed.size(), 54u);
  std::sort(seed.begin(), seed.end());
  EXPECT_EQ(*words, seed);
  KeywordDataBase::create_keyword_db();
  EXPECT_EQ(KeywordDataBase::all_yuyin_keyword()->size(), 54u);
}

TEST_F(KeywordStore, reseedsAnEmptyTable) {
  KeywordDataBase::create_keyword_db();
  {
    SQLite::Database db(KeywordDataBase::dataFilePath().string(), SQLite::OPEN_READWRITE);
    db.exec("delete from cook_yuyin_keyword");
  }
  KeywordDataBase::create_keyword_db();
  EXPECT_EQ(KeywordDataBase::all_yuyin_keyword()->size(), 54u);
}

TEST_F(KeywordStore, typedKeywordsNewestFirstOneRowEach) {
  KeywordDataBase::create_keyword_db();
  EXPECT_TRUE(KeywordDataBase::all_history_keyword()->empty());
  ASSERT_TRUE(KeywordDataBase::insert_history_keyword("鱼"));
  ASSERT_TRUE(KeywordDataBase::insert_history_keyword("chef's kiss"));
  ASSERT_TRUE(KeywordDataBase::insert_history_keyword("鱼"));
  const auto items = *KeywordDataBase::all_history_keyword();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "鱼");
  EXPECT_EQ(items[1].name, "chef's kiss");
  EXPECT_EQ(items[0].time.size(), 19u) << "yyyy-MM-dd HH:mm:ss";
  EXPECT_TRUE(KeywordDataBase::delete_all_history_keyword());
  EXPECT_TRUE(KeywordDataBase::all_history_keyword()->empty());
}

TEST_F(KeywordStore, tablesWithOtherColumnsReadAsAFailureNotAsEmpty) {
  {
    SQLite::Database db(KeywordDataBase::dataFilePath().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table cook_history_keyword(history_keyword text)");
    db.exec("create table cook_yuyin_keyword(yuyin_keyword text)");
    db.exec("insert into cook_history_keyword values('鱼')");
  }
  testsupport::LogCapture log;
  KeywordDataBase::create_keyword_db();
  EXPECT_FALSE(KeywordDataBase::all_history_keyword());
  EXPECT_FALSE(KeywordDataBase::all_yuyin_keyword());
  EXPECT_TRUE(log.contains("cook_keyword.db: no such column"));
}

TEST_F(KeywordStore, aDamagedFileIsSetAsideAtStartUpAndMadeAfreshWithItsSeed) {
  const auto path = KeywordDataBase::dataFilePath();
  for (const bool cutShort : {false, true}) {
    SCOPED_TRACE(cutShort ? "cut to half its length" : "no database");
    if (cutShort) {
      KeywordDataBase::create_keyword_db();
      for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(KeywordDataBase::insert_history_keyword(std::to_string(i) + std::string(100, 'k')));
      cutToHalf(path);
    } else {
      writeNotADatabase(path);
    }
    (void)store::takeReplacedStores();
    KeywordDataBase::create_keyword_db();
    EXPECT_TRUE(kit::files::exists(path.string() + ".damaged"));
    EXPECT_EQ(testsupport::takeReplacedStores(), std::vector<std::string>{"搜索记录 -> cook_keyword.db.damaged"});
    EXPECT_EQ(KeywordDataBase::all_yuyin_keyword().value_or(std::vector<std::string>{}).size(),
              KeywordDataBase::seedKeywords().size());
    EXPECT_TRUE(KeywordDataBase::insert_history_keyword("x"));
    ASSERT_TRUE(kit::files::remove(path));
  }
}

TEST_F(KeywordStore, fileThatIsNotADatabase) {
  KeywordDataBase::create_keyword_db();
  writeNotADatabase(KeywordDataBase::dataFilePath());
  testsupport::LogCapture log;
  EXPECT_FALSE(KeywordDataBase::all_yuyin_keyword());
  EXPECT_FALSE(KeywordDataBase::insert_history_keyword("x"));
  EXPECT_FALSE(KeywordDataBase::all_history_keyword());
  EXPECT_FALSE(KeywordDataBase::delete_all_history_keyword());
  EXPECT_TRUE(log.contains("all_history_keyword db did not open!"));
}

}  // namespace

/*
 * Exercises the search history kept in one SQLite file through ShopRecordDao, with raw SQLite
 * connections or file writes to the same path where a test has to prepare the file's state. An
 * object must succeed in createDatabase before its adds and deletes work, and several objects open
 * at once see the same rows. Recovery is a separate path: openAtStartUp replaces a damaged file,
 * while createDatabase on such a file just fails.
 */
#include "store/ShopRecordDao.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "store/DamagedStores.h"
#include "support/ReplacedStores.h"
#include "support/DamagedFile.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

namespace {

std::filesystem::path historyFile() { return kit::Paths::documents() / "foodSearchRecord.sqlite"; }

class ShopRecordDaoTest : public testsupport::KitTest {};

// At start-up a damaged history (any kind of damage) is set aside and the history starts afresh,
// so that searches are remembered again; the app is told once.
TEST_F(ShopRecordDaoTest, aDamagedFileIsSetAsideAtStartUpAndMadeAfresh) {
  for (const auto damage : testsupport::kEveryDamage) {
    SCOPED_TRACE(testsupport::describe(damage));
    {
      ShopRecordDao history;
      ASSERT_TRUE(history.createDatabase());
      ASSERT_TRUE(history.addSearchRecord("鱼", "2024-03-14"));
      // Enough words for the file to have pages to cut.
      SQLite::Database db(historyFile().string(), SQLite::OPEN_READWRITE);
      // Each name is a row number followed by 100 k's, so the 200 names differ and come to over
      // 20,000 bytes, several pages at SQLite's default page size of 4096.
      db.exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
          "INSERT INTO searchRecord (shopName, update_time) SELECT i || printf('%.100c', 'k'), '2024-03-14' FROM n");
    }
    testsupport::damageFile(historyFile(), damage);
    (void)store::takeReplacedStores();
    testsupport::LogCapture log;
    ShopRecordDao::openAtStartUp();
    EXPECT_TRUE(log.contains("foodSearchRecord.sqlite is damaged; set aside as foodSearchRecord.sqlite.damaged"));
    // Taking the notice here also clears it, so the empty check after the second start-up sees
    // only what that start-up reported.
    EXPECT_EQ(testsupport::takeReplacedStores(),
              std::vector<std::string>{"搜索历史 -> foodSearchRecord.sqlite.damaged"});
    ShopRecordDao history;
    ASSERT_TRUE(history.createDatabase());
    EXPECT_TRUE(history.selectSearchRecord().empty());
    EXPECT_TRUE(history.addSearchRecord("红烧肉", "2024-03-15"));
    EXPECT_EQ(history.selectSearchRecord(), (std::vector<SearchRecord>{{"红烧肉", "2024-03-15"}}));
    history.closeDatabase();
    ShopRecordDao::openAtStartUp();  // sound now: kept, nothing more to tell
    EXPECT_TRUE(store::takeReplacedStores().empty());
    ASSERT_TRUE(kit::files::remove(historyFile()));
  }
}

TEST_F(ShopRecordDaoTest, screensShareTheHistoryNewestFirst) {
  ShopRecordDao searchScreen;
  ShopRecordDao voiceScreen;
  ASSERT_TRUE(searchScreen.createDatabase());
  ASSERT_TRUE(voiceScreen.createDatabase());
  EXPECT_TRUE(searchScreen.addSearchRecord("红烧肉", "2024-03-14"));
  EXPECT_TRUE(voiceScreen.addSearchRecord("鱼", "2024-03-15"));
  EXPECT_EQ(searchScreen.selectSearchRecord(),
            (std::vector<SearchRecord>{{"鱼", "2024-03-15"}, {"红烧肉", "2024-03-14"}}));

  // A keyword already searched keeps its place and its first day.
  EXPECT_FALSE(voiceScreen.addSearchRecord("红烧肉", "2024-03-16"));
  EXPECT_EQ(voiceScreen.selectSearchRecord().back(), (SearchRecord{"红烧肉", "2024-03-14"}));

  // The 1 entry already in the list plus the 2 stored rows makes 3; a list cleared first would end
  // with 2.
  std::vector<SearchRecord> records = {{"kept", ""}};
  searchScreen.selectSearchRecord(records);
  EXPECT_EQ(records.size(), 3u) << "rows are appended to the given list";

  EXPECT_TRUE(searchScreen.deleteSearchRecord());
  EXPECT_TRUE(voiceScreen.selectSearchRecord().empty());
}

TEST_F(ShopRecordDaoTest, keywordsAreStoredExactlyAsTyped) {
  ShopRecordDao dao;
  ASSERT_TRUE(dao.createDatabase());
  // Pasted into an insert statement, this text would close the value, run the delete and comment
  // out the rest, so the row added before it would be gone and the count below would not be 2.
  const std::string hostile = "x', '1'); delete from searchRecord; --";
  EXPECT_TRUE(dao.addSearchRecord("it's", "2024-03-15"));
  EXPECT_TRUE(dao.addSearchRecord(hostile, "2024-03-15"));
  const auto records = dao.selectSearchRecord();
  ASSERT_EQ(records.size(), 2u);
  // Both rows carry the same day, so the order of adding decides which comes first.
  EXPECT_EQ(records[0].shopName, hostile);
  EXPECT_EQ(records[1].shopName, "it's");
}

TEST_F(ShopRecordDaoTest, fileMadeWithoutTheDayColumnGetsIt) {
  {
    SQLite::Database db(historyFile().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table searchRecord (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,shopName text UNIQUE)");
    db.exec("insert into searchRecord (shopName) values('老关键词')");
  }
  ShopRecordDao dao;
  ASSERT_TRUE(dao.createDatabase());
  EXPECT_TRUE(dao.addSearchRecord("新", "2024-03-15"));
  // The row from before the column existed is kept and reads back with an empty day.
  EXPECT_EQ(dao.selectSearchRecord(), (std::vector<SearchRecord>{{"新", "2024-03-15"}, {"老关键词", ""}}));
}

TEST_F(ShopRecordDaoTest, closedOrBrokenStoreChangesNothing) {
  ShopRecordDao neverOpened;
  EXPECT_FALSE(neverOpened.addSearchRecord("a", "b"));
  EXPECT_FALSE(neverOpened.deleteSearchRecord());

  ASSERT_TRUE(kit::files::writeAtomically(historyFile(), std::string(4096, 'x')));
  ShopRecordDao dao;
  EXPECT_FALSE(dao.createDatabase());
  EXPECT_FALSE(dao.isOpen());
  EXPECT_FALSE(dao.addSearchRecord("a", "b"));
  EXPECT_FALSE(dao.deleteSearchRecord());
  // Starting with one entry tells a list left alone from one that was cleared or added to.
  std::vector<SearchRecord> records = {{"unchanged", ""}};
  dao.selectSearchRecord(records);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(ShopRecordDaoTest, closingTwiceIsHarmless) {
  ShopRecordDao dao;
  ASSERT_TRUE(dao.createDatabase());
  dao.closeDatabase();
  dao.closeDatabase();
  EXPECT_FALSE(dao.addSearchRecord("a", "b"));
  EXPECT_TRUE(dao.createDatabase());
  // This succeeds only because the refused add above stored nothing: a keyword already in the
  // history makes addSearchRecord return false.
  EXPECT_TRUE(dao.addSearchRecord("a", "b"));
}

}  // namespace

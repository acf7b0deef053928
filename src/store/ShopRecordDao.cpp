/*
 * Keeps the search history in one SQLite table and reads it back newest first. openAtStartUp
 * replaces a damaged file and makes the table on a connection of its own; a ShopRecordDao then
 * needs createDatabase before its reads and writes, which otherwise add nothing or return false.
 * The helpers report errors as kit::Result, and the methods turn these into a bool or an empty
 * list.
 */
#include "store/ShopRecordDao.h"

#include "kit/Log.h"
#include "store/DamagedStores.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>

#include <iterator>

namespace {

// UNIQUE on shopName is what refuses a repeated keyword. AUTOINCREMENT never reuses an id, so id
// order stays the order of adding, even after a clear.
constexpr const char* kCreateShopRecordTable =
    "create table if not exists searchRecord (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,"
    "shopName text UNIQUE,update_time VARCHAR);";

constexpr const char* kShopRecordFile = "foodSearchRecord.sqlite";

// Column 1 of a table_info row is the column's name. The table name is joined into the SQL, so
// pass only fixed names.
bool hasColumn(SQLite::Database& db, const char* table, const std::string& column) {
  SQLite::Statement info(db, std::string("PRAGMA table_info(") + table + ")");
  while (info.executeStep()) {
    if (info.getColumn(1).getString() == column) return true;
  }
  return false;
}

kit::Result<void> makeTable(SQLite::Database& db) {
  return store::attempt(kShopRecordFile, [&]() -> kit::Result<void> {
    db.exec(kCreateShopRecordTable);
    // The create above leaves an existing table as it is, so a missing column has to be added
    // here; older rows then hold NULL in it.
    if (!hasColumn(db, "searchRecord", "update_time"))
      db.exec("ALTER TABLE searchRecord ADD COLUMN update_time VARCHAR");
    return {};
  });
}

kit::Result<std::vector<SearchRecord>> allRecords(SQLite::Database& db) {
  return store::attempt(kShopRecordFile, [&]() -> kit::Result<std::vector<SearchRecord>> {
    SQLite::Statement query(db, "select shopName,update_time from searchRecord order by id desc");
    std::vector<SearchRecord> records;
    while (query.executeStep()) {
      // NULL reads as "".
      records.push_back(SearchRecord{query.getColumn(0).getString(), query.getColumn(1).getString()});
    }
    return records;
  });
}

kit::Result<void> insertRecord(SQLite::Database& db, const std::string& keyword, const std::string& day) {
  return store::attempt(kShopRecordFile, [&]() -> kit::Result<void> {
    SQLite::Statement insert(db, "insert into searchRecord (shopName,update_time) values(?,?)");
    insert.bind(1, keyword);
    insert.bind(2, day);
    insert.exec();
    return {};
  });
}

}  // namespace

void ShopRecordDao::openAtStartUp() {
  auto db = store::openReplacingDamaged(store::documentsFile(kShopRecordFile), "搜索历史").db;
  if (!db) {
    // No screen says so when it shows the history: the launch does.
    kit::log(kit::LogLevel::Error, "%s did not open!", kShopRecordFile);
    store::noteUnreadableStore("搜索历史", store::documentsFile(kShopRecordFile));
    return;
  }
  store::succeeded(makeTable(*db));
}

bool ShopRecordDao::createDatabase() {
  if (database_) return true;
  database_ = store::openDatabase(store::documentsFile(kShopRecordFile));
  if (!database_) return false;
  if (!ensureTable()) {
    // Closed again so that a later createDatabase retries instead of returning true at once.
    database_.reset();
    return false;
  }
  return true;
}

bool ShopRecordDao::ensureTable() { return store::succeeded(makeTable(*database_), kit::LogLevel::Debug); }

void ShopRecordDao::closeDatabase() { database_.reset(); }

void ShopRecordDao::selectSearchRecord(std::vector<SearchRecord>& recordArr) const {
  if (!database_) return;
  // A failed read leaves recordArr as it was, since the rows are gathered in a separate vector
  // first.
  auto records = store::valueOf(allRecords(*database_), kit::LogLevel::Debug);
  if (!records) return;
  recordArr.insert(recordArr.end(), std::make_move_iterator(records->begin()), std::make_move_iterator(records->end()));
}

std::vector<SearchRecord> ShopRecordDao::selectSearchRecord() const {
  std::vector<SearchRecord> records;
  selectSearchRecord(records);
  return records;
}

bool ShopRecordDao::addSearchRecord(const std::string& keyword, const std::string& day) {
  if (!database_) return false;
  // Mostly a keyword already in the history, which is no fault worth a log line.
  return insertRecord(*database_, keyword, day).has_value();
}

bool ShopRecordDao::deleteSearchRecord() {
  if (!database_) return false;
  // Succeeds on an empty history too; the table itself stays.
  return store::succeeded(store::execute(*database_, kShopRecordFile, "delete from searchRecord"),
                          kit::LogLevel::Debug);
}

#include "store/CookbookDBTools.h"

#include "kit/Log.h"
#include "store/CookItemArchive.h"
#include "store/DamagedStores.h"
#include "store/PlainFileName.h"
#include "store/RowsAndRecords.h"
#include "store/SqliteFile.h"
#include "store/StoreWriteLock.h"
#include "store/TableRebuild.h"

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <unordered_set>

namespace {

constexpr const char* kCookbookFile = "cookbook.db";
constexpr const char* kListName = "购物清单";  // what the launch's alert calls the list
// Every add and tick looks its recipe up by id. An index is only an addition to the file: a home
// written before it reads the same, and one without it gets it at launch.
constexpr const char* kCreateIdIndex = "CREATE INDEX IF NOT EXISTS cook_cookid ON cook (cookid)";

// Makes the table when the file has none: true when it was made. SQLite opens a missing or empty
// file as a sound database without it, and a kill between creating the file and its table leaves
// one: the table is made with a row for each record of the list that reads back (the oldest
// first, so that the last added comes first again), in one transaction, so that no launch finds
// it made but not yet filled.
kit::Result<bool> ensureTable(SQLite::Database& db) {
  auto present = store::attempt(kCookbookFile, [&]() -> kit::Result<bool> { return db.tableExists("cook"); });
  if (!present) return std::unexpected(present.error());
  if (*present) return false;
  // No table is made from a folder that is there but cannot be listed: its entries would all be
  // missing from the list until a launch took them back in.
  const auto records = CookItemArchive::readableRecordsOldestFirst(CookItemArchive::kListFolder);
  if (!records) {
    return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) +
                                             ": no table made, the list cannot be read: " + records.error().message);
  }
  auto made = store::inTransaction(db, [&](SQLite::Database& d) {
    d.exec("CREATE TABLE cook (cookid text, cookname text)");
    d.exec(kCreateIdIndex);
    for (const CookItem& record : *records) {
      SQLite::Statement insert(d, "INSERT INTO cook (cookid, cookname) VALUES (?, ?)");
      insert.bind(1, record.cbId);
      insert.bind(2, record.cbName);
      insert.exec();
    }
  });
  if (!made) return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) + ": " + made.error().message);
  kit::log(kit::LogLevel::Info, "cookbook.db had no table: made it with %zu entries", records->size());
  return true;
}

// Kept beside the table while its rows are made again from the records (store/TableRebuild.h).
constexpr const char* kListRebuildMark = "cook_rebuild";

// ensureTable at a launch, before its first frame: a missing table is made empty, with its index
// and its mark of being made again, in one transaction, so that the records' rows are made on a
// worker after that frame. True when the rows are to be made (now, or again after a kill cut an
// earlier launch's making short).
kit::Result<bool> ensureTableAtLaunch(SQLite::Database& db) {
  auto present = store::attempt(kCookbookFile, [&]() -> kit::Result<std::pair<bool, bool>> {
    return std::pair{db.tableExists("cook"), db.tableExists(kListRebuildMark)};
  });
  if (!present) return std::unexpected(present.error());
  if (present->first) return present->second;
  // No table is made from a folder that is there but cannot be listed: its entries would all be
  // missing from the list until a launch took them back in.
  if (auto readable = CookItemArchive::recordsReadable(CookItemArchive::kListFolder); !readable) {
    return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) +
                                             ": no table made, the list cannot be read: " + readable.error().message);
  }
  auto made = store::inTransaction(db, [](SQLite::Database& d) {
    d.exec("CREATE TABLE cook (cookid text, cookname text)");
    d.exec(kCreateIdIndex);
    d.exec(std::string("CREATE TABLE ") + kListRebuildMark + " (since text)");
  });
  if (!made) return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) + ": " + made.error().message);
  kit::logText(kit::LogLevel::Info, "cookbook.db had no table: made it, its entries to be put back");
  return true;
}

// Rows for the records a table being made again lacks, each below every row there (the list shows
// the highest first), none for a recipe that has one or whose record is gone meanwhile: looked for
// under the write lock, which a removal's row delete waits for.
kit::Result<void> addRebuiltRows(const std::vector<CookItem>& records) {
  auto db = store::tryOpen(store::documentsFile(kCookbookFile));
  if (!db) return std::unexpected(db.error());
  auto written = store::inWriteLockedTransaction(**db, [&](SQLite::Database& d) {
    SQLite::Statement lowest(d, "SELECT min(ifnull(min(rowid), 0), 0) FROM cook");
    if (!lowest.executeStep()) return;
    int64_t below = lowest.getColumn(0).getInt64();
    SQLite::Statement insert(d,
                             "INSERT INTO cook (rowid, cookid, cookname) SELECT ?1, ?2, ?3 "
                             "WHERE NOT EXISTS (SELECT 1 FROM cook WHERE cookid = ?2)");
    for (const CookItem& record : records) {
      const auto there = CookItemArchive::archivePresence(CookItemArchive::kListFolder, record.cbId);
      if (!there || *there != kit::files::Presence::Present) continue;
      insert.bind(1, below - 1);
      insert.bind(2, record.cbId);
      insert.bind(3, record.cbName);
      if (insert.exec() > 0) --below;
      insert.reset();
    }
  });
  if (!written) return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) + ": " + written.error().message);
  return {};
}

// Each entry's id and name, the last added first; at most `atMost` of them.
kit::Result<std::vector<CookItem>> allEntries(SQLite::Database& db, std::size_t atMost = SIZE_MAX) {
  return store::attempt(kCookbookFile, [&]() -> kit::Result<std::vector<CookItem>> {
    SQLite::Statement query(db, "SELECT cookid, cookname FROM cook ORDER BY rowid DESC");
    std::vector<CookItem> entries;
    // A list written before a recipe could be listed only once may hold it twice: once here.
    std::unordered_set<std::string> seen;
    while (entries.size() < atMost && query.executeStep()) {
      CookItem entry;
      entry.cbId = query.getColumn(0).getString();
      if (entry.cbId.empty() || !seen.insert(entry.cbId).second) continue;
      entry.cbName = query.getColumn(1).getString();
      entries.push_back(std::move(entry));
    }
    return entries;
  });
}

kit::Result<bool> hasCook(SQLite::Database& db, const std::string& id) {
  return store::attempt(kCookbookFile, [&]() -> kit::Result<bool> {
    SQLite::Statement query(db, "SELECT cookname FROM cook WHERE cookid = ?");
    query.bind(1, id);
    return query.executeStep();
  });
}

// Runs one statement with the recipe id bound: the number of rows it changed.
kit::Result<int> changedWithId(const char* sql, const std::string& id, const std::string* name = nullptr) {
  auto db = store::tryOpen(CookbookDBTools::dbPath());
  if (!db) return std::unexpected(db.error());
  return store::attempt(kCookbookFile, [&]() -> kit::Result<int> {
    SQLite::Statement statement(**db, sql);
    statement.bind(1, id);
    if (name) statement.bind(2, *name);
    return statement.exec();
  });
}

kit::Result<void> runWithId(const char* sql, const std::string& id, const std::string* name = nullptr) {
  auto changed = changedWithId(sql, id, name);
  if (!changed) return std::unexpected(changed.error());
  return {};
}

// A recipe already on the list keeps its one row.
constexpr const char* kAddRow =
    "INSERT INTO cook (cookid, cookname) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM cook WHERE cookid = ?1)";

kit::Result<void> addRow(const CookItem& item) { return runWithId(kAddRow, item.cbId, &item.cbName); }

// Runs one statement for each value, all in one transaction.
template <class Value, class Bind>
kit::Result<void> runForEach(const char* sql, const std::vector<Value>& values, Bind bind) {
  auto db = store::tryOpen(CookbookDBTools::dbPath());
  if (!db) return std::unexpected(db.error());
  auto done = store::inTransaction(**db, [&](SQLite::Database& d) {
    SQLite::Statement statement(d, sql);
    for (const Value& value : values) {
      bind(statement, value);
      statement.exec();
      statement.reset();
    }
  });
  if (!done) return kit::fail(kit::ErrorCode::Io, std::string(kCookbookFile) + ": " + done.error().message);
  return {};
}

kit::Result<bool> isListed(const std::string& id) {
  auto db = store::tryOpen(CookbookDBTools::dbPath());
  if (!db) return std::unexpected(db.error());
  return hasCook(**db, id);
}

// The ids that have a row, read alone: a pass reads them again for each batch, under the store's
// lock, and a whole entry each for thousands would make every batch, and so a closed window's end,
// wait seconds.
std::optional<std::vector<std::string>> idsWithRow() {
  auto db = store::openDatabase(CookbookDBTools::dbPath());
  if (!db) return std::nullopt;
  return store::valueOf(store::attempt(kCookbookFile, [&]() -> kit::Result<std::vector<std::string>> {
    SQLite::Statement query(*db, "SELECT DISTINCT cookid FROM cook WHERE cookid <> ''");
    std::vector<std::string> ids;
    while (query.executeStep()) ids.push_back(query.getColumn(0).getString());
    return ids;
  }));
}

const rowsAndRecords::Rows& listRows() {
  static const rowsAndRecords::Rows rows{
      CookItemArchive::kListFolder,
      idsWithRow,
      [](const std::vector<CookItem>& items) {
        return store::succeeded(runForEach(kAddRow, items, [](SQLite::Statement& insert, const CookItem& item) {
          insert.bind(1, item.cbId);
          insert.bind(2, item.cbName);
        }));
      },
      [](const std::vector<std::string>& ids) {
        return store::succeeded(
            runForEach("DELETE FROM cook WHERE cookid = ?", ids,
                       [](SQLite::Statement& remove, const std::string& id) { remove.bind(1, id); }));
      },
  };
  return rows;
}

const tableRebuild::Table& listTable() {
  static const tableRebuild::Table table{
      CookItemArchive::kListFolder,
      [] { return CookbookDBTools::listedCookbookIDs(); },
      [](const std::vector<CookItem>& records) { return store::succeeded(addRebuiltRows(records)); },
  };
  return table;
}

// The removals a kill cut short finished first, so that the table made again (when it is to be)
// gets no row for a record the user removed; then the records without their row taken back.
void laterListPass(bool rebuildTable) {
  const bool mayTakeBack = rowsAndRecords::finishAtStartUp(listRows(), rebuildTable);
  if (rebuildTable && tableRebuild::fill(listTable())) {
    auto db = store::tryOpen(store::documentsFile(kCookbookFile));
    if (db) {
      (void)store::succeeded(
          store::execute(**db, kCookbookFile, (std::string("DROP TABLE IF EXISTS ") + kListRebuildMark).c_str()));
    }
  }
  if (mayTakeBack && !rebuildTable) rowsAndRecords::takeBackRecordsWithoutRow(listRows());
}

// The record an add writes: the recipe as given, with the ticks of the record already there. An
// error when that record cannot be read, or whether there is one cannot be told: then nothing may
// be written over it.
kit::Result<CookItem> recordToAdd(const CookItem& item, kit::files::Presence hadRecord) {
  if (hadRecord == kit::files::Presence::Absent) return item;
  auto kept = CookItemArchive::readRecord(CookItemArchive::kListFolder, item.cbId);
  if (!kept) return std::unexpected(kept.error());
  CookItem record = item;
  record.doneList = std::move(kept->doneList);
  return record;
}

}  // namespace

std::filesystem::path CookbookDBTools::dbPath() {
  const auto path = store::documentsFile("cookbook.db");
  // The table is checked, not only the file: a kill between creating the file and its table
  // leaves an empty file, which would otherwise fail every later call. A file that is no database
  // is left for the operations to fail on.
  auto db = store::openDatabase(path);
  if (!db) return path;
  if (auto made = ensureTable(*db)) {
    if (*made) kit::logText(kit::LogLevel::Info, "创建成功");
  } else {
    kit::logText(kit::LogLevel::Error, "创建失败");
  }
  return path;
}

bool CookbookDBTools::addCookItemToListDB(const CookItem& item) {
  if (!isPlainFileName(item.cbId)) {
    kit::logText(kit::LogLevel::Warning, "not a cookitem");
    return false;
  }
  // What it reads decides what it writes: no pass's change lands between.
  store::StoreWriteLock lock(CookItemArchive::kListFolder);
  // A list that cannot say whether the recipe is on it may hold its record, ticks and all.
  const auto listed = isListed(item.cbId);
  const auto hadRecord = CookItemArchive::recordState(CookItemArchive::kListFolder, item.cbId);
  auto record = !listed      ? kit::Result<CookItem>(std::unexpected(listed.error()))
                : !hadRecord ? kit::Result<CookItem>(std::unexpected(hadRecord.error()))
                             : recordToAdd(item, *hadRecord);
  if (!record) {
    kit::log(kit::LogLevel::Error, "%s not added, nothing written: %s", item.cbId.c_str(),
             record.error().describe().c_str());
    kit::log(kit::LogLevel::Error, "插入失败 %s", item.cbName.c_str());
    return false;
  }
  if (!rowsAndRecords::forgetEarlierRemovals(listRows(), item.cbId)) return false;
  if (!CookItemArchive::storeCookItemToListWithCookItem(*record)) return false;
  rowsAndRecords::madeAddStep(rowsAndRecords::AddStep::RecordWritten);
  // A recipe already on the list keeps its one row; only its archive was written again.
  if (auto added = addRow(item); !added) {
    kit::logText(kit::LogLevel::Error, added.error().message);
    kit::log(kit::LogLevel::Error, "插入失败 %s", item.cbName.c_str());
    // An archive written only now goes again; one that was there before stays for its row.
    if (*hadRecord == kit::files::Presence::Absent) (void)CookItemArchive::deleteCookItemFromListWithCookID(item.cbId);
    return false;
  }
  return true;
}

bool CookbookDBTools::saveTicks(const CookItem& item) {
  // A tick is written only over the record of an entry known to be on the list: one the list
  // cannot read, or whose entry is gone, is refused, so that it neither overwrites an unseen
  // record nor brings a removed entry back as a record without its row.
  store::StoreWriteLock lock(CookItemArchive::kListFolder);
  const auto listed = isListed(item.cbId);
  const auto record = CookItemArchive::archivePresence(CookItemArchive::kListFolder, item.cbId);
  if (!listed || !*listed || !record || *record != kit::files::Presence::Present) {
    kit::log(kit::LogLevel::Warning, "ticks of %s not saved: %s", item.cbId.c_str(),
             !listed   ? listed.error().describe().c_str()
             : !record ? record.error().describe().c_str()
                       : "its entry is not on the list");
    return false;
  }
  return CookItemArchive::storeCookItemToListWithCookItem(item);
}

bool CookbookDBTools::deleteCookItemFromListDB(const CookItem& item) {
  if (item.cbId.empty()) return false;
  return rowsAndRecords::remove(listRows(), item.cbId);
}

bool CookbookDBTools::makeListed(const CookItem& item, bool onList) {
  store::StoreWriteLock lock(CookItemArchive::kListFolder);
  if (listed(item) == onList) return true;
  return onList ? addCookItemToListDB(item) : deleteCookItemFromListDB(item);
}

std::vector<std::string> CookbookDBTools::restoreAllCookbookID() {
  return listedCookbookIDs().value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> CookbookDBTools::listedCookbookIDs() {
  auto entries = listedEntries();
  if (!entries) return std::nullopt;
  std::vector<std::string> ids;
  ids.reserve(entries->size());
  for (CookItem& entry : *entries) ids.push_back(std::move(entry.cbId));
  return ids;
}

std::optional<std::vector<CookItem>> CookbookDBTools::listedEntries(std::size_t atMost) {
  auto db = store::openDatabase(dbPath());
  if (!db) return std::nullopt;
  return store::valueOf(allEntries(*db, atMost));
}

void CookbookDBTools::create_list_db() {
  if (auto later = openListAtLaunch()) later.run();
}

laterStartUpPasses::Pass CookbookDBTools::openListAtLaunch() {
  const auto path = store::documentsFile(kCookbookFile);
  // The user is told of a damaged file made afresh only when its table can be made again (its records
  // can be listed); the rows follow after the first frame.
  auto opened = store::openReplacingDamaged(path, "");
  if (!opened.db) return {};
  const auto rebuild = store::valueOf(ensureTableAtLaunch(*opened.db));
  if (opened.replaced)
    rebuild ? store::noteReplacedStore(kListName, opened.asideAs) : store::noteUnreadableStore(kListName, path);
  if (!rebuild) return {};
  (void)store::succeeded(store::execute(*opened.db, kCookbookFile, kCreateIdIndex), kit::LogLevel::Warning);
  opened.db.reset();
  const bool rebuildTable = *rebuild;
  return {CookItemArchive::kListFolder, rebuildTable, [rebuildTable] { laterListPass(rebuildTable); }};
}

std::optional<bool> CookbookDBTools::awaitsRebuild() {
  auto db = store::openDatabase(store::documentsFile(kCookbookFile), false);
  if (!db) return std::nullopt;
  return store::valueOf(
      store::attempt(kCookbookFile, [&]() -> kit::Result<bool> { return db->tableExists(kListRebuildMark); }));
}

bool CookbookDBTools::checkIfInListDB(const CookItem& item) { return listed(item).value_or(false); }

std::optional<bool> CookbookDBTools::listed(const CookItem& item) {
  if (item.cbId.empty()) return false;
  auto db = store::openDatabase(dbPath());
  if (!db) return std::nullopt;
  return store::valueOf(hasCook(*db, item.cbId));
}

bool CookbookDBTools::deleteAllCookItemFromListDB() { return rowsAndRecords::removeAll(listRows()); }

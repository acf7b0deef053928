#include "store/CookDataBase.h"

#include "kit/Log.h"
#include "store/DamagedStores.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr const char* kCollectFile = "cook_collect.db";
constexpr const char* kCreateCollectTable =
    "create table if not exists cook_collect(cbId text primary key, cbName text, imageUrl text, "
    "addTime timestamp default (datetime('now', 'localtime')))";

// Kept beside the table while its rows are made again from the records; it holds when that began,
// the time the rows made again are given, so that every favourite added meanwhile stays above them.
constexpr const char* kFavouritesRebuildMark = "cook_collect_rebuild";

void insertRow(SQLite::Database& db, const CookItem& item) {
  SQLite::Statement insert(db, "replace into cook_collect(cbId, cbName, imageUrl) values(?, ?, ?)");
  insert.bind(1, item.cbId);
  insert.bind(2, item.cbName);
  insert.bind(3, item.cbSmallPic);
  insert.exec();
}

bool isStorable(const CookItem& item) { return !item.cbId.empty() && !item.cbName.empty(); }

// Makes the table with its first rows, all in one transaction: the number of rows written.
kit::Result<std::size_t> makeTable(SQLite::Database& db, const std::vector<CookItem>& rows) {
  std::size_t written = 0;
  auto made = store::inTransaction(db, [&](SQLite::Database& d) {
    d.exec(kCreateCollectTable);
    for (const CookItem& row : rows) {
      if (!isStorable(row)) continue;
      insertRow(d, row);
      ++written;
    }
  });
  if (!made) return kit::fail(kit::ErrorCode::Io, std::string(kCollectFile) + ": " + made.error().message);
  return written;
}

kit::Result<bool> isCollected(SQLite::Database& db, const std::string& cbId) {
  return store::attempt(kCollectFile, [&]() -> kit::Result<bool> {
    SQLite::Statement query(db, "select cbId from cook_collect where cbId = ?");
    query.bind(1, cbId);
    return query.executeStep();
  });
}

// A favourite's row, from a query whose columns are cbId, cbName, imageUrl.
FavouriteRow favouriteRowOf(SQLite::Statement& query) {
  return {query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString()};
}

// rowid breaks ties between favourites stored within the same second: the later one first.
constexpr const char* kRowsNewestFirst =
    "select cbId, cbName, imageUrl from cook_collect order by addTime desc, rowid desc";

// The rows newest first, all of them or the first `atMost`. A query with a limit sorts by keeping
// its best rows in a tree, dropping the rest as it goes, which costs twice SQLite's sort of every
// row: so the whole list is asked for with none, not with limit -1.
kit::Result<std::vector<FavouriteRow>> allRows(SQLite::Database& db, std::optional<std::size_t> atMost = {}) {
  return store::attempt(kCollectFile, [&]() -> kit::Result<std::vector<FavouriteRow>> {
    SQLite::Statement query(db, atMost ? std::string(kRowsNewestFirst) + " limit ?" : kRowsNewestFirst);
    if (atMost) {
      query.bind(1, *atMost > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(*atMost));
    }
    std::vector<FavouriteRow> rows;
    while (query.executeStep()) {
      rows.push_back(favouriteRowOf(query));
    }
    return rows;
  });
}

kit::Result<std::optional<FavouriteRow>> oneRow(SQLite::Database& db, const std::string& cbId) {
  return store::attempt(kCollectFile, [&]() -> kit::Result<std::optional<FavouriteRow>> {
    SQLite::Statement query(db, "select cbId, cbName, imageUrl from cook_collect where cbId = ?");
    query.bind(1, cbId);
    if (!query.executeStep()) return std::nullopt;
    return favouriteRowOf(query);
  });
}

// create_cook_db on the opened file.
CookDataBase::Opened openTable(SQLite::Database& db, const CookDataBase::NewTableRows& newTableRows) {
  // SQLite opens a missing or empty file as a sound database with no table, and a kill between
  // creating the file and its table leaves one: the table is made then, with its rows.
  auto present = store::valueOf(
      store::attempt(kCollectFile, [&]() -> kit::Result<bool> { return db.tableExists("cook_collect"); }));
  if (!present) return CookDataBase::Opened::No;
  if (*present) return CookDataBase::Opened::Yes;
  // A table made without the records it should hold would later say that none of them has a row.
  auto rows = newTableRows ? newTableRows() : std::vector<CookItem>{};
  if (!rows) {
    kit::log(kit::LogLevel::Error, "cook_collect.db had no table: not made now, its favourites cannot be read: %s",
             rows.error().describe().c_str());
    return CookDataBase::Opened::No;
  }
  auto written = store::valueOf(makeTable(db, *rows));
  if (!written) return CookDataBase::Opened::No;
  kit::log(kit::LogLevel::Info, "cook_collect.db had no table: made it with %zu favourites", *written);
  return CookDataBase::Opened::Afresh;
}

// open_at_launch on the opened file.
CookDataBase::Opened openTableAtLaunch(SQLite::Database& db,
                                       const std::function<kit::Result<void>()>& recordsReadable) {
  auto present = store::valueOf(store::attempt(kCollectFile, [&]() -> kit::Result<std::pair<bool, bool>> {
    return std::pair{db.tableExists("cook_collect"), db.tableExists(kFavouritesRebuildMark)};
  }));
  if (!present) return CookDataBase::Opened::No;
  const auto [table, rebuilding] = *present;
  if (table) return rebuilding ? CookDataBase::Opened::Afresh : CookDataBase::Opened::Yes;
  // A table made without the records it should hold would later say that none of them has a row.
  if (auto readable = recordsReadable(); !readable) {
    kit::log(kit::LogLevel::Error, "cook_collect.db had no table: not made now, its favourites cannot be read: %s",
             readable.error().describe().c_str());
    return CookDataBase::Opened::No;
  }
  auto made = store::inTransaction(db, [](SQLite::Database& d) {
    d.exec(kCreateCollectTable);
    d.exec(std::string("create table ") + kFavouritesRebuildMark + "(since timestamp)");
    d.exec(std::string("insert into ") + kFavouritesRebuildMark + " values(datetime('now', 'localtime'))");
  });
  if (!made) {
    kit::log(kit::LogLevel::Error, "cook_collect.db: %s", made.error().message.c_str());
    return CookDataBase::Opened::No;
  }
  kit::logText(kit::LogLevel::Info, "cook_collect.db had no table: made it, its favourites to be put back");
  return CookDataBase::Opened::Afresh;
}

}  // namespace

std::filesystem::path CookDataBase::dataFilePath() { return store::documentsFile("cook_collect.db"); }

CookDataBase::Opened CookDataBase::create_cook_db(const NewTableRows& newTableRows) {
  // A damaged file is set aside and the favourites start afresh. The user is told of a damaged file made afresh only once the favourites are rebuilt.
  auto opened = store::openReplacingDamaged(dataFilePath(), "");
  if (!opened.db) {
    kit::logText(kit::LogLevel::Error, "cook_collect.db did not open!");
    return Opened::No;
  }
  const Opened result = openTable(*opened.db, newTableRows);
  if (opened.replaced) {
    result == Opened::No ? store::noteUnreadableStore("收藏", dataFilePath())
                         : store::noteReplacedStore("收藏", opened.asideAs);
  }
  return result;
}

CookDataBase::Opened CookDataBase::open_at_launch(const std::function<kit::Result<void>()>& recordsReadable) {
  auto opened = store::openReplacingDamaged(dataFilePath(), "");
  if (!opened.db) {
    kit::logText(kit::LogLevel::Error, "cook_collect.db did not open!");
    return Opened::No;
  }
  const Opened result = openTableAtLaunch(*opened.db, recordsReadable);
  if (opened.replaced) {
    result == Opened::No ? store::noteUnreadableStore("收藏", dataFilePath())
                         : store::noteReplacedStore("收藏", opened.asideAs);
  }
  return result;
}

bool CookDataBase::insert_rebuilt(const std::vector<CookItem>& items,
                                  const std::function<bool(const std::string& cbId)>& recordThere) {
  auto db = store::openForOperation(dataFilePath(), "insert_rebuilt");
  if (!db) return false;
  auto written = store::inWriteLockedTransaction(*db, [&](SQLite::Database& d) {
    // Below every row there: rows are listed by time, then the later row first.
    SQLite::Statement lowest(d, std::string("select min(ifnull(min(c.rowid), 0), 0), (select since from ") +
                                    kFavouritesRebuildMark + ") from cook_collect c");
    if (!lowest.executeStep()) return;
    int64_t below = lowest.getColumn(0).getInt64();
    const std::string since = lowest.getColumn(1).getString();
    SQLite::Statement insert(d,
                             "insert or ignore into cook_collect(rowid, cbId, cbName, imageUrl, addTime) "
                             "values(?, ?, ?, ?, ifnull(?, datetime('now', 'localtime')))");
    for (const CookItem& item : items) {
      if (!isStorable(item) || !recordThere(item.cbId)) continue;
      insert.bind(1, below - 1);
      insert.bind(2, item.cbId);
      insert.bind(3, item.cbName);
      insert.bind(4, item.cbSmallPic);
      if (since.empty()) {
        insert.bind(5);
      } else {
        insert.bind(5, since);
      }
      if (insert.exec() > 0) --below;
      insert.reset();
    }
  });
  if (!written) kit::log(kit::LogLevel::Error, "cook_collect.db: %s", written.error().message.c_str());
  return written.has_value();
}

bool CookDataBase::end_rebuild() {
  return store::writeInTransaction(dataFilePath(), "end_rebuild", true, [](SQLite::Database& db) {
    db.exec(std::string("drop table if exists ") + kFavouritesRebuildMark);
  });
}

std::optional<bool> CookDataBase::awaits_rebuild() {
  auto db = store::openForOperation(dataFilePath(), "awaits_rebuild");
  if (!db) return std::nullopt;
  return store::valueOf(
      store::attempt(kCollectFile, [&]() -> kit::Result<bool> { return db->tableExists(kFavouritesRebuildMark); }));
}

bool CookDataBase::ensure_time_index() {
  return store::writeInTransaction(dataFilePath(), "ensure_time_index", true, [](SQLite::Database& db) {
    db.exec("create index if not exists cook_collect_added on cook_collect(addTime)");
  });
}

bool CookDataBase::insert_collect(const CookItem& item) {
  if (!isStorable(item)) return false;
  return store::writeInTransaction(CookDataBase::dataFilePath(), "insert_collect", true,
                                   [&](SQLite::Database& db) { insertRow(db, item); });
}

bool CookDataBase::insert_collects(const std::vector<CookItem>& items) {
  if (!std::all_of(items.begin(), items.end(), isStorable)) return false;
  return store::writeInTransaction(CookDataBase::dataFilePath(), "insert_collects", true, [&](SQLite::Database& db) {
    for (const CookItem& item : items) insertRow(db, item);
  });
}

bool CookDataBase::delete_collects(const std::vector<std::string>& cbIds) {
  return store::writeInTransaction(CookDataBase::dataFilePath(), "delete_collects", true, [&](SQLite::Database& db) {
    SQLite::Statement remove(db, "delete from cook_collect where cbId = ?");
    for (const std::string& cbId : cbIds) {
      remove.bind(1, cbId);
      remove.exec();
      remove.reset();
    }
  });
}

bool CookDataBase::delete_collect(const std::string& cbId) {
  return store::writeInTransaction(CookDataBase::dataFilePath(), "delete_collect", true, [&](SQLite::Database& db) {
    SQLite::Statement remove(db, "delete from cook_collect where cbId = ?");
    remove.bind(1, cbId);
    remove.exec();
  });
}

bool CookDataBase::delete_collect_all() {
  return store::writeInTransaction(CookDataBase::dataFilePath(), "delete_collect_all", true,
                                   [](SQLite::Database& db) { db.exec("delete from cook_collect"); });
}

bool CookDataBase::has_collect(const std::string& cbId) {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "has_collect");
  if (!db) return false;
  return store::valueOf(isCollected(*db, cbId)).value_or(false);
}

std::optional<bool> CookDataBase::collected(const std::string& cbId) {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "collected");
  if (!db) return std::nullopt;
  return store::valueOf(isCollected(*db, cbId));
}

std::optional<std::optional<FavouriteRow>> CookDataBase::query_collect(const std::string& cbId) {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "query_collect");
  if (!db) return std::nullopt;
  return store::valueOf(oneRow(*db, cbId));
}

std::optional<std::vector<FavouriteRow>> CookDataBase::query_collect_all() {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "query_collect_all");
  if (!db) return std::nullopt;
  return store::valueOf(allRows(*db));
}

std::optional<std::vector<FavouriteRow>> CookDataBase::query_collect_first(std::size_t atMost) {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "query_collect_first");
  if (!db) return std::nullopt;
  return store::valueOf(allRows(*db, atMost));
}

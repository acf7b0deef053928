#include "store/CookDataBase.h"

#include "kit/Log.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>

namespace {

constexpr const char* kCollectFile = "cook_collect.db";
constexpr const char* kCreateCollectTable =
    "create table if not exists cook_collect(cbId text primary key, cbName text, imageUrl text, "
    "addTime timestamp default (datetime('now', 'localtime')))";

kit::Result<bool> isCollected(SQLite::Database& db, const std::string& cbId) {
  return store::attempt(kCollectFile, [&]() -> kit::Result<bool> {
    SQLite::Statement query(db, "select cbId from cook_collect where cbId = ?");
    query.bind(1, cbId);
    return query.executeStep();
  });
}

kit::Result<std::vector<FavouriteRow>> allRows(SQLite::Database& db) {
  return store::attempt(kCollectFile, [&]() -> kit::Result<std::vector<FavouriteRow>> {
    // rowid breaks ties between favourites stored within the same second: the later one first.
    SQLite::Statement query(db, "select cbId, cbName, imageUrl from cook_collect order by addTime desc, rowid desc");
    std::vector<FavouriteRow> rows;
    while (query.executeStep()) {
      rows.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString()});
    }
    return rows;
  });
}

}  // namespace

std::filesystem::path CookDataBase::dataFilePath() { return store::documentsFile("cook_collect.db"); }

CookDataBase::Opened CookDataBase::create_cook_db() {
  // Also for a file that exists: a kill between creating the file and its table leaves an empty
  // file, which would otherwise fail every later call.
  // A damaged file is set aside and the favourites start afresh (the user is told once).
  auto opened = store::openReplacingDamaged(dataFilePath(), "收藏");
  if (!opened.db) {
    kit::logText(kit::LogLevel::Error, "cook_collect.db did not open!");
    return Opened::No;
  }
  if (!store::succeeded(store::execute(*opened.db, kCollectFile, kCreateCollectTable))) return Opened::No;
  return opened.replaced ? Opened::Afresh : Opened::Yes;
}

bool CookDataBase::insert_collect(const CookItem& item) {
  if (item.cbId.empty() || item.cbName.empty()) return false;
  return store::writeInTransaction(CookDataBase::dataFilePath(), "insert_collect", true, [&](SQLite::Database& db) {
    SQLite::Statement insert(db, "replace into cook_collect(cbId, cbName, imageUrl) values(?, ?, ?)");
    insert.bind(1, item.cbId);
    insert.bind(2, item.cbName);
    insert.bind(3, item.cbSmallPic);
    insert.exec();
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

std::optional<std::vector<FavouriteRow>> CookDataBase::query_collect_all() {
  auto db = store::openForOperation(CookDataBase::dataFilePath(), "query_collect_all");
  if (!db) return std::nullopt;
  return store::valueOf(allRows(*db));
}

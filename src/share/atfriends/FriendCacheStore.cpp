/*
 * Reads and writes the friends cache, the SQLite table friend_tbl. A bulk import replaces the rows
 * of one partner key, get_friends() reads them back, and picture and mention marks are set on them
 * later. The bulk imports, reads and marks each open a connection of their own under one
 * process-wide lock, while an object from create() keeps its connection and takes the same lock in
 * clearDB() and the one-friend import. Inserts go through insertRow() and reads through rowOf(),
 * so both directions agree on the columns. Failures come back as -1, false, nullopt or null.
 */
#include "share/atfriends/FriendCacheStore.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <mutex>

#include "kit/Files.h"
#include "kit/Log.h"
#include "model/StringHelper.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendSortKeys.h"
#include "store/SqliteFile.h"

namespace {

constexpr const char* kDeleteKey = "DELETE FROM friend_tbl where partner_name=? ";
constexpr const char* kDeleteFriend = "DELETE FROM friend_tbl where partner_name=? and uid =?";
constexpr const char* kInsertFriend =
    "INSERT OR REPLACE INTO friend_tbl (partner_name,uid,name,img_url,img_url_md5,has_img,img_uri,beSelected,"
    "FirstSortSection,FirstSort)  VALUES (?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kSelectKey = "select * from friend_tbl where partner_name=? ";
constexpr const char* kSelectMarked = "select * from friend_tbl where beSelected =? ";
constexpr const char* kSelectNoPicture = "select * from friend_tbl where has_img=?";
constexpr const char* kMarkAvatar = "update friend_tbl set has_img=? where partner_name=? and img_uri=?";
constexpr const char* kMarkMentioned = "update friend_tbl set beSelected=? where partner_name=? and uid=?";
constexpr const char* kAddMarkColumn = "ALTER TABLE friend_tbl ADD beSelected VARCHAR DEFAULT ''";

// One lock for every thread's use of the cache: imports, the picker's loads and its write-back.
std::mutex& cacheLock() {
  // Not recursive: code that holds it must not call a DBOper function that takes it, or the thread
  // would block on itself.
  static std::mutex lock;
  return lock;
}

// The caller holds cacheLock() and keeps it until the connection is closed.
std::unique_ptr<SQLite::Database> openCache() {
  // Never created here: the cache without its table is no cache.
  auto db = store::tryOpen(DBOper::dataFilePath(), false);
  if (!db) {
    kit::log(kit::LogLevel::Error, "error, open db err:%s", db.error().message.c_str());
    return nullptr;
  }
  return std::move(*db);
}

// A text column read as the truth values the cache stores: "1" (or a number 1) is true.
bool truthOf(const SQLite::Column& column) {
  // SQLite keeps a 1 bound into a VARCHAR column as the text "1", hence the text branch; NULL, "0"
  // and the '' that kAddMarkColumn gives older rows are false.
  if (column.isNull()) return false;
  if (column.isInteger()) return column.getInt64() != 0;
  const std::string text = column.getString();
  return text == "1" || text == "true" || text == "YES";
}

// Columns are found by name, so their order in the table is free; a table still without beSelected
// makes getColumn() throw, which readRows() turns into nullopt.
FriendRow rowOf(SQLite::Statement& query) {
  FriendRow row;
  row.partner_name = query.getColumn("partner_name").getString();
  row.uid = query.getColumn("uid").getString();
  row.name = query.getColumn("name").getString();
  row.has_img = truthOf(query.getColumn("has_img"));
  row.FirstSortSection = query.getColumn("FirstSortSection").getString();
  row.FirstSort = query.getColumn("FirstSort").getString();
  row.img_uri = query.getColumn("img_uri").getString();
  row.img_url = query.getColumn("img_url").getString();
  row.img_url_md5 = query.getColumn("img_url_md5").getString();
  row.beSelected = truthOf(query.getColumn("beSelected"));
  return row;
}

bool avatarFilePresent(const std::string& fileName) {
  auto path = atfriends::avatarPath(fileName);
  return path && kit::files::exists(*path);
}

struct RowToWrite {
  std::string key, uid, name, url, uri;
  bool hasImage = false;
  bool selected = false;
};

// Derives the sort keys and the URL's digest here, so the bulk and one-friend imports store them
// alike. The caller holds the lock, and a failing statement throws out to the caller's wrapper.
void insertRow(SQLite::Database& db, const RowToWrite& row) {
  const FriendSortKeys keys = friendSortKeys(row.name);
  SQLite::Statement insert(db, kInsertFriend);
  insert.bind(1, row.key);
  insert.bind(2, row.uid);
  insert.bind(3, row.name);
  insert.bind(4, row.url);
  // No URL gives an empty digest, not the MD5 of an empty text.
  insert.bind(5, row.url.empty() ? std::string() : md5(row.url));
  insert.bind(6, row.hasImage ? 1 : 0);
  insert.bind(7, row.uri);
  insert.bind(8, row.selected ? 1 : 0);
  insert.bind(9, keys.section);
  insert.bind(10, keys.sort);
  insert.exec();
}

// Runs one query, its parameters bound by the callback. nullopt means the cache could not be read,
// an empty vector that no row matched.
template <class Read>
auto readRows(const char* sql, Read&& bind) -> std::optional<std::vector<FriendRow>> {
  // Taken before the connection is opened: locals are destroyed in reverse order, so the
  // connection closes before the lock is released.
  std::lock_guard lock(cacheLock());
  auto db = openCache();
  if (!db) return std::nullopt;
  try {
    SQLite::Statement query(*db, sql);
    bind(query);
    std::vector<FriendRow> rows;
    while (query.executeStep()) rows.push_back(rowOf(query));
    return rows;
  } catch (const std::exception& error) {
    kit::log(kit::LogLevel::Error, "error, open db err:%s", error.what());
    return std::nullopt;
  }
}

// Sets one flag column to 1. The statement must take its parameters in the order flag, partner
// key, value. A row that does not exist is no failure: the update changes nothing and 0 is
// returned.
int markRow(const char* sql, const std::string& key, const std::string& value) {
  std::lock_guard lock(cacheLock());
  auto db = openCache();
  if (!db) return -1;
  auto written = store::inTransaction(*db, [&](SQLite::Database& d) {
    SQLite::Statement update(d, sql);
    update.bind(1, 1);
    update.bind(2, key);
    update.bind(3, value);
    update.exec();
  });
  if (!written) {
    kit::log(kit::LogLevel::Error, "update fail:%s", written.error().message.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

const std::vector<std::string>& DBOper::networkNames() {
  static const std::vector<std::string> names{"VANU", "sina", "qq", "renren"};
  return names;
}

std::filesystem::path DBOper::dataFilePath() { return share::friendDatabasePath(); }

void DBOper::initDB() {
  std::lock_guard lock(cacheLock());
  share::seedFriendDatabase();
}

// Adds the beSelected column to the existing table. SQLite refuses a column that is already there,
// so a second call returns false and leaves the table as it was.
bool DBOper::addTable() {
  std::lock_guard lock(cacheLock());
  auto db = openCache();
  return db && store::succeeded(store::execute(*db, "addTable", kAddMarkColumn));
}

// Replaces the whole list of one partner key; an empty list just clears it. The new rows are
// written unselected, so mention marks of this key do not survive an import.
int DBOper::import_friends(const std::string& partnerKey, const std::vector<FriendEntry>& friends) {
  std::lock_guard lock(cacheLock());
  auto db = openCache();
  if (!db) return -1;
  kit::logText(kit::LogLevel::Debug, "importing db");
  // Delete and inserts share one transaction, so that a failed insert does not cost the list
  // cached before.
  auto written = store::inTransaction(*db, [&](SQLite::Database& d) {
    SQLite::Statement clear(d, kDeleteKey);
    clear.bind(1, partnerKey);
    clear.exec();
    for (const FriendEntry& entry : friends) {
      RowToWrite row{partnerKey, entry.id, entry.screen_name, entry.profile_image_url,
                     atfriends::avatarFileName(partnerKey, entry.id)};
      // The entry's own answer wins; without one the disk decides, so an avatar saved earlier
      // still counts after its row is replaced.
      row.hasImage = entry.has_image ? *entry.has_image : avatarFilePresent(row.uri);
      insertRow(d, row);
    }
  });
  if (!written) {
    kit::log(kit::LogLevel::Error, "update fail:%s", written.error().message.c_str());
    return -1;
  }
  kit::log(kit::LogLevel::Info, "import db finish partner:%s,cout:%zu", partnerKey.c_str(), friends.size());
  return 0;
}

// Writes the picked friends back as marked rows, leaving the other rows alone.
bool DBOper::import_select_friends(const std::map<std::string, std::string>& ownIds,
                                   std::vector<FriendWrapper>& allFriends) {
  std::lock_guard lock(cacheLock());
  auto db = openCache();
  if (!db) return false;
  int count = 0;
  auto written = store::inTransaction(*db, [&](SQLite::Database& d) {
    // Written last to first because get_friends() reverses what it reads: A, B, C go in as C, B, A
    // and come out as A, B, C, ahead of older rows, as long as SQLite returns rows in insertion
    // order.
    for (auto record = allFriends.rbegin(); record != allFriends.rend(); ++record) {
      const auto own = ownIds.find(record->partner_name);
      // Network "sina" with own id "12" gives the key "sina_12"; with no own id known it is
      // "sina_".
      const std::string key = record->partner_name + "_" + (own == ownIds.end() ? std::string() : own->second);
      // Removing the old row first avoids a duplicate whatever unique keys the table has, and lets
      // the new row go in as the latest.
      SQLite::Statement remove(d, kDeleteFriend);
      remove.bind(1, key);
      remove.bind(2, record->friend_uid);
      remove.exec();
      RowToWrite row{key, record->friend_uid, record->friend_name, record->friend_url, record->friend_uri};
      if (row.uri.empty()) row.uri = atfriends::avatarFileName(key, record->friend_uid);
      row.hasImage = avatarFilePresent(row.uri);
      row.selected = true;
      insertRow(d, row);
      ++count;
    }
  });
  kit::log(kit::LogLevel::Debug, "import selected cout:%d", written ? count : 0);
  if (!written) kit::log(kit::LogLevel::Error, "update fail:%s", written.error().message.c_str());
  return written.has_value();
}

std::optional<std::vector<FriendRow>> DBOper::get_friends(const std::string& partnerKey) {
  auto rows = readRows(kSelectKey, [&](SQLite::Statement& q) { q.bind(1, partnerKey); });
  if (!rows) return rows;
  // The query has no ORDER BY; reversing puts the rows SQLite returned last at the front.
  std::reverse(rows->begin(), rows->end());
  const auto selected = std::count_if(rows->begin(), rows->end(), [](const FriendRow& r) { return r.beSelected; });
  kit::log(kit::LogLevel::Debug, "get db finish partner: %s,cout:%zu ,selectcount:%td", partnerKey.c_str(),
           rows->size(), selected);
  return rows;
}

// Appends to the lists already in the map and empties none of them. The caller chooses the
// networks by the keys it puts in beforehand; rows of other networks are skipped.
bool DBOper::get_selcet_friends(std::map<std::string, std::vector<FriendWrapper>>& byNetwork) {
  auto rows = readRows(kSelectMarked, [](SQLite::Statement& q) { q.bind(1, 1); });
  if (!rows) return false;
  for (const FriendRow& row : *rows) {
    // Cuts the own id off the key, "sina_12" to "sina"; a key without "_" stays whole.
    const std::string network = row.partner_name.substr(0, row.partner_name.find('_'));
    auto list = byNetwork.find(network);
    if (list == byNetwork.end()) continue;
    FriendWrapper record(row);
    record.has_been_selected = true;
    record.partner_name = network;
    list->second.push_back(std::move(record));
  }
  return true;
}

// Finds rows whose has_img is 0; a NULL there does not match.
std::optional<std::vector<FriendRow>> DBOper::get_nopic_friends() {
  return readRows(kSelectNoPicture, [](SQLite::Statement& q) { q.bind(1, 0); });
}

// Matches by the avatar's file name, not by uid, so uri must equal the stored img_uri exactly.
int DBOper::update_friends_uri(const std::string& partnerKey, const std::string& uri) {
  return markRow(kMarkAvatar, partnerKey, uri);
}

int DBOper::update_friends_selcet(const std::string& partnerKey, const std::string& uid) {
  return markRow(kMarkMentioned, partnerKey, uid);
}

// Gives null when the database cannot be opened, so fmdb_ is set in any object made here.
std::unique_ptr<DBOper> DBOper::create() {
  auto db = store::tryOpen(dataFilePath(), false);
  if (!db) {
    kit::logText(kit::LogLevel::Error, "db open erro");
    return nullptr;
  }
  return std::unique_ptr<DBOper>(new DBOper(std::move(*db)));
}

DBOper::DBOper(std::unique_ptr<SQLite::Database> db) : fmdb_(std::move(db)) {}
DBOper::~DBOper() = default;

bool DBOper::clearDB(const std::string& partnerKey) {
  std::lock_guard lock(cacheLock());
  // A single statement commits by itself, so no transaction is opened.
  return store::succeeded(store::attempt("clearDB", [&]() -> kit::Result<void> {
    SQLite::Statement clear(*fmdb_, "DELETE FROM friend_tbl where partner_name=?");
    clear.bind(1, partnerKey);
    clear.exec();
    return {};
  }));
}

// Adds one friend, unmarked, without clearing the key's other rows. The caller's hasImage is
// stored as given, with no look at the disk.
bool DBOper::import_friends(const std::string& partnerKey, const std::string& uid, const std::string& url,
                            const std::string& screenName, bool hasImage) {
  std::lock_guard lock(cacheLock());
  return store::succeeded(store::attempt("import_friends", [&]() -> kit::Result<void> {
    RowToWrite row{partnerKey, uid, screenName, url, atfriends::avatarFileName(partnerKey, uid)};
    row.hasImage = hasImage;
    insertRow(*fmdb_, row);
    return {};
  }));
}

/*
 * Keeps two word lists in one SQLite file, the typed search words and the spoken ones, the latter
 * filled from a built-in seed. create_keyword_db has to run first, since it alone makes the tables
 * the other calls query. Those calls each ask for the database themselves and share no connection.
 * A read gives nullopt when the store cannot be opened or queried, and an empty list when it
 * merely holds no words.
 */
#include "store/KeywordDataBase.h"

#include "kit/Log.h"
#include "store/DamagedStores.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>

namespace {

// The unique word and the default add_time work with the "replace into" below: a word entered
// again loses its old row and gets a new one, with a new row_id and the current time.
constexpr const char* kCreateHistoryTable =
    "create table if not exists cook_history_keyword(row_id integer primary key autoincrement, "
    "history_keyword text not null unique, add_time timestamp default (datetime('now', 'localtime')))";
constexpr const char* kCreateYuyinTable =
    "create table if not exists cook_yuyin_keyword(row_id integer primary key autoincrement, "
    "yuyin_keyword text not null unique, add_time timestamp default (datetime('now', 'localtime')))";

// Passed to store::attempt only; dataFilePath spells the name out again, so a rename has to change
// both.
constexpr const char* kKeywordFile = "cook_keyword.db";

// Makes both tables when missing: whether the spoken keywords still need their seed.
kit::Result<bool> ensureTables(SQLite::Database& db) {
  return store::attempt(kKeywordFile, [&]() -> kit::Result<bool> {
    db.exec(kCreateHistoryTable);
    db.exec(kCreateYuyinTable);
    // Counts rows rather than asking whether the table is new, so a seeding that failed and left
    // it empty is tried again at the next create_keyword_db.
    SQLite::Statement count(db, "select count(*) from cook_yuyin_keyword");
    return count.executeStep() && count.getColumn(0).getInt64() == 0;
  });
}

kit::Result<std::vector<std::string>> spokenKeywords(SQLite::Database& db) {
  return store::attempt(kKeywordFile, [&]() -> kit::Result<std::vector<std::string>> {
    SQLite::Statement query(db, "select yuyin_keyword from cook_yuyin_keyword order by add_time desc");
    std::vector<std::string> words;
    while (query.executeStep()) words.push_back(query.getColumn(0).getString());
    return words;
  });
}

kit::Result<std::vector<SearchItem>> typedKeywords(SQLite::Database& db) {
  return store::attempt(kKeywordFile, [&]() -> kit::Result<std::vector<SearchItem>> {
    // add_time holds whole seconds, so row_id settles ties: of rows 7 and 8 written in the same
    // second, 8 comes first.
    SQLite::Statement query(
        db, "select history_keyword, add_time from cook_history_keyword order by add_time desc, row_id desc");
    std::vector<SearchItem> items;
    while (query.executeStep()) {
      items.push_back(SearchItem{query.getColumn(0).getString(), query.getColumn(1).getString()});
    }
    return items;
  });
}

}  // namespace

// An edit to this list reaches only stores whose spoken table is empty, as others are not seeded
// again.
const std::vector<std::string>& KeywordDataBase::seedKeywords() {
  static const std::vector<std::string> kSeed = {
      "羊肉",       "牛肉",     "猪肉",   "鱼",       "鸡",       "鸭",       "鹅",       "鸡蛋",   "土豆",
      "茄子",       "萝卜",     "番茄",   "豆腐",     "排骨",     "牛腩",     "乌鸡",     "鸡翅",   "芝士",
      "咖喱",       "意粉",     "糯米",   "燕麦",     "宫保鸡丁", "辣子鸡丁", "水煮牛肉", "酸菜鱼", "夫妻肺片",
      "鱼香茄子煲", "酸辣粉",   "卤肉饭", "三杯鸡",   "剁椒鱼头", "红烧肉",   "白切鸡",   "盐焗鸡", "手撕包菜",
      "客家豆腐",   "煎酿三宝", "双皮奶", "布丁蛋糕", "面包",     "曲奇",     "提拉米苏", "西米露", "汤丸",
      "食疗",       "养生",     "瘦身",   "养颜",     "汤",       "甜品",     "粤菜",     "川菜",   "湘菜",
  };
  return kSeed;
}

std::filesystem::path KeywordDataBase::dataFilePath() { return store::documentsFile("cook_keyword.db"); }

void KeywordDataBase::create_keyword_db() {
  // Declared outside the block so that the answer outlives db, which is released before the
  // seeding opens the file for itself.
  std::optional<bool> needsSeed;
  {
    // A damaged file is set aside and made afresh, seed included (the user is told once).
    auto db = store::openReplacingDamaged(dataFilePath(), "搜索记录").db;
    if (!db) {
      // No screen says so when it shows the keywords: the launch does.
      kit::logText(kit::LogLevel::Error, "cook_keyword.db did not open!");
      store::noteUnreadableStore("搜索记录", dataFilePath());
      return;
    }
    needsSeed = store::valueOf(ensureTables(*db));
  }
  // No value means the tables could not be made or counted, and then nothing is seeded.
  if (needsSeed.value_or(false)) insert_yuyin_keyword();
}

bool KeywordDataBase::insert_yuyin_keyword() {
  return store::writeInTransaction(
      KeywordDataBase::dataFilePath(), "insert_yuyin_keyword", /*logFailure=*/false, [](SQLite::Database& db) {
        SQLite::Statement insert(db, "replace into cook_yuyin_keyword(yuyin_keyword) values(?)");
        for (const auto& word : seedKeywords()) {
          insert.bind(1, word);
          insert.exec();
          // SQLite refuses a new binding on a statement that has been stepped and not reset.
          insert.reset();
        }
      });
}

std::optional<std::vector<std::string>> KeywordDataBase::all_yuyin_keyword() {
  auto db = store::openForOperation(KeywordDataBase::dataFilePath(), "all_yuyin_keyword");
  if (!db) return std::nullopt;
  return store::valueOf(spokenKeywords(*db));
}

bool KeywordDataBase::insert_history_keyword(const std::string& keyword) {
  return store::writeInTransaction(
      KeywordDataBase::dataFilePath(), "insert_history_keyword", /*logFailure=*/true, [&](SQLite::Database& db) {
        SQLite::Statement insert(db, "replace into cook_history_keyword(history_keyword) values(?)");
        insert.bind(1, keyword);
        insert.exec();
      });
}

std::optional<std::vector<SearchItem>> KeywordDataBase::all_history_keyword() {
  auto db = store::openForOperation(KeywordDataBase::dataFilePath(), "all_history_keyword");
  if (!db) return std::nullopt;
  return store::valueOf(typedKeywords(*db));
}

// Clears the typed words only; the spoken ones stay.
bool KeywordDataBase::delete_all_history_keyword() {
  return store::writeInTransaction(KeywordDataBase::dataFilePath(), "delete_all_history_keyword", /*logFailure=*/true,
                                   [](SQLite::Database& db) { db.exec("delete from cook_history_keyword"); });
}

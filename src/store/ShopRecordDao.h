#pragma once
// The search history in Documents/"foodSearchRecord.sqlite". Each screen that shows or records
// history holds one ShopRecordDao, and so one open connection, for as long as it lives; several may
// be open on the same file at once, each statement being its own transaction.
//
// The store owns its one table and its statements: callers pass values, never SQL, so any keyword
// is stored as typed. Whichever screen opens the file first, the table has the same columns.

#include <SQLiteCpp/Database.h>

#include <memory>
#include <string>
#include <vector>

struct SearchRecord {
  std::string shopName;    // the keyword searched for
  std::string updateTime;  // the day of the first search for it, "yyyy-MM-dd"

  bool operator==(const SearchRecord&) const = default;
};

class ShopRecordDao {
 public:
  ShopRecordDao() = default;
  ~ShopRecordDao() = default;
  ShopRecordDao(const ShopRecordDao&) = delete;
  ShopRecordDao& operator=(const ShopRecordDao&) = delete;

  // At launch, before any screen opens the history: a damaged file (or a folder in its place) is
  // set aside and the history starts afresh with its table (the user is told once,
  // store/DamagedStores.h).
  static void openAtStartUp();

  // Opens Documents/"foodSearchRecord.sqlite" (creating it) and makes sure the table exists with
  // its columns (a file from an older build that lacks "update_time" gets the column). False, and
  // the store stays closed, when the file does not open or the table cannot be made.
  bool createDatabase();
  void closeDatabase();
  bool isOpen() const { return database_ != nullptr; }

  // Appends the history, newest first.
  void selectSearchRecord(std::vector<SearchRecord>& recordArr) const;
  std::vector<SearchRecord> selectSearchRecord() const;
  // Adds a keyword with the day of the search. A keyword already in the history is refused (false)
  // and keeps its place and its first day.
  bool addSearchRecord(const std::string& keyword, const std::string& day);
  // Clears the whole history.
  bool deleteSearchRecord();

 private:
  bool ensureTable();

  std::unique_ptr<SQLite::Database> database_;
};

#include "store/ShopRecordDao.h"

#include "kit/Log.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr const char* kCreateTable =
    "create table if not exists searchRecord (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,"
    "shopName text UNIQUE,update_time VARCHAR);";

bool hasColumn(SQLite::Database& db, const char* table, const std::string& column) {
    SQLite::Statement info(db, std::string("PRAGMA table_info(") + table + ")");
    while (info.executeStep()) {
        if (info.getColumn(1).getString() == column) return true;
    }
    return false;
}

}  // namespace

bool ShopRecordDao::createDatabase() {
    if (database_) return true;
    database_ = store::openDatabase(store::documentsFile("foodSearchRecord.sqlite"));
    if (!database_) return false;
    if (!ensureTable()) {
        database_.reset();
        return false;
    }
    return true;
}

bool ShopRecordDao::ensureTable() {
    try {
        database_->exec(kCreateTable);
        if (!hasColumn(*database_, "searchRecord", "update_time")) {
            database_->exec("ALTER TABLE searchRecord ADD COLUMN update_time VARCHAR");
        }
        return true;
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Debug, "foodSearchRecord.sqlite: %s", error.what());
        return false;
    }
}

void ShopRecordDao::closeDatabase() {
    database_.reset();
}

void ShopRecordDao::selectSearchRecord(std::vector<SearchRecord>& recordArr) const {
    if (!database_) return;
    try {
        SQLite::Statement query(*database_, "select shopName,update_time from searchRecord order by id desc");
        while (query.executeStep()) {
            // NULL reads as "".
            recordArr.push_back(SearchRecord{query.getColumn(0).getString(), query.getColumn(1).getString()});
        }
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Debug, "foodSearchRecord.sqlite: %s", error.what());
    }
}

std::vector<SearchRecord> ShopRecordDao::selectSearchRecord() const {
    std::vector<SearchRecord> records;
    selectSearchRecord(records);
    return records;
}

bool ShopRecordDao::addSearchRecord(const std::string& keyword, const std::string& day) {
    if (!database_) return false;
    try {
        SQLite::Statement insert(*database_, "insert into searchRecord (shopName,update_time) values(?,?)");
        insert.bind(1, keyword);
        insert.bind(2, day);
        insert.exec();
        return true;
    } catch (const SQLite::Exception&) {
        return false;  // mostly a keyword already in the history
    }
}

bool ShopRecordDao::deleteSearchRecord() {
    if (!database_) return false;
    try {
        database_->exec("delete from searchRecord");
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

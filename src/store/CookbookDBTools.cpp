#include "store/CookbookDBTools.h"

#include "kit/Log.h"
#include "store/CookItemArchive.h"
#include "store/PlainFileName.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>

namespace {

// Runs one statement with the recipe id bound.
kit::Result<void> runWithId(const char* sql, const std::string& id, const std::string* name = nullptr) {
    auto db = store::tryOpen(CookbookDBTools::dbPath());
    if (!db) return std::unexpected(db.error());
    return store::attempt("cookbook.db", [&]() -> kit::Result<void> {
        SQLite::Statement statement(**db, sql);
        statement.bind(1, id);
        if (name) statement.bind(2, *name);
        statement.exec();
        return {};
    });
}

// The outer functions' view of a statement: whether it ran, the reason logged when it did not.
bool ran(const kit::Result<void>& result) {
    if (!result) kit::logText(kit::LogLevel::Error, result.error().message);
    return result.has_value();
}

}  // namespace

std::filesystem::path CookbookDBTools::dbPath() {
    const auto path = store::documentsFile("cookbook.db");
    // The table is checked, not only the file: a kill between creating the file and its table
    // leaves an empty file, which would otherwise fail every later call. A file that is no database
    // is left for the operations to fail on.
    auto db = store::openDatabase(path);
    if (!db) return path;
    try {
        if (db->tableExists("cook")) return path;
        db->exec("CREATE TABLE cook (cookid text, cookname text)");
        std::fputs("创建成功 \n", stdout);
    } catch (const SQLite::Exception&) {
        std::fputs("创建失败 \n", stdout);
    }
    return path;
}

bool CookbookDBTools::addCookItemToListDB(const CookItem& item) {
    if (!isPlainFileName(item.cbId)) {
        kit::logText(kit::LogLevel::Warning, "not a cookitem");
        return false;
    }
    if (!ran(runWithId("INSERT INTO cook (cookid, cookname) VALUES(?,?)", item.cbId, &item.cbName))) {
        std::printf("插入失败 %s \n", item.cbName.c_str());
        return false;
    }
    if (!CookItemArchive::storeCookItemToListWithCookItem(item)) {
        // Take back the row just added, keeping any row the recipe had before.
        ran(runWithId("DELETE FROM cook WHERE rowid = (SELECT max(rowid) FROM cook WHERE cookid = ?)", item.cbId));
        return false;
    }
    return true;
}

bool CookbookDBTools::deleteCookItemFromListDB(const CookItem& item) {
    if (item.cbId.empty()) return false;
    // The row goes first: when it cannot be deleted the recipe stays on the list with its archive,
    // instead of a row whose record is gone.
    if (!ran(runWithId("DELETE FROM cook WHERE cookid = ?", item.cbId))) return false;
    return CookItemArchive::deleteCookItemFromListWithCookID(item.cbId);
}

std::vector<std::string> CookbookDBTools::restoreAllCookbookID() {
    std::vector<std::string> ids;
    auto db = store::openDatabase(dbPath());
    if (!db) return ids;
    try {
        SQLite::Statement query(*db, "SELECT cookid FROM cook ORDER BY rowid DESC");
        while (query.executeStep()) {
            std::string id = query.getColumn(0).getString();
            if (!id.empty()) ids.push_back(std::move(id));
        }
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "cookbook.db: %s", error.what());
    }
    return ids;
}

bool CookbookDBTools::checkIfInListDB(const CookItem& item) {
    if (item.cbId.empty()) return false;
    auto db = store::openDatabase(dbPath());
    if (!db) return false;
    try {
        SQLite::Statement query(*db, "SELECT cookname FROM cook WHERE cookid = ?");
        query.bind(1, item.cbId);
        return query.executeStep();
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "cookbook.db: %s", error.what());
        return false;
    }
}

bool CookbookDBTools::deleteAllCookItemFromListDB() {
    auto db = store::openDatabase(dbPath());
    if (!db) return false;
    try {
        db->exec("DELETE FROM cook");
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "cookbook.db: %s", error.what());
        return false;
    }
    db.reset();
    return CookItemArchive::deleteAllCookItemFromList();
}

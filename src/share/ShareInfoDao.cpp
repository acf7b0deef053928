#include "share/ShareInfoDao.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <mutex>

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS share_info (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, provider "
    "VARCHAR NOT NULL UNIQUE,token VARCHAR, tokenSec VARCHAR, authType VARCHAR, uid VARCHAR, shareOn "
    "VARCHAR,sharing VARCHAR )";

std::mutex gUserDbMutex;
std::shared_ptr<SQLite::Database> gUserDb;

const char* flag(bool value) {
    return value ? "1" : "0";
}

}  // namespace

const std::vector<std::string>& ShareInfoDao::providers() {
    static const std::vector<std::string> kProviders = {"sina", "qq", "qzone", "vanu", "weixin"};
    return kProviders;
}

std::filesystem::path ShareInfoDao::userDbPath() {
    return kit::Paths::documents() / "sqlite" / "shared.sqlite";
}

std::shared_ptr<SQLite::Database> ShareInfoDao::openUserDb() {
    (void)kit::files::createDirectories(userDbPath().parent_path());
    std::shared_ptr<SQLite::Database> db = store::openDatabase(userDbPath());
    if (!db) {
        kit::logText(kit::LogLevel::Error, "Could not open db.");
        return nullptr;
    }
    try {
        db->exec(kCreateTable);
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "share_info: %s", error.what());
    }
    return db;
}

void ShareInfoDao::setUserDb(std::shared_ptr<SQLite::Database> db) {
    std::lock_guard lock(gUserDbMutex);
    gUserDb = std::move(db);
}

std::shared_ptr<SQLite::Database> ShareInfoDao::userDb() {
    std::lock_guard lock(gUserDbMutex);
    return gUserDb;
}

ShareInfoDao::ShareInfoDao() : db_(userDb()) {}

ShareInfoDao::ShareInfoDao(std::shared_ptr<SQLite::Database> db) : db_(std::move(db)) {}

bool ShareInfoDao::insert(const ShareInfo& info) {
    if (!db_) return false;
    try {
        SQLite::Statement replace(*db_,
                                  "replace into share_info (provider,token,tokenSec,authType,uid,shareOn,sharing) "
                                  "\t\t\tvalues(?,?,?,?,?,?,?)");
        replace.bind(1, info.provider);
        replace.bind(2, info.token);
        replace.bind(3, info.tokenSec);
        replace.bind(4, info.authType);
        replace.bind(5, info.uid);
        replace.bind(6, flag(info.on));
        replace.bind(7, flag(info.sharing));
        replace.exec();
        return true;
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "share_info: %s", error.what());
        return false;
    }
}

std::optional<ShareInfo> ShareInfoDao::loadShareInfo(const std::string& provider) {
    if (!db_) return std::nullopt;
    try {
        SQLite::Statement query(*db_,
                                "select provider, token, tokenSec, authType, uid, shareOn, sharing from share_info "
                                "where provider=? order by id desc limit 1");
        query.bind(1, provider);
        if (!query.executeStep()) return std::nullopt;
        // NULL reads as "", and anything but "1" counts as off.
        return ShareInfo{query.getColumn(0).getString(),       query.getColumn(1).getString(),
                         query.getColumn(2).getString(),       query.getColumn(3).getString(),
                         query.getColumn(4).getString(),       query.getColumn(5).getString() == "1",
                         query.getColumn(6).getString() == "1"};
    } catch (const SQLite::Exception& error) {
        kit::log(kit::LogLevel::Error, "share_info: %s", error.what());
        return std::nullopt;
    }
}

ShareInfo ShareInfoDao::autoLoadShareInfo(const std::string& provider) {
    if (auto info = loadShareInfo(provider)) return *info;
    ShareInfo unbound;
    unbound.provider = provider;
    return unbound;
}

std::vector<ShareInfo> ShareInfoDao::autoLoadAllShareInfoItems() {
    std::vector<ShareInfo> items;
    for (const auto& provider : providers()) items.push_back(autoLoadShareInfo(provider));
    return items;
}

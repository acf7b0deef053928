/*
 * Puts the packaged friends database in the documents folder when none is there, then opens the
 * user database and shares that one connection between ShareInfoDao and the caller.
 */
#include "app/UserDatabase.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "share/ShareInfoDao.h"

namespace app {

std::filesystem::path friendDatabasePath() { return kit::Paths::documents() / "weibo_friends.sqlite3"; }

void seedFriendDatabase() {
    const std::filesystem::path target = friendDatabasePath();
    // A file already there is kept, whatever it holds.
    if (kit::files::exists(target)) return;
    // A failed copy is only logged, so initUserDb still opens the user database.
    if (auto copied = kit::files::copy(kit::Paths::resource("weibo_friends.sqlite3"), target); !copied)
        kit::log(kit::LogLevel::Error, "%s", copied.error().describe().c_str());
}

std::shared_ptr<SQLite::Database> initUserDb() {
    seedFriendDatabase();
    std::shared_ptr<SQLite::Database> db = ShareInfoDao::openUserDb();
    ShareInfoDao::setUserDb(db);
    return db;
}

}  // namespace app

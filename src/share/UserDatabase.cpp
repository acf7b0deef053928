#include "share/UserDatabase.h"

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "share/ShareInfoDao.h"
#include "store/SqliteFile.h"

namespace share {

namespace {
// The table the seed holds: a copy without it is no friend database.
constexpr const char* kFriendTable = "friend_tbl";
}  // namespace

std::filesystem::path friendDatabasePath() { return kit::Paths::documents() / "weibo_friends.sqlite3"; }

void seedFriendDatabase() {
  const std::filesystem::path target = friendDatabasePath();
  // A copy that cannot be looked at (a link whose target is gone, no right to look) is no missing
  // one: copying the seed over it would put an empty cache where the friends come back later.
  const auto there = kit::files::presence(target);
  if (!there) {
    kit::log(kit::LogLevel::Error, "weibo_friends.sqlite3 left as it is: %s", there.error().describe().c_str());
    return;
  }
  const bool present = *there == kit::files::Presence::Present;
  if (present && store::isSoundDatabase(target, kFriendTable)) return;
  if (present) {
    kit::logText(kit::LogLevel::Error, "weibo_friends.sqlite3 is damaged; copying the seed again");
    // Set aside, as the other stores are, rather than written over: a folder in the file's place
    // would refuse the copy at every start.
    if (!store::setAsideDamaged(target)) return;
  }
  // Whole or not at all: the copy is written beside the target and renamed into place, so a kill
  // midway never leaves half a database.
  auto seed = kit::files::readAll(kit::Paths::resource("weibo_friends.sqlite3"));
  if (!seed) {
    kit::log(kit::LogLevel::Error, "%s", seed.error().describe().c_str());
    return;
  }
  if (auto written = kit::files::writeAtomically(target, *seed); !written) {
    kit::log(kit::LogLevel::Error, "%s", written.error().describe().c_str());
    return;
  }
  if (!store::isSoundDatabase(target, kFriendTable)) {
    kit::logText(kit::LogLevel::Error, "weibo_friends.sqlite3: the package's seed is damaged");
  }
}

bool useUserDb() {
  std::shared_ptr<SQLite::Database> db = ShareInfoDao::openUserDb();
  ShareInfoDao::setUserDb(db);
  // Judged again at the user's retry, once the user may have mended it.
  if (!db) ShareInfoDao::markRefused();
  return db != nullptr;
}

bool initUserDb() {
  seedFriendDatabase();
  return useUserDb();
}

}  // namespace share

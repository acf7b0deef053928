/*
 * Reads and writes the one profile row kept in a user's own SQLite file. Load and save both go
 * through openProfile, which settles the path and the file's existence before the database is
 * opened, and a failure at any step comes back as the Result's error. Each pairs a column list
 * with an array of UserInfo members by position alone, and the two pairings must agree or a saved
 * profile reads back with its fields swapped.
 */
#include "store/UserProfileStore.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "store/PlainFileName.h"
#include "store/SqliteFile.h"

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <iterator>

namespace store {
namespace {

// The limit of 18 digits keeps std::stoll in range: 999999999999999999 fits in 64 bits, while a
// 19-digit id can exceed 9223372036854775807 and make it throw. An empty id, a longer one or one
// with any other character is bound as text.
void bindUserId(SQLite::Statement& statement, const std::string& userId) {
  const bool allDigits =
      !userId.empty() && userId.size() < 19 && userId.find_first_not_of("0123456789") == std::string::npos;
  if (allDigits) {
    statement.bind(1, static_cast<std::int64_t>(std::stoll(userId)));
  } else {
    statement.bind(1, userId);
  }
}

kit::Result<std::unique_ptr<SQLite::Database>> openProfile(const std::string& userId) {
  auto path = userProfilePath(userId);
  if (!path) return std::unexpected(path.error());
  return tryOpen(*path, /*create=*/false);
}

}  // namespace

kit::Result<std::filesystem::path> userProfilePath(const std::string& userId) {
  if (!isPlainFileName(userId + ".db")) return kit::fail(kit::ErrorCode::InvalidArgument, "bad user id");
  auto path = kit::Paths::documents() / "user" / (userId + ".db");
  if (!kit::files::exists(path)) return kit::fail(kit::ErrorCode::NotFound, "no user database for " + userId);
  return path;
}

kit::Result<UserInfo> loadUserProfile(const std::string& userId) {
  auto db = openProfile(userId);
  if (!db) return std::unexpected(db.error());
  return attempt("user database", [&]() -> kit::Result<UserInfo> {
    SQLite::Statement query(**db,
                            "select userId, nickName, userName, userIcon, sex, age, city, signature, statusCnt, "
                            "blogCnt, followCnt, followedCnt, rtCnt, lid, credit from user where userId = ?");
    bindUserId(query, userId);
    if (!query.executeStep()) return kit::fail(kit::ErrorCode::NotFound, "no profile of " + userId);
    UserInfo user;
    // Column i fills fields[i], and the names do not match throughout: nickName fills userName,
    // userName fills userName2, statusCnt fills blogCnt and blogCnt fills articleCnt. A column
    // added to the select needs its member at the same place here.
    std::string* fields[] = {&user.userId,    &user.userName,    &user.userName2, &user.userIcon,   &user.sex,
                             &user.age,       &user.city,        &user.signature, &user.blogCnt,    &user.articleCnt,
                             &user.followCnt, &user.followedCnt, &user.rt_num,    &user.locationId, &user.credit};
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i) *fields[i] = query.getColumn(i).getString();
    return user;
  });
}

kit::Result<void> saveUserProfile(const UserInfo& user) {
  auto db = openProfile(user.userId);
  if (!db) return std::unexpected(db.error());
  return attempt("user database", [&]() -> kit::Result<void> {
    SQLite::Statement replace(**db,
                              "replace into user (userId,userName,nickName,userIcon,sex,age,city,signature,"
                              "statusCnt,blogCnt,followCnt,followedCnt,rtCnt,lid,credit) "
                              "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The same pairing as in the load, but this column list names userName before nickName, so
    // userName2 stands before userName.
    const std::string* values[] = {&user.userId,  &user.userName2,  &user.userName,  &user.userIcon,
                                   &user.sex,     &user.age,        &user.city,      &user.signature,
                                   &user.blogCnt, &user.articleCnt, &user.followCnt, &user.followedCnt,
                                   &user.rt_num,  &user.locationId, &user.credit};
    // SQLite numbers parameters from 1 but result columns from 0, hence i + 1 here and plain i in
    // the load.
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) replace.bind(i + 1, *values[i]);
    replace.exec();
    return {};
  });
}

}  // namespace store

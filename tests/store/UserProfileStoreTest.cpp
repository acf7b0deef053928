// The per-user profile files: which error each kind of failure gives, since the community code
// treats a missing profile as an ordinary answer and logs only a file that fails.

#include "store/UserProfileStore.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

namespace {

class UserProfileStoreTest : public testsupport::KitTest {
 protected:
  std::filesystem::path fileOf(const std::string& userId) {
    return kit::Paths::documents() / "user" / (userId + ".db");
  }
  void makeDatabase(const std::string& userId, const char* schema) {
    ASSERT_TRUE(kit::files::createDirectories(fileOf(userId).parent_path()));
    SQLite::Database db(fileOf(userId).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(schema);
  }
};

TEST_F(UserProfileStoreTest, EachFailureHasItsOwnErrorAndNothingIsCreated) {
  makeDatabase("1",
               "create table user (userId integer primary key, userName text, nickName text, userIcon "
               "text, sex text, age text, city text, signature text, statusCnt text, blogCnt text, "
               "followCnt text, followedCnt text, rtCnt text, lid text, credit text)");
  makeDatabase("2", "create table other (x)");
  ASSERT_TRUE(kit::files::writeAtomically(fileOf("3"), "not a database at all, just text"));

  const struct {
    std::string userId;
    kit::ErrorCode expected;
  } cases[] = {
      {"1", kit::ErrorCode::NotFound},                           // the file is there, the row is not
      {"2", kit::ErrorCode::Io},                                 // no user table
      {"3", kit::ErrorCode::Io},                                 // not a database
      {"4", kit::ErrorCode::NotFound},                           // no file
      {"../4", kit::ErrorCode::InvalidArgument},                 // would name a file outside the folder
      {std::string("1\0", 2), kit::ErrorCode::InvalidArgument},  // a NUL would cut the name short
  };
  for (const auto& c : cases) {
    auto loaded = store::loadUserProfile(c.userId);
    ASSERT_FALSE(loaded) << c.userId;
    EXPECT_EQ(loaded.error().code, c.expected) << c.userId << ": " << loaded.error().describe();
    UserInfo user;
    user.userId = c.userId;
    auto saved = store::saveUserProfile(user);
    if (c.userId == "1") continue;  // saving into the user's existing file is the ordinary path
    ASSERT_FALSE(saved) << c.userId;
    EXPECT_EQ(saved.error().code, c.expected) << c.userId;
  }
  EXPECT_FALSE(kit::files::exists(fileOf("4")));
  EXPECT_TRUE(store::loadUserProfile("1")) << "the row saved above reads back";
}

}  // namespace

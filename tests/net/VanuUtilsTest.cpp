/*
 * Checks the account helpers against real stores: login data in defaults and keychain, salted
 * request tokens, a profile in a per-user SQLite database, and cached replies looked up by URL.
 * Several tests fill a store directly, through UserDefaults, SQLite or DiskCache, and then read it
 * back through VanuUtils. The login and digest-moving tests are sequences in which later steps
 * rely on the state earlier ones left.
 */
#include "net/VanuUtils.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Database.h>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSalt = "7d20c9e4f1b8a36e5c0d92f7a4e18b3c6f5d0a2e9";

class VanuUtilsTest : public testsupport::KitTest {
 protected:
  // A per-user database as the service's client leaves it.
  std::filesystem::path makeUserDb(const std::string& fileStem) {
    const auto path = kit::Paths::documents() / "user" / (fileStem + ".db");
    // SQLite creates the file but not its folder. EXPECT is used because a gtest ASSERT can't
    // stand in a function that returns a value.
    EXPECT_TRUE(kit::files::createDirectories(path.parent_path()));
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The profile test inserts its row without column names, so the order of these fifteen columns
    // matters to it.
    db.exec(
        "create table user (userId integer primary key, userName text, nickName text, userIcon text, "
        "sex text, age text, city text, signature text, statusCnt text, blogCnt text, followCnt text, "
        "followedCnt text, rtCnt text, lid text, credit text)");
    return path;
  }
};

TEST_F(VanuUtilsTest, loginStateLivesInTheDefaultsAndThePasswordInTheKeychain) {
  EXPECT_FALSE(VanuUtils::isLogin());
  ASSERT_TRUE(VanuUtils::saveUserId("42", "s3cret pass", "小厨", "vanu"));
  EXPECT_TRUE(VanuUtils::isLogin());
  EXPECT_EQ(VanuUtils::loginId(), "42");
  EXPECT_EQ(VanuUtils::userid(), "42");
  EXPECT_EQ(VanuUtils::username(), "小厨");
  EXPECT_EQ(VanuUtils::password(), "s3cret pass");

  auto& defaults = kit::UserDefaults::standard();
  // The digest still reads back below although vanu_password is empty, so it can't come from that
  // default.
  EXPECT_EQ(defaults.stringForKey("vanu_psw"), "");
  EXPECT_EQ(defaults.stringForKey("vanu_password"), "");
  EXPECT_EQ(VanuUtils::passwordDigest(), md5("s3cret pass"));
  EXPECT_EQ(defaults.stringForKey("vanu_type"), "vanu");
  const auto stored = kit::files::readAll(defaults.file());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("s3cret pass"), std::string::npos) << "the password is not in the defaults file";
  EXPECT_EQ(stored->find(md5("s3cret pass")), std::string::npos) << "nor its digest, which logs in as well";

  home().restart();
  EXPECT_EQ(VanuUtils::loginId(), "42");
  EXPECT_EQ(VanuUtils::password(), "s3cret pass");

  VanuUtils::clearUserLoginData();
  EXPECT_FALSE(VanuUtils::isLogin());
  EXPECT_EQ(VanuUtils::password(), "");
  EXPECT_EQ(VanuUtils::passwordDigest(), "");
  // Logging out writes empty strings and keeps the keys, so isLogin has to take an empty id as
  // logged out.
  for (const char* key : {"vanu_uid", "vanu_psw", "vanu_password", "vanu_name", "vanu_type"}) {
    EXPECT_TRUE(defaults.hasValue(key)) << key;
    EXPECT_EQ(defaults.stringForKey(key), "") << key;
  }
}

TEST_F(VanuUtilsTest, tokensDigestTheFieldsThenTheSalt) {
  // The second argument comes first here: 5 and 7 are digested as 75 plus the salt. The other
  // tokens join their arguments in the order given.
  EXPECT_EQ(VanuUtils::tokenOfDeleteMessage("5", "7"), md5(std::string("75") + kSalt));
  EXPECT_EQ(VanuUtils::tokenOfPostStatus("u", "c", "内容"), md5(std::string("uc内容") + kSalt));
  EXPECT_EQ(VanuUtils::tokenOfComment("u", "s", "x"), md5(std::string("usx") + kSalt));
  EXPECT_EQ(VanuUtils::tokenOfDeleteStatus("u", "b"), md5(std::string("ub") + kSalt));
  EXPECT_EQ(VanuUtils::tokenOfCancelPush("u", "c"), md5(std::string("uc") + kSalt));
  EXPECT_EQ(VanuUtils::tokenOfRegister("me@x", "pw"), md5(std::string("me@xpw") + kSalt));
  kit::Settings::setOverride("vanu.token_salt", "other");
  EXPECT_EQ(VanuUtils::tokenOfRegister("me@x", "pw"), md5("me@xpwother"));
}

TEST_F(VanuUtilsTest, cachedProfileReadAndWritten) {
  const auto path = makeUserDb("42");
  {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    db.exec(
        "insert into user values (42, 'login name', 'nick', 'http://icon', 'f', '30', '广州', "
        "'it''s me', '12', '3', '4', '5', '6', '440100', '99')");
  }
  auto user = VanuUtils::loginUserInfo("42");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userId, "42");
  // Fields and columns differ in name: userName comes from nickName and userName2 from userName;
  // below, blogCnt comes from statusCnt and articleCnt from the column blogCnt.
  EXPECT_EQ(user->userName, "nick");
  EXPECT_EQ(user->userName2, "login name");
  EXPECT_EQ(user->signature, "it's me");
  EXPECT_EQ(user->blogCnt, "12");
  EXPECT_EQ(user->articleCnt, "3");
  EXPECT_EQ(user->rt_num, "6");
  EXPECT_EQ(user->locationId, "440100");
  EXPECT_EQ(user->credit, "99");

  user->city = "深圳";
  // The quote would end a string literal if the value were pasted into the statement; it has to
  // come back unchanged as data.
  user->signature = "'; drop table user; --";
  ASSERT_TRUE(VanuUtils::saveUserInfoToDb(*user));
  EXPECT_EQ(VanuUtils::loginUserInfo("42"), user);
}

TEST_F(VanuUtilsTest, missingOrHostileProfilesReadAsNothing) {
  makeUserDb("42");
  EXPECT_FALSE(VanuUtils::loginUserInfo("42")) << "no row";
  EXPECT_FALSE(VanuUtils::loginUserInfo("7")) << "no file";
  EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / "user" / "7.db")) << "reading creates nothing";
  for (const char* id : {"../user/42", "42 or 1=1", "", "/etc/passwd\0"})
    EXPECT_FALSE(VanuUtils::loginUserInfo(id)) << id;
  UserInfo stranger;
  stranger.userId = "7";
  EXPECT_FALSE(VanuUtils::saveUserInfoToDb(stranger));
  EXPECT_FALSE(kit::files::exists(kit::Paths::documents() / "user" / "7.db"));

  // The file exists but holds no SQLite header, so reading it as a database fails, and that has to
  // end as no profile.
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "user" / "9.db", std::string(4096, 'x')));
  EXPECT_FALSE(VanuUtils::loginUserInfo("9"));
}

TEST_F(VanuUtilsTest, firstCachedReplyAmongUrls) {
  const std::string wifi = "http://wifi.host/rireze/mtmpfile/API/list.php";
  const std::string wwan = "http://wwan.host/rireze/mtmpfile/API/list.php";
  EXPECT_FALSE(VanuUtils::getCachedData({}));
  EXPECT_FALSE(VanuUtils::getCachedData({wifi, wwan}));
  // Keys are the md5 of the whole URL. Only the second URL has a reply, so a miss on the first
  // must not end the search.
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(wwan), "from wwan"));
  EXPECT_EQ(VanuUtils::getCachedData({wifi, wwan}), "from wwan");
  EXPECT_EQ(VanuUtils::getCachedEntry({wifi, wwan}), std::make_pair(md5(wwan), std::string("from wwan")))
      << "the entry names the key it lies under";
  // Now both are cached, and the earlier URL in the list wins.
  ASSERT_TRUE(DiskCache::sharedCache().setData(md5(wifi), "from wifi"));
  EXPECT_EQ(VanuUtils::getCachedData({wifi, wwan}), "from wifi");
}

TEST_F(VanuUtilsTest, aDigestAnOlderVersionKeptInTheDefaultsMovesToTheKeychain) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set("vanu_password", kit::Value(md5("old pass")));
  ASSERT_TRUE(defaults.synchronize());
  // A keychain that refuses keeps the digest where it was, still usable.
  const auto keychain = kit::Paths::preferences() / "keychain.json";
  ASSERT_TRUE(kit::files::createDirectories(keychain));  // a folder: the keychain cannot be written
  // A failed move returns false and leaves the digest in the defaults; emptying it before the
  // keychain write succeeded would lose it.
  EXPECT_FALSE(VanuUtils::moveDigestToKeychain());
  EXPECT_EQ(VanuUtils::passwordDigest(), md5("old pass"));
  std::filesystem::remove(keychain);
  EXPECT_TRUE(VanuUtils::moveDigestToKeychain());
  EXPECT_EQ(defaults.stringForKey("vanu_password"), "");
  // The default is empty by now, so the digest has to come from the keychain.
  EXPECT_EQ(VanuUtils::passwordDigest(), md5("old pass"));
}

}  // namespace

/*
 * Checks how share accounts are stored and read back: an account is one row of share_info in an
 * SQLite file, while its tokens are held apart in a keychain file. The fixture opens the database
 * and hands it to ShareInfoDao as the shared connection, which a dao made without arguments uses,
 * so the hand-over comes before any dao. Tests write and read through the dao, then look behind it
 * with raw SQL on db_ or by searching the files as text. Some break the storage on purpose, with a
 * damaged database or an unusable keychain, to see what is kept and what is refused.
 */
#include "share/ShareInfoDao.h"

#include "kit/Files.h"
#include "kit/Paths.h"
#include "store/DamagedStores.h"
#include "support/ReplacedStores.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace {

class ShareInfoDaoTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    testsupport::KitTest::SetUp();
    db_ = ShareInfoDao::openUserDb();
    // A fatal failure in SetUp keeps the test body from running, so the tests use db_ without
    // checking it again.
    ASSERT_TRUE(db_);
    ShareInfoDao::setUserDb(db_);
  }
  // The shared reference and the fixture's own are both dropped before the base class tears down,
  // so the connection is closed by then.
  void TearDown() override {
    ShareInfoDao::setUserDb(nullptr);
    db_.reset();
    testsupport::KitTest::TearDown();
  }

  // Gives -1 when the provider has no row, which is below any id the table hands out here.
  long long idOf(const std::string& provider) {
    SQLite::Statement query(*db_, "select id from share_info where provider = ?");
    query.bind(1, provider);
    return query.executeStep() ? query.getColumn(0).getInt64() : -1;
  }

  std::shared_ptr<SQLite::Database> db_;
};

// The five providers come in a fixed order even when the table is empty, as records with nothing
// but the provider set.
TEST_F(ShareInfoDaoTest, freshDatabaseGivesFiveUnboundRecords) {
  EXPECT_TRUE(kit::files::exists(ShareInfoDao::userDbPath()));
  ShareInfoDao dao;
  const auto items = dao.autoLoadAllShareInfoItems();
  ASSERT_EQ(items.size(), 5u);
  const char* expected[] = {"sina", "qq", "qzone", "vanu", "weixin"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    ShareInfo unbound;
    unbound.provider = expected[i];
    EXPECT_EQ(items[i], unbound);
  }
  // Listing the accounts wrote no rows: loadShareInfo still finds none, where the autoLoad calls
  // fill in a default record.
  EXPECT_FALSE(dao.loadShareInfo("sina"));
}

TEST_F(ShareInfoDaoTest, rewritingAProviderKeepsOneNewerRow) {
  ShareInfoDao dao;
  // The values are, in order: provider, token, token secret, kind of log-in, uid, on and sharing.
  ASSERT_TRUE(dao.insert(ShareInfo{"sina", "tok", "tok", "oauth", "42", true, true}));
  const long long firstId = idOf("sina");
  const ShareInfo reset{"sina", "", "", "oauth", "", false, false};
  ASSERT_TRUE(dao.insert(reset));
  // The second insert replaces the row under a new, higher id. If the old row were deleted first,
  // SQLite would hand out id 1 again in the emptied table, unless the column is AUTOINCREMENT.
  EXPECT_GT(idOf("sina"), firstId);
  EXPECT_EQ(dao.loadShareInfo("sina"), reset);
  EXPECT_EQ(db_->execAndGet("select count(*) from share_info").getInt(), 1);
}

TEST_F(ShareInfoDaoTest, valuesAreStoredAsGivenAndFlagsReadOnlyFromOne) {
  ShareInfoDao dao;
  // The quote and the semicolon would end the statement early if the token were pasted into the
  // SQL text. It must come back unchanged.
  const ShareInfo vanu{"vanu", "it's'; drop table share_info; --", "7", "xauth", "7", true, false};
  ASSERT_TRUE(dao.insert(vanu));
  EXPECT_EQ(dao.loadShareInfo("vanu"), vanu);

  // A default record with one flag changed: sharing is stored without switching on along with it.
  ShareInfo weixin = dao.autoLoadShareInfo("weixin");
  weixin.sharing = true;
  ASSERT_TRUE(dao.insert(weixin));
  EXPECT_FALSE(dao.loadShareInfo("weixin")->on);
  EXPECT_TRUE(dao.loadShareInfo("weixin")->sharing);

  // Raw rows put values other than '0' and '1' into the flag columns. NULL, 'yes' and an empty
  // text all have to read as off.
  db_->exec("insert into share_info (provider, shareOn, sharing) values ('qq', NULL, 'yes')");
  db_->exec("insert into share_info (provider, shareOn, sharing) values ('qzone', '', '0')");
  EXPECT_FALSE(dao.loadShareInfo("qq")->on);
  EXPECT_FALSE(dao.loadShareInfo("qq")->sharing);
  EXPECT_EQ(dao.loadShareInfo("qq")->token, "");
  EXPECT_FALSE(dao.loadShareInfo("qzone")->on);
}

// Queries of the app's own, their outside values bound: a value is only ever a value, and a
// statement that would write, or would hide a second one behind it, is refused and changes nothing.
TEST_F(ShareInfoDaoTest, executeQueryReadsWithItsValuesBound) {
  ShareInfoDao dao;
  ASSERT_TRUE(dao.insert(ShareInfo{"sina", "tok", "sec", "oauth", "42", true, false}));
  ASSERT_TRUE(dao.insert(ShareInfo{"qq", "", "", "", "", false, false}));
  // Set by raw SQL so that the column really holds NULL and not an empty text.
  db_->exec("update share_info set uid = NULL where provider = 'qq'");

  auto rows = dao.executeQuery("select provider, uid, shareOn, sharing from share_info where provider=?", {"sina"});
  ASSERT_TRUE(rows);
  // Each row maps column names to text, so the flags come back as "1" and "0", not as booleans.
  EXPECT_EQ(
      *rows,
      (std::vector<ShareInfoDao::Row>{{{"provider", "sina"}, {"uid", "42"}, {"shareOn", "1"}, {"sharing", "0"}}}));
  rows = dao.executeQuery("select uid from share_info where provider=?", {"qq"});
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<ShareInfoDao::Row>{{{"uid", ""}}})) << "NULL reads as empty";
  // Pasted into the text this would read provider='x' or '1'='1' and match both rows. Bound, it is
  // a provider name that no row has.
  rows = dao.executeQuery("select provider from share_info where provider=?", {"x' or '1'='1"});
  ASSERT_TRUE(rows);
  // No rows is still an answer: the result holds an empty list, while a refused query gives no
  // result at all.
  EXPECT_TRUE(rows->empty()) << "a value that reads as SQL stays a value";
  rows = dao.executeQuery("select token, tokenSec from share_info where provider=?", {"sina"});
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(0).at("token"), "") << "the tokens stay in the keychain";

  // Refused in turn: a write, a second statement behind a harmless one, a placeholder without a
  // value, a value without a placeholder, and a table that does not exist.
  EXPECT_FALSE(dao.executeQuery("delete from share_info"));
  EXPECT_FALSE(dao.executeQuery("select 1; delete from share_info"));
  EXPECT_FALSE(dao.executeQuery("select provider from share_info where provider=?"));
  EXPECT_FALSE(dao.executeQuery("select provider from share_info", {"sina"}));
  EXPECT_FALSE(dao.executeQuery("select nothing from nowhere"));
  // Both rows are still there, so neither delete ran.
  EXPECT_EQ(db_->execAndGet("select count(*) from share_info").getInt(), 2);
  EXPECT_FALSE(ShareInfoDao(nullptr).executeQuery("select 1"));
}

TEST_F(ShareInfoDaoTest, withoutAnOpenDatabaseNothingIsStored) {
  // An explicit null means no database at all, unlike the constructor without arguments, which
  // takes the shared connection.
  ShareInfoDao dao(nullptr);
  EXPECT_FALSE(dao.insert(ShareInfo{"sina", "t", "t", "oauth", "1", true, true}));
  EXPECT_EQ(dao.autoLoadShareInfo("sina").provider, "sina");
  EXPECT_FALSE(dao.autoLoadShareInfo("sina").on);
}

// A damaged database is set aside when it opens and a fresh one takes its place (the app is told
// once): the accounts work again instead of never.
TEST_F(ShareInfoDaoTest, aDamagedDatabaseIsSetAsideAndMadeAfresh) {
  // Both holders let go of the connection before the file is swapped, or it would stay open on the
  // removed file.
  ShareInfoDao::setUserDb(nullptr);
  db_.reset();
  ASSERT_TRUE(kit::files::remove(ShareInfoDao::userDbPath()));
  // 4096 bytes of 'x' lack the header every SQLite file begins with, so the file cannot be read as
  // a database.
  ASSERT_TRUE(kit::files::writeAtomically(ShareInfoDao::userDbPath(), std::string(4096, 'x')));
  (void)store::takeReplacedStores();
  db_ = ShareInfoDao::openUserDb();
  ASSERT_TRUE(db_);
  // The damaged file is kept whole under the added ending, so its content is not lost.
  EXPECT_EQ(kit::files::readAll(ShareInfoDao::userDbPath().string() + ".damaged").value_or(""), std::string(4096, 'x'));
  EXPECT_EQ(testsupport::takeReplacedStores(), std::vector<std::string>{"分享账号 -> shared.sqlite.damaged"});
  // Takes the connection directly, as the shared one was set to null above.
  ShareInfoDao dao(db_);
  EXPECT_TRUE(dao.insert(ShareInfo{"sina", "t", "t", "oauth", "1", true, true}));
  EXPECT_TRUE(dao.autoLoadShareInfo("sina").on);
}

// The tokens are kept in the keychain: the row (and the database file) holds nothing secret.
TEST_F(ShareInfoDaoTest, tokensLiveInTheKeychainNotInTheRow) {
  ShareInfoDao dao;
  const ShareInfo sina{"sina", "token-8f3a", "secret-77c1", "oauth", "42", true, true};
  ASSERT_TRUE(dao.insert(sina));
  // The record read back is complete: the row's fields and the keychain's tokens are put together
  // again.
  EXPECT_EQ(dao.loadShareInfo("sina"), sina);
  {
    // The inner block ends the statement, and its hold on the database, before the file is read
    // below.
    SQLite::Statement row(*db_, "select token, tokenSec, uid, shareOn from share_info where provider='sina'");
    ASSERT_TRUE(row.executeStep());
    EXPECT_EQ(row.getColumn(0).getString(), "");
    EXPECT_EQ(row.getColumn(1).getString(), "");
    EXPECT_EQ(row.getColumn(2).getString(), "42");
    EXPECT_EQ(row.getColumn(3).getString(), "1");
  }
  const std::string file = kit::files::readAll(ShareInfoDao::userDbPath()).value_or("");
  // SQLite stores text as plain bytes, so a search of the whole file would also find a token left
  // behind outside the row.
  EXPECT_EQ(file.find("token-8f3a"), std::string::npos);
  EXPECT_EQ(file.find("secret-77c1"), std::string::npos);

  // Another connection (a worker's) sees the same tokens.
  ShareInfoDao own = ShareInfoDao::withOwnConnection();
  ASSERT_TRUE(own.db());
  EXPECT_EQ(own.loadShareInfo("sina"), sina);
}

// Switching an account off removes its tokens; the other accounts keep theirs.
TEST_F(ShareInfoDaoTest, switchingOffRemovesTheTokens) {
  ShareInfoDao dao;
  ASSERT_TRUE(dao.insert(ShareInfo{"sina", "token-8f3a", "secret-77c1", "oauth", "42", true, true}));
  ASSERT_TRUE(dao.insert(ShareInfo{"qq", "qq-token", "", "oauth", "7", true, true}));
  ASSERT_TRUE(dao.switchOff("sina"));
  // The tokens and both flags go, while uid and the kind of log-in stay.
  EXPECT_EQ(dao.loadShareInfo("sina"), (ShareInfo{"sina", "", "", "oauth", "42", false, false}));
  EXPECT_EQ(dao.loadShareInfo("qq")->token, "qq-token");
  const std::string keychain = kit::files::readAll(kit::Paths::preferences() / "keychain.json").value_or("");
  EXPECT_EQ(keychain.find("token-8f3a"), std::string::npos);
  EXPECT_EQ(keychain.find("secret-77c1"), std::string::npos);
  EXPECT_FALSE(dao.switchOff("weixin")) << "no row";
}

// Rows an older version wrote with tokens in clear have them moved when the database opens.
TEST_F(ShareInfoDaoTest, tokensInClearAreMovedToTheKeychainWhenTheDatabaseOpens) {
  db_->exec(
      "insert into share_info (provider, token, tokenSec, authType, uid, shareOn, sharing) "
      "values ('qzone', 'old-token', 'old-secret', 'oauth', '9', '1', '0')");
  ShareInfoDao::setUserDb(nullptr);
  // The move happens while opening, so the database has to be opened again. The old connection is
  // dropped once the new one is assigned.
  db_ = ShareInfoDao::openUserDb();
  ASSERT_TRUE(db_);
  ShareInfoDao dao(db_);
  EXPECT_EQ(dao.loadShareInfo("qzone"), (ShareInfo{"qzone", "old-token", "old-secret", "oauth", "9", true, false}));
  EXPECT_EQ(db_->execAndGet("select token || tokenSec from share_info where provider='qzone'").getString(), "");
}

// When the keychain cannot take the tokens nothing is written, least of all the tokens in clear.
TEST_F(ShareInfoDaoTest, aKeychainThatFailsStoresNothing) {
  ShareInfoDao dao;
  // Stored while the keychain still works, and with empty tokens: a keychain file written here
  // would stand in the way of the folder made next.
  ASSERT_TRUE(dao.insert(ShareInfo{"sina", "", "", "oauth", "", false, false}));
  // A folder where the keychain file belongs: it cannot be read, so it takes no writes.
  ASSERT_TRUE(kit::files::createDirectories(kit::Paths::preferences() / "keychain.json"));
  EXPECT_FALSE(dao.insert(ShareInfo{"sina", "token-8f3a", "secret-77c1", "oauth", "42", true, true}));
  // The refused insert left the earlier row as it was, switched off, not half updated.
  EXPECT_FALSE(dao.loadShareInfo("sina")->on);
  EXPECT_EQ(db_->execAndGet("select count(*) from share_info where token <> '' or tokenSec <> ''").getInt(), 0);
}

}  // namespace

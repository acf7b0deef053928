#include "share/ShareInfoDao.h"

#include "kit/Files.h"
#include "support/TempHome.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace {

class ShareInfoDaoTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        testsupport::KitTest::SetUp();
        db_ = ShareInfoDao::openUserDb();
        ASSERT_TRUE(db_);
        ShareInfoDao::setUserDb(db_);
    }
    void TearDown() override {
        ShareInfoDao::setUserDb(nullptr);
        db_.reset();
        testsupport::KitTest::TearDown();
    }

    long long idOf(const std::string& provider) {
        SQLite::Statement query(*db_, "select id from share_info where provider = ?");
        query.bind(1, provider);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    std::shared_ptr<SQLite::Database> db_;
};

}  // namespace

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
    EXPECT_FALSE(dao.loadShareInfo("sina"));
}

TEST_F(ShareInfoDaoTest, rewritingAProviderKeepsOneNewerRow) {
    ShareInfoDao dao;
    ASSERT_TRUE(dao.insert(ShareInfo{"sina", "tok", "tok", "oauth", "42", true, true}));
    const long long firstId = idOf("sina");
    const ShareInfo reset{"sina", "", "", "oauth", "", false, false};
    ASSERT_TRUE(dao.insert(reset));
    EXPECT_GT(idOf("sina"), firstId);
    EXPECT_EQ(dao.loadShareInfo("sina"), reset);
    EXPECT_EQ(db_->execAndGet("select count(*) from share_info").getInt(), 1);
}

TEST_F(ShareInfoDaoTest, valuesAreStoredAsGivenAndFlagsReadOnlyFromOne) {
    ShareInfoDao dao;
    const ShareInfo vanu{"vanu", "it's'; drop table share_info; --", "7", "xauth", "7", true, false};
    ASSERT_TRUE(dao.insert(vanu));
    EXPECT_EQ(dao.loadShareInfo("vanu"), vanu);

    ShareInfo weixin = dao.autoLoadShareInfo("weixin");
    weixin.sharing = true;
    ASSERT_TRUE(dao.insert(weixin));
    EXPECT_FALSE(dao.loadShareInfo("weixin")->on);
    EXPECT_TRUE(dao.loadShareInfo("weixin")->sharing);

    db_->exec("insert into share_info (provider, shareOn, sharing) values ('qq', NULL, 'yes')");
    db_->exec("insert into share_info (provider, shareOn, sharing) values ('qzone', '', '0')");
    EXPECT_FALSE(dao.loadShareInfo("qq")->on);
    EXPECT_FALSE(dao.loadShareInfo("qq")->sharing);
    EXPECT_EQ(dao.loadShareInfo("qq")->token, "");
    EXPECT_FALSE(dao.loadShareInfo("qzone")->on);
}

TEST_F(ShareInfoDaoTest, withoutAnOpenDatabaseNothingIsStored) {
    ShareInfoDao dao(nullptr);
    EXPECT_FALSE(dao.insert(ShareInfo{"sina", "t", "t", "oauth", "1", true, true}));
    EXPECT_EQ(dao.autoLoadShareInfo("sina").provider, "sina");
    EXPECT_FALSE(dao.autoLoadShareInfo("sina").on);

    ASSERT_TRUE(kit::files::remove(ShareInfoDao::userDbPath()));
    ASSERT_TRUE(kit::files::writeAtomically(ShareInfoDao::userDbPath(), std::string(4096, 'x')));
    EXPECT_FALSE(ShareInfoDao::openUserDb());
}

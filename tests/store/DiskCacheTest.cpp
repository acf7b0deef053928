#include "store/DiskCache.h"

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "model/StringHelper.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class DiskCacheTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        testsupport::KitTest::SetUp();
        clock_.setSecondsSince1970(1710475200);
        kit::Clock::install(&clock_);
    }
    void TearDown() override {
        kit::Clock::install(nullptr);
        testsupport::KitTest::TearDown();
    }

    kit::TestClock clock_;
};

TEST_F(DiskCacheTest, entriesLiveTheirLifetime) {
    DiskCache& cache = DiskCache::sharedCache();
    EXPECT_EQ(cache.folder(), kit::Paths::caches() / "DiskCache");
    const std::string listKey = md5("http://127.0.0.1:8780/rireze/mtmpfile/API/list.php?s=0&l=10");
    const std::string reply = "<xml><result>0000</result></xml>";
    ASSERT_TRUE(cache.setData(listKey, reply, DiskCache::kRecipeListLifetime));
    ASSERT_TRUE(cache.setString("random_cookbook_cache", "default lifetime"));
    EXPECT_EQ(cache.dataForKey(listKey), reply);

    clock_.advance(std::chrono::seconds(86399));
    EXPECT_TRUE(cache.hasCacheForKey("random_cookbook_cache"));
    clock_.advance(std::chrono::seconds(1));
    EXPECT_FALSE(cache.hasCacheForKey("random_cookbook_cache")) << "a day old";
    EXPECT_FALSE(cache.stringForKey("random_cookbook_cache"));
    EXPECT_TRUE(cache.hasCacheForKey(listKey));

    clock_.advance(DiskCache::kRecipeListLifetime);
    EXPECT_FALSE(cache.dataForKey(listKey));
    EXPECT_FALSE(cache.dataForKey("never stored"));
}

TEST_F(DiskCacheTest, binaryDataRemovalClearingAndSize) {
    DiskCache cache(home().path() / "cache");
    EXPECT_EQ(cache.sizeInBytes(), 0u);
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0", 11);
    ASSERT_TRUE(cache.setData("pic", picture, DiskCache::kCategoryListLifetime));
    ASSERT_TRUE(cache.setData("empty", ""));
    EXPECT_EQ(cache.dataForKey("pic"), picture);
    EXPECT_EQ(cache.dataForKey("empty"), "");
    EXPECT_GE(cache.sizeInBytes(), picture.size());

    cache.removeCacheForKey("pic");
    EXPECT_FALSE(cache.hasCacheForKey("pic"));
    EXPECT_TRUE(cache.clearCache());
    EXPECT_FALSE(cache.hasCacheForKey("empty"));
    EXPECT_EQ(cache.sizeInBytes(), 0u);
}

TEST_F(DiskCacheTest, keysMustBePlainFileNamesAndDamagedEntriesAreMissing) {
    DiskCache cache(home().path() / "cache");
    for (const std::string& key : {std::string(), std::string(".."), std::string("../escape"), std::string("a/b")}) {
        EXPECT_FALSE(cache.setData(key, "x")) << key;
        EXPECT_FALSE(cache.dataForKey(key)) << key;
    }
    EXPECT_FALSE(kit::files::exists(home().path() / "escape"));
    ASSERT_TRUE(kit::files::writeAtomically(home().path() / "cache" / "short", "abc"));
    ASSERT_TRUE(kit::files::writeAtomically(home().path() / "cache" / "foreign", std::string(64, 'z')));
    EXPECT_FALSE(cache.dataForKey("short"));
    EXPECT_FALSE(cache.dataForKey("foreign"));
    EXPECT_FALSE(cache.hasCacheForKey("foreign"));
}

// A folder where an entry belongs (with something in it) is not left to fail every write.
TEST_F(DiskCacheTest, folderInAnEntrysPlaceIsReplacedByTheEntry) {
    DiskCache cache(home().path() / "cache");
    ASSERT_TRUE(kit::files::writeAtomically(home().path() / "cache" / "key" / "inside", "x"));
    EXPECT_FALSE(cache.dataForKey("key"));
    ASSERT_TRUE(cache.setData("key", "fresh"));
    EXPECT_EQ(cache.dataForKey("key"), "fresh");
}

TEST_F(DiskCacheTest, readersSeeWholeEntriesWhileWritersReplaceThem) {
    DiskCache cache(home().path() / "cache");
    const std::string a(50 * 1024, 'a');
    const std::string b(70 * 1024, 'b');
    ASSERT_TRUE(cache.setData("k", a));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) cache.setData("k", i % 2 ? a : b);
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            auto data = cache.dataForKey("k");
            if (!data || (*data != a && *data != b)) ++torn;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace

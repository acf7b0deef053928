#include "store/DiskCache.h"

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "model/StringHelper.h"
#include "support/Spin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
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

// Marks the entry file as written `secondsAgo` before the test clock's now.
void writtenAgo(const std::filesystem::path& file, std::int64_t secondsAgo) {
  const timespec at{static_cast<time_t>(kit::wholeSecondsSince1970() - secondsAgo), 0};
  const timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Pruning takes the entries written longest ago first: those past the age bound whatever the size,
// then the oldest until the rest fit in the size bound; what is left is the newest.
TEST_F(DiskCacheTest, pruningRemovesTheOldestFirstAndKeepsWithinTheBound) {
  DiskCache cache(home().path() / "cache");
  const std::string body(1000, 'x');
  for (int i = 0; i < 10; ++i) {
    const std::string key = "entry" + std::to_string(i);
    ASSERT_TRUE(cache.setData(key, body, DiskCache::kRecipeListLifetime));
    writtenAgo(cache.folder() / key, (10 - i) * 3600);  // entry0 the oldest, entry9 the newest
  }
  const std::uint64_t entryBytes = cache.sizeInBytes() / 10;
  ASSERT_GT(entryBytes, body.size());

  struct Case {
    std::uint64_t maxBytes;
    std::chrono::seconds maxAge;
    int firstKept;
  };
  const Case cases[] = {
      {100 * entryBytes, std::chrono::hours(24), 0},  // within both: nothing goes
      {6 * entryBytes, std::chrono::hours(24), 4},    // by size: the four oldest go
      {6 * entryBytes, std::chrono::hours(3), 7},     // by age: more than three hours old
      {entryBytes / 2, std::chrono::hours(24), 10},   // not even one fits
  };
  for (const Case& c : cases) {
    const std::uint64_t left = cache.prune({c.maxBytes, c.maxAge});
    EXPECT_LE(left, c.maxBytes);
    EXPECT_EQ(left, cache.sizeInBytes());
    for (int i = 0; i < 10; ++i) {
      const std::string key = "entry" + std::to_string(i);
      EXPECT_EQ(cache.hasCacheForKey(key), i >= c.firstKept) << key << " at " << c.maxBytes << " bytes";
    }
  }
}

// A run finds the cache as earlier runs left it: the launch's prune brings it within the bound, and
// the bytes it kept count, so that the run's own writes are pruned as soon as they take the cache
// past the bound again, not only once the run alone has written that much.
TEST_F(DiskCacheTest, whatEarlierRunsLeftCountsTowardsTheBound) {
  kit::Settings::setOverride("cache.max_bytes", "20000");
  const auto folder = home().path() / "cache";
  {
    DiskCache earlierRun(folder);
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(earlierRun.setData("old" + std::to_string(i), std::string(1000, 'o')));
  }
  DiskCache cache(folder);
  ASSERT_GT(cache.sizeInBytes(), 20000u);
  cache.pruneInBackground();
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(cache.sizeInBytes()) <= 18000; }))
      << cache.sizeInBytes();

  // Small writes, as many as the run's first prune waits for.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(cache.setData("small" + std::to_string(i), std::string(100, 's')));
  ASSERT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(cache.sizeInBytes()) <= 18000; }))
      << cache.sizeInBytes();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.setData("large" + std::to_string(i), std::string(1000, 'l')));
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(cache.sizeInBytes()) <= 20000; }))
      << cache.sizeInBytes();
  EXPECT_TRUE(cache.hasCacheForKey("large4")) << "the newest stays";
  kit::Settings::clearOverrides();
}

// The cache keeps itself within the configured bound as it is written, without anyone asking; a
// bound that cannot work is refused and the default kept.
TEST_F(DiskCacheTest, writesKeepTheCacheWithinTheConfiguredBound) {
  kit::Settings::setOverride("cache.max_bytes", "20000");
  DiskCache cache(home().path() / "cache");
  const std::string body(1000, 'y');
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(cache.setData("entry" + std::to_string(i), body));
  EXPECT_TRUE(testsupport::spinUntil([&] { return testsupport::seen(cache.sizeInBytes()) <= 20000; }))
      << cache.sizeInBytes();
  EXPECT_TRUE(cache.hasCacheForKey("entry199")) << "the newest stays";

  for (const char* unworkable : {"0", "-1"}) {
    kit::Settings::setOverride("cache.max_bytes", unworkable);
    kit::Settings::setOverride("cache.max_age_days", unworkable);
    const DiskCache::Bound bound = DiskCache::configuredBound();
    EXPECT_EQ(bound.maxBytes, 104857600u) << unworkable;
    EXPECT_EQ(bound.maxAge, std::chrono::hours(24 * 30)) << unworkable;
  }
  kit::Settings::clearOverrides();
}

}  // namespace

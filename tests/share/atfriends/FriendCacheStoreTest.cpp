// The friend cache on a real SQLite file (the package's seed copied into a fresh home): imports
// replacing one key's rows all or nothing, the write-back marks, reads, hostile ids as file names,
// and imports racing reads on threads.

#include "share/atfriends/FriendCacheStore.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "kit/Files.h"
#include "kit/Paths.h"
#include "model/StringHelper.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendSortKeys.h"
#include "support/DamagedFile.h"
#include "support/TempHome.h"

namespace {

// Runs the friend cache on a real database file that SetUp seeds for each test. Tests import lists
// under a network-and-user key, read them back through rows() and rowOf(), and place avatar files
// by hand where a file's presence decides a mark. Several tests then spoil the surroundings: a
// dangling link, a trigger that refuses a row, a folder that cannot be made, a damaged database.
// Throughout, an unreadable cache (no value) is kept apart from a key without friends (an empty
// list).
class FriendCacheStoreTest : public testsupport::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    share::seedFriendDatabase();
    ASSERT_TRUE(kit::files::exists(DBOper::dataFilePath()));
  }

  // The content is not a picture; the tests need just a file of that name. A failed assertion here
  // leaves the helper, not the test that called it.
  static void touchAvatar(const std::string& fileName) {
    auto path = atfriends::avatarPath(fileName);
    ASSERT_TRUE(path);
    std::ofstream(*path) << "jpeg";
  }
  // Turns an unreadable cache into a recorded failure and an empty list, so a test that expects no
  // value has to call get_friends itself.
  static std::vector<FriendRow> rows(const std::string& key) {
    auto found = DBOper::get_friends(key);
    EXPECT_TRUE(found.has_value());
    return found.value_or(std::vector<FriendRow>{});
  }
  // The pointer goes into the caller's list and is good as long as that list lives.
  static const FriendRow* rowOf(const std::vector<FriendRow>& list, const std::string& uid) {
    for (const FriendRow& row : list)
      if (row.uid == uid) return &row;
    return nullptr;
  }
};

// A cache behind a link whose target is gone (a disk not mounted) is not replaced by the seed: once
// the target is back, its friends are there.
TEST_F(FriendCacheStoreTest, ACacheBehindALinkWhoseTargetIsGoneIsNotReplaced) {
  ASSERT_EQ(DBOper::import_friends("sina_1", {{"7", "小明", "", std::nullopt}}), 0);
  const auto cache = DBOper::dataFilePath();
  const auto target = kit::Paths::documents() / "elsewhere.sqlite3", away = kit::Paths::tmp() / "away.sqlite3";
  ASSERT_TRUE(kit::files::move(cache, target));
  std::filesystem::create_symlink(target, cache);
  // The link now dangles. A check that follows links finds nothing at the cache's path, just as on
  // a first start, and copying the seed then would lose the friend imported above.
  ASSERT_TRUE(kit::files::move(target, away));
  share::seedFriendDatabase();
  EXPECT_TRUE(std::filesystem::is_symlink(cache));
  ASSERT_TRUE(kit::files::move(away, target));
  EXPECT_EQ(rows("sina_1").size(), 1u);
}

TEST_F(FriendCacheStoreTest, ImportWritesEachEntryAsTheCacheFilesIt) {
  // Files exist for 12345 and 10 but not for 678 and 9. So 12345 gets its mark from the file, 10
  // stays unmarked in spite of its file because the entry says false, and 9 is marked without one
  // because the entry says true.
  touchAvatar("qq_abc_12345.jpg");
  touchAvatar("qq_abc_10.jpg");
  struct Case {
    FriendEntry entry;
    std::string url, digest, section;
    bool hasImage;
  };
  const std::vector<Case> cases = {
      // "has_image" absent: the file decides (present here) ...
      {{"12345", "小明", "http://h/a.png", std::nullopt}, "http://h/a.png", md5("http://h/a.png"), "X", true},
      // ... and absent here; no address means an empty address and digest.
      {{"678", "bob", "", std::nullopt}, "", "", "B", false},
      // "has_image" given wins over the file test either way.
      {{"9", "3Q吃货", "http://h/b", true}, "http://h/b", md5("http://h/b"), "#", true},
      {{"10", "王五", "http://h/c", false}, "http://h/c", md5("http://h/c"), "W", false},
  };
  std::vector<FriendEntry> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  ASSERT_EQ(DBOper::import_friends("qq_abc", entries), 0);

  const auto stored = rows("qq_abc");
  ASSERT_EQ(stored.size(), cases.size());
  // Rows are looked up by id because the order in which they come back is not part of this test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.id);
    const FriendRow* row = rowOf(stored, c.entry.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->partner_name, "qq_abc");
    EXPECT_EQ(row->name, c.entry.screen_name);
    EXPECT_EQ(row->img_url, c.url);
    EXPECT_EQ(row->img_url_md5, c.digest);
    // The file name is the key, an underscore, the id and ".jpg": key qq_abc with id 10 gives
    // qq_abc_10.jpg, the name touched at the start.
    EXPECT_EQ(row->img_uri, "qq_abc_" + c.entry.id + ".jpg");
    EXPECT_EQ(row->has_img, c.hasImage);
    EXPECT_FALSE(row->beSelected);
    EXPECT_EQ(row->FirstSortSection, c.section);
  }
}

TEST_F(FriendCacheStoreTest, ImportReplacesOnlyItsOwnKey) {
  ASSERT_EQ(DBOper::import_friends("sina_1", {{"a", "A", "", {}}, {"b", "B", "", {}}}), 0);
  ASSERT_EQ(DBOper::import_friends("sina_2", {{"c", "C", "", {}}}), 0);
  ASSERT_EQ(DBOper::import_friends("qq_x", {{"d", "D", "", {}}}), 0);

  // An empty list is a valid import: it removes the key's old rows and reports success.
  ASSERT_EQ(DBOper::import_friends("sina_1", {}), 0);
  auto emptied = DBOper::get_friends("sina_1");
  ASSERT_TRUE(emptied.has_value());  // an empty list, not "unreadable"
  EXPECT_TRUE(emptied->empty());
  EXPECT_EQ(rows("sina_2").size(), 1u);
  EXPECT_EQ(rows("qq_x").size(), 1u);
}

TEST_F(FriendCacheStoreTest, ImportFailingHalfWayKeepsTheOldRows) {
  ASSERT_EQ(DBOper::import_friends("sina_1", {{"a", "A", "", {}}, {"b", "B", "", {}}}), 0);
  {
    // The trigger is stored in the database file, so it also acts on the connection the import
    // uses. This connection is closed at the end of the block, before the import starts.
    SQLite::Database db(DBOper::dataFilePath().string(), SQLite::OPEN_READWRITE);
    db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON friend_tbl WHEN NEW.uid = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // ABORT undoes the refused statement alone; a row "c" inserted before it would stay in an open
  // transaction. Getting back exactly "a" and "b" therefore needs the whole import, with its
  // removal of the old rows, to be rolled back.
  EXPECT_EQ(DBOper::import_friends("sina_1", {{"c", "C", "", {}}, {"boom", "X", "", {}}}), -1);
  const auto kept = rows("sina_1");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(rowOf(kept, "a"), nullptr);
  EXPECT_NE(rowOf(kept, "b"), nullptr);
}

TEST_F(FriendCacheStoreTest, WriteBackMarksPicksAndTellsAvatarsByTheirFiles) {
  touchAvatar("sina_1_a.jpg");
  ASSERT_EQ(DBOper::import_friends("sina_1", {{"a", "Ann", "http://h/a", {}}, {"b", "Ben", "http://h/b", {}}}), 0);
  std::vector<FriendWrapper> picked(2);
  // Picks carry the bare network name. The user id comes from the map passed below, where "sina"
  // and "1" together lead to the rows under "sina_1".
  picked[0].partner_name = picked[1].partner_name = "sina";
  picked[0].friend_uid = "a";
  picked[0].friend_name = "Ann";
  picked[0].friend_uri = "sina_1_a.jpg";
  picked[0].friend_url = "http://h/a";
  picked[1].friend_uid = "b";
  picked[1].friend_name = "Ben";
  picked[1].friend_uri = "sina_1_b.jpg";  // no file, no address
  ASSERT_TRUE(DBOper::import_select_friends({{"VANU", ""}, {"sina", "1"}, {"qq", ""}, {"renren", ""}}, picked));

  const auto stored = rows("sina_1");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(rowOf(stored, "a")->beSelected);
  EXPECT_TRUE(rowOf(stored, "a")->has_img);
  EXPECT_TRUE(rowOf(stored, "b")->beSelected);
  EXPECT_FALSE(rowOf(stored, "b")->has_img);  // its file is not there: it is fetched again
  EXPECT_EQ(rowOf(stored, "b")->img_url, "");

  std::map<std::string, std::vector<FriendWrapper>> recent{{"sina", {}}, {"qq", {}}};
  ASSERT_TRUE(DBOper::get_selcet_friends(recent));
  ASSERT_EQ(recent["sina"].size(), 2u);
  // The name comes back as the bare network, although the row was stored under the key "sina_1".
  EXPECT_EQ(recent["sina"][0].partner_name, "sina");
  EXPECT_TRUE(recent["sina"][0].has_been_selected);
  EXPECT_TRUE(recent["qq"].empty());

  // A downloaded avatar marks its own row.
  ASSERT_EQ(DBOper::update_friends_uri("sina_1", "sina_1_b.jpg"), 0);
  // No file sina_1_b.jpg was written in this test, so the mark comes from the update and not from
  // a file check. The temporary list lives to the end of the statement, which keeps the pointer
  // from rowOf good.
  EXPECT_TRUE(rowOf(rows("sina_1"), "b")->has_img);
}

TEST_F(FriendCacheStoreTest, HostileIdsStayInsideTheAvatarFolder) {
  // Put into a file name as it stands, this id would give 7 + 300 + 4 = 311 characters, above the
  // 255 bytes that common file systems allow.
  const std::string longId(300, 'x');
  ASSERT_EQ(DBOper::import_friends("VANU_1", {{"../x", "x", "", {}}, {"a/b", "ab", "", {}}, {longId, "long", "", {}}}),
            0);
  const auto folder = atfriends::getWeiboImgFolder();
  ASSERT_TRUE(folder);
  for (const FriendRow& row : rows("VANU_1")) {
    SCOPED_TRACE(row.uid);
    EXPECT_EQ(row.img_uri.find('/'), std::string::npos);
    EXPECT_EQ(row.img_uri.find(".."), std::string::npos);
    EXPECT_LE(row.img_uri.size(), atfriends::kMaxAvatarFileName);
    auto path = atfriends::avatarPath(row.img_uri);
    ASSERT_TRUE(path);
    // Comparing the parent folder catches a name that would resolve into a subfolder or above the
    // avatar folder.
    EXPECT_EQ(path->parent_path(), *folder);
  }
  // Import turns hostile ids into harmless names, while avatarPath, given such a name directly,
  // refuses it.
  EXPECT_FALSE(atfriends::avatarPath("../escape.jpg"));
  EXPECT_FALSE(atfriends::avatarPath(".."));
}

TEST_F(FriendCacheStoreTest, AFolderThatCannotBeMadeMeansNoAvatarFiles) {
  // A plain file takes the folder's name, so the folder cannot be created.
  std::ofstream(kit::Paths::documents() / "weibo_img") << "in the way";
  EXPECT_FALSE(atfriends::getWeiboImgFolder());
  EXPECT_FALSE(atfriends::avatarPath("sina_1_a.jpg"));
  // Friends are still imported without an avatar folder; they merely have no picture and fall back
  // to the default image.
  ASSERT_EQ(DBOper::import_friends("sina_1", {{"a", "A", "", {}}}), 0);
  EXPECT_FALSE(rows("sina_1").front().has_img);
  FriendWrapper record(rows("sina_1").front());
  EXPECT_EQ(record.getImages()[1], FriendWrapper::kDefaultAvatarImage);
}

TEST_F(FriendCacheStoreTest, AMissingOrDamagedCacheIsUnreadableNotEmpty) {
  for (const char* content : {"", "not a database at all"}) {
    SCOPED_TRACE(content);
    std::filesystem::remove(DBOper::dataFilePath());
    // The empty string stands for a missing file: the old cache is removed and nothing is written
    // in its place.
    if (*content) std::ofstream(DBOper::dataFilePath()) << content;
    EXPECT_FALSE(DBOper::get_friends("sina_1").has_value());
    EXPECT_EQ(DBOper::import_friends("sina_1", {{"a", "A", "", {}}}), -1);
    EXPECT_EQ(DBOper::update_friends_selcet("sina_1", "a"), -1);
  }
}

// The launch's check of the cache sets a bad one aside, as the other stores are, and copies the
// seed in its place: a folder there would otherwise refuse the copy at every start.
TEST_F(FriendCacheStoreTest, ABadCacheIsSetAsideAndTheSeedCopiedInItsPlace) {
  const auto path = DBOper::dataFilePath();
  // The order matters: the folder set aside in the first round must still occupy ".damaged" when
  // the second round needs a name, which is why that one ends in "-2".
  for (const auto damage : {testsupport::Damage::Folder, testsupport::Damage::RandomBytes}) {
    SCOPED_TRACE(testsupport::describe(damage));
    // The second beside the first, never over it.
    const std::filesystem::path aside =
        path.string() + (damage == testsupport::Damage::Folder ? ".damaged" : ".damaged-2");
    ASSERT_EQ(DBOper::import_friends("sina_1", {{"a", "A", "", {}}}), 0);
    testsupport::damageFile(path, damage);
    DBOper::initDB();
    // True for the folder, false for the random bytes. With the existence check below, the second
    // round thus requires a plain file at the new name.
    EXPECT_EQ(kit::files::isDirectory(aside), damage == testsupport::Damage::Folder);
    EXPECT_TRUE(kit::files::exists(aside));
    ASSERT_TRUE(DBOper::get_friends("sina_1").has_value()) << "the seed is in place";
    // Writing proves more than reading: the copied seed must also accept an import. It leaves a
    // working cache for the next round as well.
    EXPECT_EQ(DBOper::import_friends("sina_1", {{"b", "B", "", {}}}), 0);
    EXPECT_EQ(rows("sina_1").size(), 1u);
  }
}

TEST_F(FriendCacheStoreTest, ImportsAndReadsOnThreadsNeverSeeHalfALists) {
  constexpr int kListSize = 40;
  // The threads just count; the expectations run on the test's thread after every join.
  std::atomic<int> failures{0}, partial{0};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 3; ++writer) {
    threads.emplace_back([&, writer] {
      for (int round = 0; round < 5; ++round) {
        std::vector<FriendEntry> list;
        // Ids do not overlap between lists, since 40 entries fit in the step of 100: writer 2 in
        // round 4 writes 2400 to 2439. Two lists mixed together would therefore show up as more
        // than 40 rows.
        for (int i = 0; i < kListSize; ++i)
          list.push_back({std::to_string(writer * 1000 + round * 100 + i), "n", "", false});
        if (DBOper::import_friends("VANU_1", list) != 0) ++failures;
      }
    });
  }
  for (int reader = 0; reader < 3; ++reader) {
    threads.emplace_back([&] {
      for (int round = 0; round < 10; ++round) {
        auto read = DBOper::get_friends("VANU_1");
        // No value counts as a failure, so a read that meets a running import must wait for it and
        // not give up. An empty list is allowed, because a reader may come before the first
        // import.
        if (!read)
          ++failures;
        else if (!read->empty() && read->size() != kListSize)
          ++partial;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(partial.load(), 0);
  // Fifteen imports of 40 rows leave 40, not 600, as each replaces the one before it.
  EXPECT_EQ(rows("VANU_1").size(), static_cast<std::size_t>(kListSize));
}

TEST(FriendSortKeysTest, SectionIsTheUpperCaseInitialOfTheLatinSpelling) {
  struct Case {
    const char* name;
    const char* section;
  };
  for (const Case& c : std::vector<Case>{{"王小厨", "W"},
                                         {"alice", "A"},
                                         {"Bob", "B"},
                                         {"3Q吃货", "#"},
                                         {"★星星", "#"},
                                         {"", "#"},
                                         {"_under", "#"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(friendSortKeys(c.name).section, c.section);
  }
  // rfind with position 0 is a prefix test: the sort key must begin with WANG, and what follows is
  // left open.
  EXPECT_EQ(friendSortKeys("王小厨").sort.rfind("WANG", 0), 0u);
}

}  // namespace

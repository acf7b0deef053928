// The composers' per-user files: names from the server stay inside the folder, avatar names, and
// the cache merges run in order on their worker.

#include <gtest/gtest.h>

#include <chrono>

#include "kit/Files.h"
#include "kit/Paths.h"
#include "partners/tencent-weibo/composer/FileStreame.h"
#include "partners/tencent-weibo/composer/TCWBListCache.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;

class FileStreameTest : public testsupport::KitTest {
 protected:
  // The folder name is spelled this way on disk, and the expected paths must match it letter for
  // letter.
  std::filesystem::path root() { return kit::Paths::documents() / "TecentMicroBlogSdk"; }
};

kit::Value friendRecord(const std::string& name) { return kit::Dictionary{{"name", name}, {"nick", "N" + name}}; }

std::vector<std::string> namesIn(const kit::Array& items) {
  std::vector<std::string> names;
  // Both steps are dereferenced unchecked, so every item passed in must be a record with a text
  // under "name".
  for (const kit::Value& item : items) names.push_back(*item.find("name")->asString());
  return names;
}

TEST_F(FileStreameTest, UserNamesFromTheServerStayInsideTheFolder) {
  for (const std::string name : {"..", "a/b", "../../etc", ".hidden", "lumora-test"}) {
    const auto folder = FileStreame::getUserDirectory(name);
    ASSERT_TRUE(folder) << name;
    // The parent must be the root itself. A name such as "../../etc" has to become one folder
    // name, not a path that climbs out or nests deeper.
    EXPECT_EQ(folder->parent_path(), root()) << name;
    EXPECT_TRUE(kit::files::isDirectory(*folder)) << name;
    const auto topics = FileStreame::getTopicPath(name);
    ASSERT_TRUE(topics);
    EXPECT_EQ(topics->parent_path(), *folder);
    // Asking for the path also creates the file, so a first read finds a list with nothing in it.
    EXPECT_TRUE(FileStreame::readArray(*topics).empty()) << "created as an empty list";
  }
  // An empty user name gets no folder and no file path, so callers have to check the optional.
  EXPECT_FALSE(FileStreame::getUserDirectory(""));
  EXPECT_FALSE(FileStreame::getMutualFriendPath(""));
}

TEST_F(FileStreameTest, AvatarNamesComeFromTheLastPieceOfTheUrl) {
  EXPECT_EQ(FileStreame::getHeadName("http://app.example.com/head/101"), "101");
  EXPECT_EQ(FileStreame::getHeadName("headless"), "") << "no slash: no file";
  // Escaping the first dot is enough: "%2E." is an ordinary file name, while ".." would mean the
  // parent folder.
  EXPECT_EQ(FileStreame::getHeadName("http://x/.."), "%2E.");
  EXPECT_FALSE(FileStreame::getHeadPath("lumora-test", "headless"));
  EXPECT_FALSE(FileStreame::getHeadPath("", "http://x/1"));
  const auto path = FileStreame::getHeadPath("lumora-test", "http://app.example.com/head/101");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), root() / "lumora-test" / "head");

  const kit::Image red = kit::Image::fromPremultipliedPixels(4, 4, std::vector<std::uint32_t>(16, 0xFFFF0000));
  // An image without pixels is refused, so no unreadable avatar file is left at the path.
  EXPECT_FALSE(FileStreame::saveHeadToFile(kit::Image(), *path));
  EXPECT_TRUE(FileStreame::saveHeadToFile(red, *path));
  auto back = kit::Image::load(*path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), 4);
  EXPECT_FALSE(kit::files::exists(FileStreame::getHeadDirectory() / "cache" / "temp.jpg")) << "scratch file moved";
}

TEST_F(FileStreameTest, DeleteDirectoryAnswersWhetherItExisted) {
  const auto folder = FileStreame::getUserDirectory("someone");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(FileStreame::deleteDirectory(*folder));
  EXPECT_FALSE(kit::files::exists(*folder));
  // The second call finds nothing left to delete and answers false.
  EXPECT_FALSE(FileStreame::deleteDirectory(*folder));
}

// A cached list behind a link whose target is gone (a disk not mounted) is neither made afresh nor
// merged over: once the target is back, it holds what it held.
TEST_F(FileStreameTest, AListBehindALinkWhoseTargetIsGoneIsNotReplaced) {
  const auto path = FileStreame::getTopicPath("lumora-test");
  ASSERT_TRUE(path);
  ASSERT_TRUE(FileStreame::writeArray(*path, {"家常"}));
  const auto target = root() / "topics-elsewhere", away = kit::Paths::tmp() / "topics-away";
  // The list is moved away and a link to a path that does not exist yet takes its place. From here
  // the cached file is present as a link but cannot be read.
  ASSERT_TRUE(kit::files::move(*path, away));
  std::filesystem::create_symlink(target, *path);
  // No path is handed out while the target is missing; creating an empty list here would hide the
  // real one.
  EXPECT_FALSE(FileStreame::getTopicPath("lumora-test"));
  // The merge is given the path directly, as if it had been obtained before the target vanished,
  // so the worker has to notice the dangling link itself.
  tcwb::TCWBListCache::merge(*path, tcwb::TCWBListCache::Kind::Topics, {kit::Dictionary{{"text", "甜品"}}});
  ASSERT_TRUE(tcwb::TCWBListCache::waitUntilIdle(30s));
  EXPECT_TRUE(std::filesystem::is_symlink(*path));
  // With the list back at the link's target, reading through the link must show the one old topic
  // and no trace of the merge.
  ASSERT_TRUE(kit::files::move(away, target));
  const kit::Array topics = FileStreame::readArray(*path);
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(*topics[0].asString(), "家常");
}

TEST(TCWBListCacheMergeTest, NewEntriesGoToTheEndOnceEach) {
  const kit::Array stored{friendRecord("b"), friendRecord("a")};
  // Stored entries keep their places, so "b" stays ahead of "a". The incoming "a" is already
  // known, the second "c" repeats one from the same batch and the number 7 is no record, which
  // leaves "c" as the only addition.
  const kit::Array merged = tcwb::mergeFriends(stored, {friendRecord("a"), friendRecord("c"), friendRecord("c"), 7});
  EXPECT_EQ(namesIn(merged), (std::vector<std::string>{"b", "a", "c"}));

  // Stored topics are plain texts while incoming ones are records, so they are compared by the
  // record's "text". A record without one is dropped.
  const kit::Array topics = tcwb::mergeTopics(
      {"家常"},
      {kit::Dictionary{{"text", "家常"}}, kit::Dictionary{{"text", "甜品"}}, kit::Dictionary{{"id", "no text"}}});
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(*topics[1].asString(), "甜品") << "topics are stored as their texts";
}

TEST_F(FileStreameTest, PagesMergedOnTheWorkerKeepTheirOrder) {
  const auto path = FileStreame::getMutualFriendPath("lumora-test");
  ASSERT_TRUE(path);
  std::vector<std::string> expected;
  for (int page = 0; page < 20; ++page) {
    kit::Array items;
    for (int i = 0; i < 10; ++i) {
      const std::string name = "f" + std::to_string(page * 10 + i);
      items.push_back(friendRecord(name));
      expected.push_back(name);
    }
    // On the first page this repeats an entry of the same batch, on the later ones an entry
    // already in the file. Of 220 items merged, 200 names remain.
    items.push_back(friendRecord("f0"));  // a repeat from the first page
    tcwb::TCWBListCache::merge(*path, tcwb::TCWBListCache::Kind::Friends, items);
  }
  // Merges are only queued by the loop above; the file is complete once the worker has gone idle.
  ASSERT_TRUE(tcwb::TCWBListCache::waitUntilIdle(30s));
  EXPECT_EQ(namesIn(FileStreame::readArray(*path)), expected);
}

}  // namespace

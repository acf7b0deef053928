/*
 * Checks that recipe records written to the favorite and list folders below Documents come back
 * equal, and that whatever cannot be read comes back as an empty result. A record's ID is also its
 * file name, so much of the checking concerns IDs that would lead out of a folder. The tests look
 * at the results, at the files on disk and at the captured log, since a refusal shows in all
 * three.
 */
#include "store/CookItemArchive.h"

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "support/LogCapture.h"
#include "support/SampleRecipe.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace CookItemArchive;

namespace {

using testsupport::sampleRecipe;

// Every path below Documents, relative to it.
std::vector<std::string> documentsTree() {
  // Folders are listed as well as files, so a stray empty folder shows up too. The sort is needed
  // because directory iteration has no fixed order, and two listings are compared for equality.
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kit::Paths::documents())) {
    entries.push_back(std::filesystem::relative(entry.path(), kit::Paths::documents()).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class CookItemArchiveTest : public testsupport::KitTest {};

TEST_F(CookItemArchiveTest, recordsRoundTripThroughBothFolders) {
  const CookItem item = sampleRecipe("1024");
  ASSERT_TRUE(storeCookItemToFavoriteWithCookItem(item));
  ASSERT_TRUE(storeCookItemToListWithCookItem(item));
  EXPECT_TRUE(kit::files::exists(kit::Paths::documents() / "favorite" / "1024"));
  EXPECT_TRUE(kit::files::exists(kit::Paths::documents() / "list" / "1024"));
  EXPECT_EQ(restoreCookItemFromFavoriteWithCookID("1024"), item);
  EXPECT_EQ(restoreCookItemFromListWithCookID("1024"), item);
  // The file is a keyed archive with the record under "cookItemKey".
  auto value = kit::unarchiveFromFile(kit::Paths::documents() / "list" / "1024", "cookItemKey");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value->find("cbName")->asString(), "红烧肉");
}

TEST_F(CookItemArchiveTest, storingAgainOverwrites) {
  CookItem item = sampleRecipe("1024");
  ASSERT_TRUE(storeCookItemToListWithCookItem(item));
  item.doneList.push_back("五花肉:500g");
  ASSERT_TRUE(storeCookItemToListWithCookItem(item));
  // The sample brings one entry and the test adds one; a file left from the first store would give
  // 1.
  EXPECT_EQ(restoreCookItemFromListWithCookID("1024")->doneList.size(), 2u);
}

TEST_F(CookItemArchiveTest, missingFilesAndDeletes) {
  // Must exist before the calls whose messages it is to catch.
  testsupport::LogCapture log;
  EXPECT_FALSE(restoreCookItemFromFavoriteWithCookID("404"));
  EXPECT_FALSE(deleteCookItemFromListWithCookID("404"));
  EXPECT_TRUE(log.contains("404 file Not found to delete"));
  ASSERT_TRUE(storeCookItemToFavoriteWithCookItem(sampleRecipe("1")));
  EXPECT_TRUE(deleteCookItemFromFavoriteWithCookID("1"));
  EXPECT_FALSE(restoreCookItemFromFavoriteWithCookID("1"));
}

TEST_F(CookItemArchiveTest, idsThatAreNotPlainFileNamesAreRefused) {
  // A file outside the folders that a hostile id would reach.
  ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "cook_collect.db", "keep me"));
  // A valid record puts something in the list folder, so a delete that went too far would change
  // the listing.
  ASSERT_TRUE(storeCookItemToListWithCookItem(sampleRecipe("kept")));
  const auto before = documentsTree();
  // From either folder, "../cook_collect.db" leads to the file written above, and joining an
  // absolute path such as "/etc/passwd" discards the folder altogether. The last ID needs its
  // explicit length: without it the string would stop at the zero byte and become "a", a valid
  // name.
  for (const std::string& id : {std::string(), std::string("."), std::string(".."), std::string("../cook_collect.db"),
                                std::string("a/b"), std::string("/etc/passwd"), std::string("a\0b", 3)}) {
    // A new capture for each ID, so a message logged for an earlier one cannot satisfy the checks.
    testsupport::LogCapture log;
    EXPECT_FALSE(storeCookItemToFavoriteWithCookItem(sampleRecipe(id)));
    EXPECT_FALSE(storeCookItemToListWithCookItem(sampleRecipe(id)));
    EXPECT_TRUE(log.contains("not a cookitem"));
    EXPECT_FALSE(restoreCookItemFromFavoriteWithCookID(id));
    EXPECT_FALSE(restoreCookItemFromListWithCookID(id));
    EXPECT_FALSE(deleteCookItemFromFavoriteWithCookID(id));
    EXPECT_FALSE(deleteCookItemFromListWithCookID(id));
    EXPECT_TRUE(log.contains("bad cbID"));
    EXPECT_FALSE(writablePathFrom("list", id));
  }
  EXPECT_EQ(documentsTree(), before);
  // The listing compares names only, so the content is read back to show that the file was not
  // overwritten.
  EXPECT_EQ(*kit::files::readAll(kit::Paths::documents() / "cook_collect.db"), "keep me");
}

TEST_F(CookItemArchiveTest, corruptedArchivesReadAsMissing) {
  const auto folder = kit::Paths::documents() / "favorite";
  ASSERT_TRUE(kit::files::writeAtomically(folder / "garbage", "\x01\x02not an archive"));
  // Only the first 40 bytes of a valid archive, as if the writing had stopped partway.
  ASSERT_TRUE(kit::files::writeAtomically(
      folder / "truncated", kit::archiveToBytes(encodeCookItem(sampleRecipe("t")), kRootKey).substr(0, 40)));
  // A sound archive whose record lies under another key, so it is the lookup that fails and not
  // the decoding.
  ASSERT_TRUE(kit::archiveToFile(folder / "wrongkey", encodeCookItem(sampleRecipe("w")), "otherKey"));
  // Here the archive and key are right and a single field has the wrong type; the whole record is
  // then refused, not returned without its steps.
  kit::Value wrongKind = encodeCookItem(sampleRecipe("k"));
  (*wrongKind.asDictionary())["stepList"] = kit::Value("not a list");
  ASSERT_TRUE(kit::archiveToFile(folder / "wrongkind", wrongKind, kRootKey));
  for (const char* id : {"garbage", "truncated", "wrongkey", "wrongkind"}) {
    EXPECT_FALSE(restoreCookItemFromFavoriteWithCookID(id)) << id;
  }
}

}  // namespace

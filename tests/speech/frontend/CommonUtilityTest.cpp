// The init parameter string, the configuration strings built from it and the log and path helpers.
#include "speech/frontend/support/CommonUtility.h"

#include <gtest/gtest.h>

#include "speech/frontend/recognition/ISRMSCEngine.h"
#include "speech/frontend/support/FilePathUtilities.h"
#include "speech/frontend/support/LogManager.h"
#include "kit/Paths.h"
#include "support/TempHome.h"

namespace {

// Feeds fixed strings and paths to the helpers and compares whole results, so a lost item or a
// changed order fails. The two configuration builders share one pattern: known items keep the
// caller's order, missing ones are appended as defaults, and a refusal is nullopt. The copy case
// is the one that writes to the documents folder, and it starts only if the chosen name is absent
// there.
class CommonUtilityTest : public testsupport::KitTest {};

TEST_F(CommonUtilityTest, InitParamKeepsTheKnownItemsOnly) {
  // skin is no known item and the double comma holds an empty one; neither leaves an entry in the
  // map.
  const auto values = CommonUtility::parseInitParam("appid=abc,skin=x,usr=u,,controlName=c");
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"appid", "abc"}, {"usr", "u"}, {"controlName", "c"}}));
}

TEST_F(CommonUtilityTest, ConfigStringsFillTheirDefaultsInOrder) {
  // The identifier is fetched first because the expected strings below embed it, as devid and as
  // the default usr.
  const std::string id = CommonUtility::deviceIdentifier();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id, CommonUtility::deviceIdentifier()) << "one identifier per device";

  EXPECT_EQ(CommonUtility::buildConfigString("usr=u"), std::nullopt);
  // skinName is dropped, appid and pwd stay in the order given, and the missing server_url, usr
  // and timeout follow them.
  EXPECT_EQ(*CommonUtility::buildConfigString("appid=abc,skinName=s,pwd=p"),
            "auth=1,devid=" + id + ",appid=abc,pwd=p,server_url=http://speech.lumora.example:1028/index.htm,usr=" + id +
                ",timeout=20000");

  // The engine's string carries the device facts first and also keeps search_best_url.
  EXPECT_EQ(ISRMSCEngine::buildConfigString("usr=u"), std::nullopt);
  EXPECT_EQ(*ISRMSCEngine::buildConfigString("appid=abc"),
            CommonUtility::deviceConfigPrefix() +
                ",appid=abc,server_url=http://speech.lumora.example:1028/index.htm,usr=" + id + ",timeout=20000");
  // All the defaulted items are supplied here, so nothing is appended and timeout stays first,
  // where the caller put it.
  EXPECT_EQ(*ISRMSCEngine::buildConfigString("timeout=5,search_best_url=1,appid=a,server_url=http://h/x,usr=me"),
            CommonUtility::deviceConfigPrefix() + ",timeout=5,search_best_url=1,appid=a,server_url=http://h/x,usr=me");
  EXPECT_NE(CommonUtility::deviceConfigPrefix().find(",os.resolution=640*960,"), std::string::npos);
}

TEST_F(CommonUtilityTest, MajorVersionIsTheNumberBeforeTheFirstDot) {
  EXPECT_EQ(majorVersionNumber("6.1.3"), 6);
  EXPECT_EQ(majorVersionNumber("12"), 12);
  EXPECT_EQ(majorVersionNumber(""), 0);
}

TEST_F(CommonUtilityTest, LogFileNamesHaveNoBlanksOrColons) {
  // The +0000 zone is cut off, and an empty device name becomes "simulator".
  EXPECT_EQ(logFileNameFor("2011-08-17 10:53:49 +0000", ""), "2011-08-17-10-53-49-simulator");
  EXPECT_EQ(logFileNameFor("2011-08-17 10:53:49 +0000", "dev1"), "2011-08-17-10-53-49-dev1");
  const std::string name = LogManager::getFileName();
  EXPECT_EQ(name.find_first_of(" :"), std::string::npos) << name;
}

TEST_F(CommonUtilityTest, ParentFolderNames) {
  EXPECT_EQ(FilePathUtilities::getParentFolderName("/a/b/cd"), "/a/b");
  EXPECT_EQ(FilePathUtilities::getParentFolderName("/a/b/c"), std::nullopt);  // "/" second to last
  // A trailing slash is not the separator: the cut falls at the slash before it, which leaves
  // "/a".
  EXPECT_EQ(FilePathUtilities::getParentFolderName("/a/b/"), "/a");
  EXPECT_EQ(FilePathUtilities::getParentFolderName("abc"), std::nullopt);
  EXPECT_EQ(FilePathUtilities::getParentFolderName("/abc"), std::nullopt);
  EXPECT_EQ(FilePathUtilities::getParentFolderName("ab/"), std::nullopt);
}

TEST_F(CommonUtilityTest, ASettingsFileIsCopiedIntoDocumentsEvenWhenAbsentThere) {
  // "lumora.conf"-like resources: pick one the package certainly has.
  const auto resources = kit::Paths::resources();
  std::string name;
  for (const auto& entry : std::filesystem::directory_iterator(resources))
    if (entry.is_regular_file()) {
      name = entry.path().filename().string();
      break;
    }
  ASSERT_FALSE(name.empty());
  const auto target = kit::Paths::documents() / name;
  // Without this check a leftover file could make the existence test after the copy pass.
  ASSERT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(FilePathUtilities::copySettingFileToDocumentFolder(name));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(FilePathUtilities::copySettingFileToDocumentFolder(name)) << "an existing copy is replaced";
  EXPECT_TRUE(FilePathUtilities::deleteFileInDocFolder(name));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

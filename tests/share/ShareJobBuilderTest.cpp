// From the share screen's text and selection to one job: refusals in order, trimming, the counter
// of the bare "Lumora", the recipe link, the mention rule and where the picture goes.

#include "share/ShareJobBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "kit/Paths.h"
#include "kit/Settings.h"
#include "share/RepeatedText.h"
#include "share/ShareText.h"
#include "support/TempHome.h"

namespace {

using sharetest::repeat;

// An input with all four networks chosen; tests switch off those they do not want.
ShareJobInput allNetworks(std::string text) {
  ShareJobInput input;
  input.text = std::move(text);
  input.tencent = input.sina = input.vanu = input.qzone = true;
  return input;
}

class ShareJobBuilderTest : public testsupport::KitTest {};

TEST_F(ShareJobBuilderTest, RefusalsComeInOrderAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    ShareJobInput input;
    const char* refusal;
  };
  // Offline and empty at once: the network's refusal has to win, which fixes the order of the two
  // checks.
  auto offline = allNetworks("");
  offline.online = false;
  auto noneSelected = allNetworks("红烧肉");
  noneSelected.tencent = noneSelected.sina = noneSelected.vanu = noneSelected.qzone = false;
  // The picture gives the check on the temporary folder at the end something to catch: it must not
  // be written before the selection is checked.
  noneSelected.jpeg = "jpeg bytes";
  // Length is taken after trimming and in UTF-16 units. 141 characters and two blanks still leave
  // 141, and 139 letters with one emoji are 139 + 2 = 141, though a reader counts 140 characters.
  const Case cases[] = {
      {"offline, whatever the text", offline, "您的网络好像出问题了!请检查网络!"},
      {"empty", allNetworks(""), "文字不能为空!"},
      {"blanks only", allNetworks("   "), "文字不能全为空格!"},
      {"141 after trimming", allNetworks(repeat("菜", 141) + "  "), "发送文字不能多于140字!"},
      {"141 with an emoji", allNetworks(repeat("a", 139) + "\xF0\x9F\x8D\xB2"), "发送文字不能多于140字!"},
      {"none selected", noneSelected, "未选定分享选项!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = ShareJobBuilder::build(c.input);
    EXPECT_EQ(outcome.refusal, c.refusal);
    EXPECT_EQ(outcome.job, nullptr);
  }
  EXPECT_TRUE(std::filesystem::is_empty(kit::Paths::tmp())) << "no picture written for a refusal";
}

TEST_F(ShareJobBuilderTest, AJobForTheSelectedNetworksWithTheRecipeLinkAndThePicture) {
  kit::Settings::setOverride("share.recipe_site", "https://recipes.test");
  // 143 characters as typed, but 140 once the blanks at the end are trimmed, so the text is just
  // accepted.
  auto input = allNetworks(repeat("菜", 140) + "   ");
  input.sina = false;
  input.recipeId = "8848";
  input.jpeg = "jpeg bytes";
  const auto outcome = ShareJobBuilder::build(input);
  // Cleared before the first assertion that can end the test, so the override does not stay behind
  // on a failure.
  kit::Settings::clearOverride("share.recipe_site");
  ASSERT_TRUE(outcome.refusal.empty());
  ASSERT_NE(outcome.job, nullptr);
  const SendBlogInfo& job = *outcome.job;
  // Four networks less Sina Weibo.
  EXPECT_EQ(outcome.sendCounts, 3);
  // The form of a random (version 4) UUID in capitals: the third group starts with 4 and the
  // fourth with 8, 9, A or B.
  EXPECT_TRUE(
      std::regex_match(job.uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
  EXPECT_TRUE(job.sendToTencent && job.sendToVanu && job.sendToQQZone);
  EXPECT_FALSE(job.sendToSina);
  // Each chosen network starts at false, and the one left out has no entry.
  EXPECT_EQ(job.toSendItems, (std::map<std::string, bool>{{"tencent", false}, {"vanu", false}, {"qzone", false}}));
  const std::string link = " https://recipes.test/book/8848.html";
  const std::size_t linkUnits = share::utf16Length(link);
  // No cut for this network: 140 units of text and 36 of link make 176.
  EXPECT_EQ(job.contents.at("qzone"), repeat("菜", 140) + link);
  // The link is never cut: the text gives way, by the network's own rule, before the network's
  // cut would reach the link.
  EXPECT_EQ(job.contents.at("vanu"), repeat("菜", 140 - linkUnits - 3) + "..." + link);
  // The link with its blank is 36 units. For 117 that leaves 117 - 36 - 3 = 78 characters before
  // the dots; for 140 above it leaves 101.
  EXPECT_EQ(job.contents.at("tencent"), repeat("菜", 117 - linkUnits - 3) + "..." + link);
  // Running the network's own cut over the finished text changes nothing, which shows that it fits
  // and the link is out of reach.
  EXPECT_EQ(share::cutForVanu(job.contents.at("vanu")), job.contents.at("vanu"));
  EXPECT_EQ(share::cutForWeibo(job.contents.at("tencent")), job.contents.at("tencent"));
  EXPECT_EQ(job.imagePath, (kit::Paths::tmp() / job.uuid).string());
  EXPECT_TRUE(std::filesystem::exists(job.imagePath));
  // Building the same input again gives a new id, so the two jobs do not share a picture file.
  EXPECT_NE(ShareJobBuilder::build(input).job->uuid, job.uuid);
}

TEST_F(ShareJobBuilderTest, TheBareNameCountsItsBlanksAcrossSixShares) {
  // The blanks before the full stop go 1, 2, 3, 4, 5, 0 and then 1 again. The count lives on
  // between builds, so the order of the entries matters.
  const char* expected[] = {"Lumora 。",     "Lumora  。", "Lumora   。", "Lumora    。",
                            "Lumora     。", "Lumora。",   "Lumora 。"};
  for (const char* text : expected) {
    auto input = allNetworks("Lumora");
    // Leaves the one network whose text is not cut, so the blanks are seen as built.
    input.tencent = input.sina = input.vanu = false;
    const auto outcome = ShareJobBuilder::build(input);
    ASSERT_NE(outcome.job, nullptr);
    EXPECT_EQ(outcome.job->contents.at("qzone"), text);
  }
  auto other = allNetworks("Lumora!");
  EXPECT_EQ(ShareJobBuilder::build(other).job->contents.at("qzone"), "Lumora!");
}

TEST_F(ShareJobBuilderTest, MentionsStayWithin140) {
  const std::string text139 = repeat("菜", 139);
  auto input = allNetworks(text139);
  input.vanuMentions = {"a", "b"};
  const auto job = ShareJobBuilder::build(input).job;
  ASSERT_NE(job, nullptr);
  // "@a@b" takes 4 units, so the text is cut to 136. It is cut plainly here, without the dots that
  // the networks' cuts add.
  EXPECT_EQ(job->contents.at("vanu"), repeat("菜", 136) + "@a@b");
  EXPECT_EQ(job->contents.at("qzone"), text139);
  // Sina Weibo cuts at 118: its text gives way by that cut here, where the mentions are known.
  EXPECT_EQ(job->contents.at("sina"), repeat("菜", 114) + "...");

  struct Case {
    const char* name;
    std::vector<std::string> friends;
    std::string text, result;
  };
  const std::string long70 = repeat("x", 69);  // "@" + 69 = 70 units
  // Two mentions of 70 units fill all 140 and leave no room for text, so the last is dropped: 2 +
  // 70 = 72. In the emoji case "@ab" leaves 137 units; 136 letters and the emoji need 138, so the
  // emoji goes whole and the result has 139.
  const Case cases[] = {
      {"room for both", {"a"}, "hi", "hi@a"},
      {"exactly 140", {"a"}, repeat("t", 138), repeat("t", 138) + "@a"},
      {"mentions of 140 alone lose the last one", {long70, long70}, "hi", "hi@" + long70},
      {"one mention over 140 goes", {repeat("y", 150)}, "hi", "hi"},
      {"an emoji is never split", {"ab"}, repeat("a", 136) + "\xF0\x9F\x8D\xB2" + "zz", repeat("a", 136) + "@ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = ShareJobBuilder::addAtFriends(c.friends, c.text);
    EXPECT_EQ(result, c.result);
    EXPECT_LE(share::utf16Length(result), 140u);
  }
}

TEST_F(ShareJobBuilderTest, TheLinkStaysWholeBesideMentionsAndLongTexts) {
  const std::string link = "https://recipes.test/book/8848.html";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> friends;
    std::size_t maxUnits;
    std::string result;
  };
  // The link is 35 units, 36 with its blank. In the second case 75 characters, 3 dots, 36 and
  // "@ab" make exactly 117. In the third the mention needs 91, and 91 + 36 is over 117, so it is
  // dropped. In the last the link stays whole although its 36 units exceed the limit of 30.
  const Case cases[] = {
      {"room for all", "hi", {"a"}, 117, "hi " + link + "@a"},
      {"the text gives way to the link and the mentions",
       repeat("菜", 100),
       {"ab"},
       117,
       repeat("菜", 117 - 36 - 3 - 3) + "... " + link + "@ab"},
      {"mentions that fill the room go whole", "hi", {repeat("y", 90)}, 117, "hi " + link},
      {"no room for any text", "hi", {}, 30, " " + link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = ShareJobBuilder::fitWithLink(c.text, link, c.friends, c.maxUnits);
    EXPECT_EQ(result, c.result);
    EXPECT_NE(result.find(link), std::string::npos);
  }
}

}  // namespace

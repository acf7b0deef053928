/*
 * Feeds XML replies to the two list parsers and compares what they do with the caller's array and
 * total. Both append to the array and, when they fail, leave array and total as they were. They
 * differ in detail: parseResourceXml drops recipes without an id and sets the total to the array's
 * size, while parseBlogList keeps them and takes the total from the reply. Items and totals set
 * beforehand make any unwanted change visible.
 */
#include "net/RecipeListReply.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace RecipeListReply;

namespace {

// Stands for a recipe loaded by an earlier request, to show that parsing appends and does not
// replace.
CookItem existingItem() {
  CookItem item;
  item.cbId = "earlier";
  return item;
}

}  // namespace

TEST(RecipeListReply, homeFormSkipsEmptyIdsAndCountsTheArray) {
  std::vector<CookItem> items = {existingItem()};
  int total = -1;
  ASSERT_EQ(parseResourceXml(netFixture("list_ok.xml"), items, total), kSuccess);
  // The earlier item plus the two recipes that have an id; the list form finds a third in the same
  // reply.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(total, 3);  // the array's size, not the reply's total

  const CookItem& pork = items[1];
  EXPECT_EQ(pork.cbId, "1024");
  EXPECT_EQ(pork.userId, "7");
  EXPECT_EQ(pork.userName, "吴师傅");
  EXPECT_EQ(pork.isChef, "1");
  EXPECT_EQ(pork.addTime, "2012-05-01 10:00:00");
  EXPECT_EQ(pork.cbName, "红烧肉 & 蛋");
  EXPECT_EQ(pork.cbBrief, "Slow <braised> pork");
  EXPECT_EQ(pork.cbMiddlePic, "http://pics.example/1024m.jpg");
  EXPECT_EQ(pork.cbSmallPic, "http://pics.example/1024s.jpg");
  EXPECT_EQ(pork.makeTime, "90");
  EXPECT_EQ(pork.preparesList, (std::vector<std::string>{"五花肉:500g", "冰糖:30g"}));
  EXPECT_EQ(pork.tipsList, (std::vector<std::string>{"小火慢炖"}));
  EXPECT_EQ(pork.effectList, (std::vector<std::string>{"暖胃", "补气"}));
  EXPECT_TRUE(pork.doneList.empty());
  // Document order, even when the order numbers are out of sequence.
  ASSERT_EQ(pork.stepList.size(), 3u);
  EXPECT_EQ(pork.stepList[0], (CookItemStep{"3", "收汁", "http://pics.example/3.jpg"}));
  EXPECT_EQ(pork.stepList[1], (CookItemStep{"1", "焯水", ""}));
  EXPECT_EQ(pork.stepList[2].makingOrder, "2");

  // Elements that a recipe lacks leave their fields empty and are no error.
  const CookItem& fish = items[2];
  EXPECT_EQ(fish.cbId, "2048");
  EXPECT_TRUE(fish.stepList.empty());
  EXPECT_TRUE(fish.userId.empty());
}

TEST(RecipeListReply, listFormKeepsEmptyIdsAndReadsTotal) {
  std::vector<CookItem> items;
  int total = -1;
  ASSERT_EQ(parseBlogList(netFixture("list_ok.xml"), items, total), kSuccess);
  ASSERT_EQ(items.size(), 3u);
  // The recipe without an id keeps its place between the other two.
  EXPECT_EQ(items[1].cbId, "");
  EXPECT_EQ(items[1].cbName, "无编号");
  // The service's own count, which may exceed the three recipes sent in this reply.
  EXPECT_EQ(total, 57);
}

TEST(RecipeListReply, replyWithoutRecipes) {
  std::vector<CookItem> items = {existingItem()};
  int total = -1;
  EXPECT_EQ(parseResourceXml(netFixture("list_no_recipes.xml"), items, total), kSuccess);
  EXPECT_EQ(items.size(), 1u);
  // Nothing was added, but the total still becomes the array's size, here the one earlier item.
  EXPECT_EQ(total, 1);
  EXPECT_EQ(parseBlogList(netFixture("list_no_recipes.xml"), items, total), kSuccess);
  EXPECT_EQ(items.size(), 1u);
  // The 1 left by the first parser is overwritten, so a total of zero is taken as a real answer.
  EXPECT_EQ(total, 0);
}

TEST(RecipeListReply, totalIsTakenOnlyWhenItIsZeroOrMore) {
  for (const char* totalElement : {"<total>-5</total>", ""}) {
    const std::string reply =
        std::string("<xml><result>0000</result>") + totalElement + "<cookbook><cb-id>9</cb-id></cookbook></xml>";
    std::vector<CookItem> items;
    // A value that neither reply contains, so finding it afterwards proves that the total was not
    // written.
    int total = 12;
    EXPECT_EQ(parseBlogList(reply, items, total), kSuccess);
    EXPECT_EQ(total, 12) << totalElement;
    EXPECT_EQ(items.size(), 1u);
  }
}

TEST(RecipeListReply, failuresLeaveArrayAndTotalAlone) {
  const std::string ok = netFixture("list_ok.xml");
  // Each parser has its own expected code because they part ways on an empty reply: one calls it
  // malformed, the other has a separate code for it.
  struct Case {
    const char* name;
    std::string reply;
    int homeCode;
    int listCode;
  };
  const Case cases[] = {
      {"result not 0000", netFixture("list_failed.xml"), kResultNotOk, kResultNotOk},
      {"result missing", "<xml><total>1</total><cookbook><cb-id>1</cb-id></cookbook></xml>", kResultNotOk,
       kResultNotOk},
      {"truncated", ok.substr(0, ok.size() / 2), kMalformed, kMalformed},
      {"not XML", "<html><body>502 Bad Gateway", kMalformed, kMalformed},
      {"empty", "", kMalformed, kEmptyReply},
      {"external entity", netFixture("list_external_entity.xml"), kMalformed, kMalformed},
      {"entity expansion", netFixture("list_entity_bomb.xml"), kMalformed, kMalformed},
  };
  for (const Case& c : cases) {
    // Both parsers run on the same array and total, so a change by either would show in the checks
    // after them.
    std::vector<CookItem> items = {existingItem()};
    int total = 42;
    EXPECT_EQ(parseResourceXml(c.reply, items, total), c.homeCode) << c.name;
    EXPECT_EQ(parseBlogList(c.reply, items, total), c.listCode) << c.name;
    EXPECT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(total, 42) << c.name;
  }
}

TEST(RecipeListReply, recipesOnlyUnderAnXmlRoot) {
  std::vector<CookItem> items;
  int total = 0;
  // Well-formed and with an OK result, so the parse succeeds, but the recipe is passed over
  // because the root element is not named xml.
  EXPECT_EQ(parseBlogList("<reply><result>0000</result><cookbook><cb-id>1</cb-id></cookbook></reply>", items, total),
            kSuccess);
  EXPECT_TRUE(items.empty());
}

/*
 * Turns a recipe list item into a CookbookDetail and back again, and checks which fields come
 * through. One sample item serves both directions: the detail is checked first, then the item
 * rebuilt from it is compared with the original. Fields that the detail does not carry have to
 * come back empty.
 */
#include "model/CookbookDetail.h"
#include "model/UserInfo.h"
#include "support/SampleRecipe.h"

#include <gtest/gtest.h>

TEST(CookbookDetail, roundTripKeepsSharedFieldsAndLosesTheRest) {
  CookItem item = testsupport::sampleRecipe("1024");
  // A step number that is not a number becomes 0.
  item.stepList = {{"3", "third", "http://pics/3.jpg"}, {"one", "first", ""}};
  const CookbookDetail detail = toCookbookDetail(item);
  EXPECT_EQ(detail.cookbookID, "1024");
  EXPECT_EQ(detail.userID, "7");
  ASSERT_EQ(detail.stepList.size(), 2u);
  EXPECT_EQ(detail.stepList[0].markingOrder, 3);
  EXPECT_EQ(detail.stepList[0].markingImage, "http://pics/3.jpg");
  EXPECT_EQ(detail.stepList[1].markingOrder, 0);  // not a number

  const CookItem back = toCookItem(detail);
  EXPECT_EQ(back.cbId, item.cbId);
  EXPECT_EQ(back.userId, item.userId);
  EXPECT_EQ(back.userIcon, item.userIcon);
  EXPECT_EQ(back.cbName, item.cbName);
  EXPECT_EQ(back.cbBrief, item.cbBrief);
  EXPECT_EQ(back.cbMiddlePic, item.cbMiddlePic);
  EXPECT_EQ(back.cbSmallPic, item.cbSmallPic);
  EXPECT_EQ(back.preparesList, item.preparesList);
  EXPECT_EQ(back.tipsList, item.tipsList);
  EXPECT_EQ(back.effectList, item.effectList);
  EXPECT_EQ(back.makeTime, item.makeTime);
  // Step numbers pass through an integer, so the text is normalised: "3" returns as "3", but "one"
  // was stored as 0 and returns as "0".
  EXPECT_EQ(back.stepList[0].makingOrder, "3");
  EXPECT_EQ(back.stepList[1].makingOrder, "0");
  EXPECT_TRUE(back.doneList.empty());
  EXPECT_TRUE(back.userName.empty());
  EXPECT_TRUE(back.addTime.empty());
  EXPECT_TRUE(back.isChef.empty());
}

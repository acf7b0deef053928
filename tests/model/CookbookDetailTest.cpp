#include "model/CookbookDetail.h"
#include "model/UserInfo.h"

#include <gtest/gtest.h>

namespace {

CookItem sampleItem() {
    CookItem item;
    item.userId = "7";
    item.userName = "Chef Wu";
    item.userIcon = "http://pics/7.png";
    item.addTime = "2012-05-01 10:00:00";
    item.isChef = "1";
    item.cbId = "1024";
    item.cbName = "红烧肉";
    item.cbBrief = "slow braised";
    item.cbMiddlePic = "http://pics/m.jpg";
    item.cbSmallPic = "http://pics/s.jpg";
    item.preparesList = {"pork:500g", "sugar:30g"};
    item.doneList = {"pork:500g"};
    item.stepList = {{"3", "third", "http://pics/3.jpg"}, {"one", "first", ""}};
    item.tipsList = {"low heat"};
    item.makeTime = "90";
    item.effectList = {"warming"};
    return item;
}

}  // namespace

TEST(CookbookDetail, roundTripKeepsSharedFieldsAndLosesTheRest) {
    const CookItem item = sampleItem();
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
    EXPECT_EQ(back.stepList[0].makingOrder, "3");
    EXPECT_EQ(back.stepList[1].makingOrder, "0");
    EXPECT_TRUE(back.doneList.empty());
    EXPECT_TRUE(back.userName.empty());
    EXPECT_TRUE(back.addTime.empty());
    EXPECT_TRUE(back.isChef.empty());
}

TEST(UserInfo, newChefHasEveryFieldEmpty) {
    const ChefInfo chef;
    const UserInfo& asUser = chef;
    EXPECT_EQ(asUser, UserInfo{});
    EXPECT_TRUE(chef.isChef.empty() && chef.expert.empty() && chef.job.empty() && chef.desc.empty());
}

#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"

#include "kit/HttpRequest.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "support/RecipeStandin.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kRecommend = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";

class NetworkUtilsTest : public testsupport::KitTest {
protected:
    // After the home: the home's fresh start clears the host settings the stand-in sets.
    void SetUp() override {
        testsupport::KitTest::SetUp();
        standin_.emplace();
    }
    void TearDown() override {
        standin_.reset();
        testsupport::KitTest::TearDown();
    }

    void useNetwork(const char* kind) {
        kit::Settings::setOverride("network.kind", kind);
        kit::Reachability::shared().refresh();
    }

    std::optional<testsupport::RecipeStandin> standin_;
};

}  // namespace

TEST_F(NetworkUtilsTest, urlFollowsTheConnectivity) {
    const std::string wifiUrl = "http://" + standin_->wifiHost() + "/rireze/mtmpfile/" + kRecommend;
    const std::string wwanUrl = "http://" + standin_->wwanHost() + "/rireze/mtmpfile/" + kRecommend;
    ASSERT_NE(wifiUrl, wwanUrl);
    struct Case {
        const char* kind;
        int status;
        std::optional<std::string> url;
    };
    const Case cases[] = {{"none", NetworkUnit::kNone, std::nullopt},
                          {"wwan", NetworkUnit::kMobileData, wwanUrl},
                          {"wifi", NetworkUnit::kWiFi, wifiUrl}};
    for (const Case& c : cases) {
        useNetwork(c.kind);
        const NetworkUnit& unit = NetworkUnit::sharedInstance();
        EXPECT_EQ(unit.networkStatus(), c.status) << c.kind;
        EXPECT_EQ(unit.isNetworkDisable(), c.status == NetworkUnit::kNone) << c.kind;
        EXPECT_EQ(unit.isWifiEnable(), c.status == NetworkUnit::kWiFi) << c.kind;
        EXPECT_EQ(NetworkUtils::creatRequestUrl(kRecommend), c.url) << c.kind;
        // The fixed forms answer whatever the connectivity.
        EXPECT_EQ(NetworkUtils::creatRequestWIFI(kRecommend), wifiUrl) << c.kind;
        EXPECT_EQ(NetworkUtils::creatRequestWWAN(kRecommend), wwanUrl) << c.kind;
    }
}

TEST_F(NetworkUtilsTest, builtUrlFetchesAListThatParses) {
    useNetwork("wifi");
    auto reply = kit::HttpRequest::create(*NetworkUtils::creatRequestUrl(kRecommend))->startSynchronous();
    ASSERT_TRUE(reply) << reply.error().describe();
    ASSERT_EQ(reply->status, 200);
    std::vector<CookItem> items;
    int total = 0;
    ASSERT_EQ(RecipeListReply::parseResourceXml(reply->body, items, total), RecipeListReply::kSuccess);
    EXPECT_EQ(items.size(), 10u);
    EXPECT_EQ(total, 10);
    EXPECT_FALSE(items[0].cbName.empty());
    EXPECT_EQ(standin_->requests().withPathEnding("get_recommend_cookbook.php").at(0).service, "recipe-wifi");
}

// The app log-in's pure steps: version order, result codes and reading deciphered replies.

#include "partners/tencent-weibo/WBDataManager.h"

#include <gtest/gtest.h>

#include "partners/tencent-weibo/TMEncryption.h"

namespace {

// Exercises the static steps of WBDataManager that need no other app: ordering versions, mapping
// result codes, and turning a deciphered reply into tokens or a failure. A reply is text with one
// value per line. signedReply() signs its replies with this secret, and the tests hand the same
// one to parseLoginReply(), so a refusal comes from the changed part alone.
constexpr const char* kSecret = "a8595e2818eee9c7053eccfb791e38e6";

// The signature, on the fifth line, is the HMAC of the third and fourth lines joined without a
// separator. The list has 13 entries, so lines must not exceed 13.
std::string signedReply(int lines, const std::string& line13 = "reserved") {
  const std::string signature = TMEncryption::hmacSha1Base64(kSecret, std::string("t") + "r");
  std::vector<std::string> all = {"wblogin", "0",       "t",    "r",         signature, "openid", "token",
                                  "7200",    "refresh", "name", "omasToken", "omasKey", line13};
  std::string text;
  for (int i = 0; i < lines; ++i) text += (i ? "\n" : "") + all[static_cast<std::size_t>(i)];
  return text;
}

TEST(WBDataManagerTest, VersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {{"3.9.5", "3.9.5", 0}, {"3.10", "3.9.5", 1},    {"3.9.4", "3.9.5", -1},
                        {"3.9", "3.9.5", -1},  {"3.9.5.0", "3.9.5", 0}, {"3.9.5.1", "3.9.5", 1},
                        {"4", "3.9.5", 1},     {"", "3.9.5", -1},       {"3.9.5", "3.9.5.0", 0}};
  for (const Case& c : cases) EXPECT_EQ(WBDataManager::compareVersion(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(WBDataManagerTest, ResultCodesAsTheDelegateGetsThem) {
  // The last three rows, 0 among them, have no mapping of their own and fall to -1.
  const std::pair<int, int> table[] = {{2, -4},   {3, -4},   {4, -4},   {5, -4}, {201, -3}, {205, -3},
                                       {202, -5}, {203, -5}, {204, -2}, {7, -1}, {999, -1}, {0, -1}};
  for (const auto& [code, mapped] : table) EXPECT_EQ(WBDataManager::errCodeFromWeiboErr(code), mapped) << code;
}

TEST(WBDataManagerTest, SignedRepliesGiveTokensWithOmasValuesFromThirteenLines) {
  // Twelve lines already hold omasToken and omasKey, yet both are left unread until the thirteenth
  // line is there.
  for (int lines : {10, 11, 12}) {
    auto reply = WBDataManager::parseLoginReply(signedReply(lines), kSecret);
    ASSERT_TRUE(reply) << lines;
    EXPECT_TRUE(reply->success);
    EXPECT_EQ(reply->name, "name");
    EXPECT_EQ(reply->token.openid, "openid");
    EXPECT_EQ(reply->token.accessToken, "token");
    EXPECT_EQ(reply->token.expires, 7200u);
    EXPECT_EQ(reply->token.refreshToken, "refresh");
    EXPECT_EQ(reply->token.omasToken, "");
    EXPECT_EQ(reply->token.reserver, "");
  }
  auto full = WBDataManager::parseLoginReply(signedReply(13), kSecret);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->token.omasToken, "omasToken");
  EXPECT_EQ(full->token.omasKey, "omasKey");
  EXPECT_EQ(full->token.reserver, "reserved");
  // An empty last line still counts as the thirteenth.
  EXPECT_EQ(WBDataManager::parseLoginReply(signedReply(13, ""), kSecret)->token.reserver, "");
}

TEST(WBDataManagerTest, FailuresCarryTheMappedCodeAndMessage) {
  // A failure takes just three lines and no signature; 203 maps to -5.
  auto reply = WBDataManager::parseLoginReply("wblogin\n203\n用户取消", kSecret);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->success);
  EXPECT_EQ(reply->code, -5);
  EXPECT_EQ(reply->message, "用户取消");
}

TEST(WBDataManagerTest, UnreadableRepliesAreIgnored) {
  // The last entry is correctly signed but one line short of the ten that a success needs.
  const std::string refused[] = {"", "wblogin\n0", "sdklogin\n0\nx", "wblogin\n0\nt\nr\nsig", signedReply(9)};
  for (const auto& text : refused) EXPECT_FALSE(WBDataManager::parseLoginReply(text, kSecret)) << text;
  // Signed with another secret (as after a restart between request and reply).
  EXPECT_FALSE(WBDataManager::parseLoginReply(signedReply(10), "another secret"));
}

}  // namespace

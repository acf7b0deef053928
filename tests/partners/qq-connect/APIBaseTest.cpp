// The common parameters of every Open API call and the URL texts beside them: what an APIBase
// adds and leaves out, how it reads replies, the sequence counter, and the URL helpers as tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "partners/qq-connect/APIBase.h"
#include "partners/qq-connect/URLTools.h"
#include "support/QQConnectStandin.h"
#include "support/Spin.h"
#include "support/TempHome.h"

using testsupport::seen;
using testsupport::spinUntil;

namespace {

class APIBaseTest : public testsupport::KitTest {
 protected:
  std::shared_ptr<APIBase> call(const std::string& method,
                                std::function<bool(const std::vector<std::string>&)> incr = {}) {
    return std::make_shared<APIBase>(
        APIBaseReply{[this](const APIResponse& r) { responses.push_back(r); }, std::move(incr)}, method);
  }
  testsupport::QQConnectStandin standin;
  std::vector<APIResponse> responses;
};

TEST_F(APIBaseTest, AddsTheCommonParametersAndKeepsUserDataOffTheWire) {
  auto api = call("GET");
  TCMutableDictionary params;
  params.setObject(std::string("v"), "mine");
  params.setParamUserData(kit::Value("tag"));
  api->openUrl(standin.echoUrl("user/x"), std::string("TOKEN"), std::string("OPEN"), std::string("222222"), params);
  ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
  const auto sent = standin.requests().last();
  ASSERT_TRUE(sent);
  for (const char* key : {"mine", "sdkv", "sdkp", "status_os", "status_machine", "status_version"})
    EXPECT_TRUE(sent->hasParam(key)) << key;
  EXPECT_EQ(sent->param("format"), "json");
  EXPECT_EQ(sent->param("oauth_consumer_key"), "222222");
  EXPECT_EQ(sent->param("access_token"), "TOKEN");
  EXPECT_EQ(sent->param("openid"), "OPEN");
  EXPECT_FALSE(sent->hasParam("userData"));
  EXPECT_EQ(responses[0].userData, kit::Value("tag"));
  EXPECT_EQ(responses[0].seq, api->seq());

  auto bySkey = call("GET");
  bySkey->openUrlBySkey(standin.echoUrl("user/y"), std::string("SKEY"), std::string("UIN"), std::nullopt, {});
  ASSERT_TRUE(spinUntil([&] { return seen(responses.size()) == 2; }));
  const auto second = standin.requests().last();
  EXPECT_EQ(second->param("skey"), "SKEY");
  EXPECT_EQ(second->param("uin"), "UIN");
  EXPECT_FALSE(second->hasParam("access_token"));
  EXPECT_FALSE(second->hasParam("oauth_consumer_key"));
}

TEST_F(APIBaseTest, RepliesBecomeResponses) {
  struct Case {
    const char* reply;
    int retCode;
    bool badReply;
  };
  // "ret" is the echo's canned map and "true" reads as {"result": "true"}; "array" and "notjson"
  // are no usable map.
  const std::vector<Case> cases = {{"ret", 0, false},    {"array", 1, true},    {"true", 0, false},
                                   {"notjson", 1, true}, {"gb18030", 0, false}, {"status500", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    responses.clear();
    auto api = call("GET");
    api->openUrl(standin.echoUrl(std::string("reply/") + c.reply), std::nullopt, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
    EXPECT_EQ(responses[0].retCode, c.retCode);
    if (c.badReply) {
      EXPECT_EQ(responses[0].errorMsg, "服务器返回内容不正确");
    }
    if (c.retCode == 1) {
      EXPECT_FALSE(responses[0].errorMsg.empty());
    }
  }
  EXPECT_EQ(responses.size(), 1u);
}

TEST_F(APIBaseTest, GbReplyTextIsReadAsGb18030) {
  auto api = call("GET");
  api->openUrl(standin.echoUrl("reply/gb18030"), std::nullopt, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
  EXPECT_NE(responses[0].message.find("中文"), std::string::npos);
}

TEST_F(APIBaseTest, MissingPermissionAsksTheTargetFirst) {
  standin.pointOpenApiHere();
  const std::string token = standin.service().issueToken("OPEN", {"get_simple_userinfo"});
  std::vector<std::string> asked;
  for (bool answer : {false, true}) {
    responses.clear();
    auto api = call("POST", [&](const std::vector<std::string>& permissions) {
      asked = permissions;
      return answer;
    });
    api->openUrl(standin.baseUrl() + "/share/add_share", token, std::string("OPEN"), std::string("108527364"), {});
    ASSERT_TRUE(spinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{"add_share"});
    asked.clear();
    if (answer) {
      ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
      EXPECT_EQ(responses[0].jsonResponse.find("ret")->asInteger(), 100030);
    } else {
      // The call's request reported on the main thread: the refused call answers nothing.
      ASSERT_TRUE(testsupport::spinUntil(testsupport::appSettled));
      EXPECT_TRUE(responses.empty());
    }
  }
}

TEST_F(APIBaseTest, TransportFailureCarriesTheUserData) {
  // A POST goes on a new connection, which the transport never sends it on again: the first drop
  // fails it. (A GET that met a closed kept-alive connection would go again: the switch takes every
  // sending all the same.)
  standin.misbehaviour().add({.fault = standins::Fault::Drop, .times = -1});
  auto api = call("POST");
  TCMutableDictionary params;
  params.setParamUserData(kit::Value(7));
  api->openUrl(standin.echoUrl("share/add_share"), std::nullopt, std::nullopt, std::nullopt, params);
  ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
  EXPECT_EQ(responses[0].retCode, 1);
  EXPECT_FALSE(responses[0].errorMsg.empty());
  EXPECT_EQ(responses[0].userData, kit::Value(7));
}

TEST(APIBaseSeqTest, CounterSteps) {
  const std::int32_t first = APIBase::getApiBaseSeq();
  EXPECT_GE(first, 1001);
  for (int i = 0; i < 998; ++i) (void)APIBase::getApiBaseSeq();
  EXPECT_EQ(APIBase::getApiBaseSeq(), first + 999);
}

TEST(APIBaseSeqTest, PermissionFromUrl) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://h/share/add_share", "add_share"},
      {"https://h/photo/upload_pic/", "upload_pic"},
      {" https://h/user/set_user_face \n", "set_user_face"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"add_share", std::nullopt},
  };
  for (const auto& [url, permission] : cases) EXPECT_EQ(APIBase::parsePermissionFromURL(url), permission) << url;
}

TEST(URLToolsTest, ParseFromSeparator) {
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(URLTools::dictionaryByParseUrlFromSeparator("http://h/p", "?"), Map{});
  EXPECT_EQ(URLTools::dictionaryByParseUrlFromSeparator("http://h/p?a=1&b=&=3&c", "?"), (Map{{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(URLTools::dictionaryByParseUrlFromSeparator("x#t=%E5%AE%B6&t=2&bad=%ZZ&u=a=b", "#"), (Map{{"t", "2"}}));
  EXPECT_EQ(URLTools::dictionaryByParseUrlFromSeparator("x#t=%E5%AE%B6", "#"), (Map{{"t", "家"}}));
  // The log-in replies' rule: value up to the next "=", a bad escape kept as it came.
  EXPECT_EQ(URLTools::parseURLParams("a=1=2&b=%41&c=%ZZ&d"), (Map{{"a", "1"}, {"b", "A"}, {"c", "%ZZ"}}));
}

TEST(URLToolsTest, EncodeTrimAndBuild) {
  const std::vector<std::pair<std::string, std::string>> encode = {
      {"a b", "a%20b"},
      {"a%20b", "a%20b"},  // escapes are undone first, so nothing is escaped twice
      {"100%", "100%25"},  // cannot be undone: escaped as it is
      {"!*'();:@&=+$,/?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D"},
      {"家", "%E5%AE%B6"},
  };
  for (const auto& [in, out] : encode) EXPECT_EQ(URLTools::stringByEncodeUrl(in), out) << in;
  EXPECT_EQ(URLTools::trim(" \n\t x y \r\n"), "x y");
  EXPECT_EQ(URLTools::GetURLWithParam(std::nullopt, {{"a", "1"}}), std::nullopt);
  EXPECT_EQ(URLTools::GetURLWithParam(std::string("http://h/p"), {{"a", "1 2"}, {"b", "@'’&"}}),
            std::optional<std::string>("http://h/p?a=1%202&b=@'%E2%80%99%26"));
}

}  // namespace

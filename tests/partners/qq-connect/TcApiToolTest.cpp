// The QQ Connect client's small tools: app id conversion, error codes and their translations,
// token scrambling, the per-login key, the scheme check, the SDK description and the archived
// result record.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "kit/Paths.h"
#include "partners/qq-connect/APIResponse.h"
#include "partners/qq-connect/TCOpenSDKErrorUtil.h"
#include "partners/qq-connect/TXAppidConvert.h"
#include "partners/qq-connect/TcApiTool.h"

namespace {

// An app id is accepted in decimal or as "QQ" plus eight hex digits, and either input must yield
// both forms. An id in the table maps to its row's partner, so 100393032 gives QQ25397024. An id
// outside it is the same number in the other base, so 123 is 0x7B and gives QQ0000007B.
TEST(TXAppidConvertTest, ConvertsBothForms) {
  struct Case {
    std::string input;
    // Both are empty when the input must be refused. An accepted input always fills both, so
    // testing one of them is enough to know the expected return value.
    std::optional<std::string> connection, mqq;
  };
  // Refused inputs are a lower-case "qq" prefix, a number above the 32-bit limit of 4294967295, a
  // stray letter, seven hex digits instead of eight, and a zero byte inside the string. Lower-case
  // hex digits are accepted but come back in upper case, and an empty id counts as 0.
  const std::vector<Case> cases = {
      {"123", "123", "QQ0000007B"},
      {"QQ0000007b", "123", "QQ0000007B"},
      {"qq0000007B", std::nullopt, std::nullopt},
      {"100393032", "100393032", "QQ25397024"},
      {"QQ25397024", "100393032", "QQ25397024"},
      {"QQ4142A106", "100393105", "QQ4142A106"},
      {"100393105", "100393105", "QQ4142A106"},
      {"", "0", "QQ00000000"},
      {"9999999999", std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt},
      {"QQ1234567", std::nullopt, std::nullopt},
      // A mobile-QQ id no row lists: its number in decimal, ten digits here.
      {"QQFFFFFFFF", "4294967295", "QQFFFFFFFF"},
      {std::string("12\0"
                   "3",
                   4),
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TXAppidConvert::InitWithAppId("100393032"));  // a refusal clears an earlier success
    // The converter keeps its result in static state, so the return value and both getters must
    // agree after each call.
    EXPECT_EQ(TXAppidConvert::InitWithAppId(c.input), c.connection.has_value()) << c.input;
    EXPECT_EQ(TXAppidConvert::GetConnectionAppId(), c.connection) << c.input;
    EXPECT_EQ(TXAppidConvert::GetMQQAppId(), c.mqq) << c.input;
  }
}

// The last row is all zeros and marks the end, so new rows belong before it. The mobile-QQ column
// holds the number whose hex digits follow "QQ" in the text form.
TEST(TXAppidConvertTest, TableHasTheKnownRowsAndEndsWithZero) {
  const auto table = CTXAppidConvert::GetAppIdTable();
  ASSERT_GE(table.size(), 3u);
  EXPECT_EQ(table.front().mqqAppId, 0x25397024u);
  EXPECT_EQ(table.front().connectionAppId, 100393032u);
  EXPECT_EQ(table.back().mqqAppId, 0u);
  EXPECT_EQ(table.back().connectionAppId, 0u);
  // A null id is answered with 0 rather than read.
  EXPECT_EQ(CTXAppidConvert::IsConnectionAppId(nullptr), 0);
  EXPECT_EQ(CTXAppidConvert::IsMQQAppId(nullptr), 0);
}

TEST(TCOpenSDKErrorUtilTest, CodesAndMessages) {
  // Code 15 has no entry here, so the result falls back to code 1 and its text, and the 15 itself
  // is not kept.
  EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorWithCode(15), (kit::Dictionary{{"ret", 1}, {"msg", "未知错误"}}));
  // A request sent whole and never answered has a code of its own: the service may have acted on it.
  EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorFromOSError(TencentError::fromTransport({kit::ErrorCode::Unanswered, ""}))
                .at("ret"),
            kit::Value(14));
  EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorWithCode(65536).at("msg"),
            kit::Value("设置头像图片过大, 需要小于(3264 * 2448)"));
  // The extra value travels in the same dictionary under its own key, beside the code and message.
  const auto withExtra = TCOpenSDKErrorUtil::openSDKErrorWithCode(2, kit::Value("why"));
  EXPECT_EQ(withExtra.at(kTCOpenSDKErrorExtraInfoKey), kit::Value("why"));
  // The bare message lookup has no fallback: an unknown code gives nothing, not the text of code
  // 1.
  EXPECT_FALSE(TCOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(-1));

  // Three server codes collapse into 3 and one becomes 4. Other non-zero codes tried here,
  // negative or small ones included, become 8, and only 0 stays success.
  const std::vector<std::pair<long long, int>> server = {{0, 0},      {100014, 3}, {100027, 3}, {100030, 3},
                                                         {100031, 4}, {100000, 8}, {100016, 8}, {100032, 8},
                                                         {-5, 8},     {42, 8}};
  for (const auto& [code, expected] : server)
    EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(code).at("ret"), kit::Value(expected)) << code;
  EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(0).at("msg"), kit::Value("操作成功"));

  // Many URL loading codes share one client code. The last pair, -4000, shows that a code without
  // a mapping ends as 1.
  const std::vector<std::pair<int, int>> url = {
      {-999, 1},   {-1000, 6},  {-1002, 6},  {-1001, 9},  {-1003, 5},  {-1006, 5},  {-1009, 5},  {-1018, 5},
      {-1020, 5},  {-1007, 12}, {-1011, 12}, {-1014, 12}, {-1008, 11}, {-1021, 11}, {-1102, 11}, {-3003, 11},
      {-1012, 10}, {-1203, 10}, {-2000, 10}, {-1015, 7},  {-1017, 7},  {-1019, 5},  {-4000, 1}};
  for (const auto& [code, expected] : url) EXPECT_EQ(TCOpenSDKErrorUtil::filterURLErrorCode(code), expected) << code;

  // A transport failure of the request translates through the URL table; other domains are 1.
  EXPECT_EQ(
      TCOpenSDKErrorUtil::openSDKErrorFromOSError(TencentError::fromTransport({kit::ErrorCode::Timeout, ""})).at("ret"),
      kit::Value(9));
  // The domain decides before the number does: -1001 would be 9 as a URL error, but under the
  // client's own domain it is 1.
  EXPECT_EQ(TCOpenSDKErrorUtil::openSDKErrorFromOSError({kTencentErrorDomain, -1001, {}}).at("ret"), kit::Value(1));
}

// Conversion in place and building a new response treat a bad "ret" differently, and both ways are
// pinned here.
TEST(TCOpenSDKErrorUtilTest, ResponsesFromErrors) {
  APIResponse response;
  response.jsonResponse = kit::Dictionary{{"ret", 100030}};
  // The code is read from the JSON already in the response: 100030 goes through the server table
  // to 3, and the message follows from that 3.
  TCOpenSDKErrorUtil::apiResponseConvert(response);
  EXPECT_EQ(response.detailRetCode, 3);
  EXPECT_EQ(response.errorMsg, "请重新登录");

  // A "ret" that is not a number leaves the response as it was, so the code keeps its default of
  // 0.
  APIResponse untouched;
  untouched.jsonResponse = kit::Dictionary{{"ret", "x"}};
  TCOpenSDKErrorUtil::apiResponseConvert(untouched);
  EXPECT_EQ(untouched.detailRetCode, 0);

  // A value that is no dictionary gives no response at all, while a dictionary with an unusable
  // "ret" still gives one, carrying the unknown error.
  EXPECT_FALSE(TCOpenSDKErrorUtil::apiResponse(kit::Value("no map")));
  const auto noNumber = TCOpenSDKErrorUtil::apiResponse(kit::Dictionary{{"ret", "3"}});
  EXPECT_EQ(noNumber->detailRetCode, 1);
  EXPECT_EQ(noNumber->errorMsg, "未知错误");
  EXPECT_EQ(TCOpenSDKErrorUtil::apiResponseFromErrorCode(5).errorMsg, "网络异常或没有网络");
}

TEST(TcApiToolTest, ScramblingRoundTripsAndRefusesBadInput) {
  std::string allBytes;
  // Bytes from 0x80 up matter because a signed char could widen to more than two hex digits, which
  // the size check below would catch.
  for (int c = 1; c < 256; ++c) allBytes += static_cast<char>(c);
  for (const std::string& token : {std::string("ACCESS0123token"), allBytes, std::string()}) {
    const auto scrambled = TcApiTool::encryAccessToken(token, "a3f9");
    // An empty token must still give a result, an empty string, which differs from the refusal
    // that an empty key causes.
    ASSERT_TRUE(scrambled);
    EXPECT_EQ(scrambled->size(), token.size() * 2);
    EXPECT_EQ(TcApiTool::decodeAccessToken(*scrambled, "a3f9"), token);
  }
  // The key repeats over the token, so a one-character key applies to both bytes.
  EXPECT_EQ(TcApiTool::encryAccessToken("AB", "a"), "2023");  // 'A' ^ 'a' = 0x20, 'B' ^ 'a' = 0x23
  EXPECT_FALSE(TcApiTool::encryAccessToken("AB", ""));
  EXPECT_FALSE(TcApiTool::decodeAccessToken("202", "a"));  // odd length
  EXPECT_FALSE(TcApiTool::decodeAccessToken("2g", "a"));   // not a hex pair
  EXPECT_FALSE(TcApiTool::decodeAccessToken("20", ""));
  EXPECT_EQ(TcApiTool::NSString16toNSNumber("fF"), 255);
  EXPECT_FALSE(TcApiTool::NSString16toNSNumber("f"));
  // ':' directly follows '9' in ASCII, so this catches a digit check whose upper bound is one too
  // far.
  EXPECT_FALSE(TcApiTool::NSString16toNSNumber(":0"));
}

TEST(TcApiToolTest, PerLoginKeysAreEvenLowerCaseHexOfTwoToSixteen) {
  std::set<std::size_t> lengths;
  // The keys are random, so many draws are needed before each of the eight even lengths can be
  // expected to turn up.
  for (int i = 0; i < 400; ++i) {
    const std::string key = TcApiTool::random16Str();
    lengths.insert(key.size());
    EXPECT_EQ(key.size() % 2, 0u);
    EXPECT_GE(key.size(), 2u);
    EXPECT_LE(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  }
  EXPECT_EQ(lengths.size(), 8u) << "every length from 2 to 16 turns up";
}

TEST(TcApiToolTest, SchemeCheckReadsTheAppsUrlTypes) {
  // The matching scheme sits in the second entry, beside a number, so the search must go past the
  // first entry and tolerate items that are not strings.
  TcApiTool::setAppInfo(
      {{"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{"wx1234"}}},
                                       kit::Dictionary{{"CFBundleURLSchemes", kit::Array{"tencent222222", 5}}},
                                       kit::Dictionary{{"CFBundleURLSchemes", "tencent1"}}}},
       {"tencentSDKResource", kit::Dictionary{{"NavigationBar", "bar.png"}}}});
  EXPECT_TRUE(TcApiTool::isRegistSchemeInfoPlistFile("tencent222222"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(TcApiTool::isRegistSchemeInfoPlistFile("Tencent222222"));
  EXPECT_FALSE(TcApiTool::isRegistSchemeInfoPlistFile("tencent1"));  // not an array: ill-typed
  EXPECT_FALSE(TcApiTool::isRegistSchemeInfoPlistFile(""));
  ASSERT_TRUE(TcApiTool::getAppDefinePath());
  EXPECT_EQ(TcApiTool::getAppDefinePath()->at("NavigationBar"), kit::Value("bar.png"));

  // Values of the wrong type count as absent for both lookups.
  TcApiTool::setAppInfo({{"CFBundleURLTypes", "none"}, {"tencentSDKResource", "text"}});
  EXPECT_FALSE(TcApiTool::isRegistSchemeInfoPlistFile("tencent222222"));
  EXPECT_FALSE(TcApiTool::getAppDefinePath());
  // The app info is static and would otherwise leak into later tests.
  TcApiTool::setAppInfo({});
}

TEST(TcApiToolTest, SdkInfoAndSequence) {
  const auto info = TcApiTool::SDKInfo();
  EXPECT_EQ(info.at("sdkv"), "1.5");
  EXPECT_EQ(info.at("sdkp"), "i");
  EXPECT_FALSE(info.at("status_machine").empty());
  // atoi stops at the first character that is not a digit, so an OS version of "17.4" would give
  // "17".
  EXPECT_EQ(info.at("status_version"), std::to_string(std::atoi(info.at("status_os").c_str())));
  // The counter is shared by the whole process, so only the step between two calls is checked, not
  // the starting value.
  const int first = std::stoi(TcApiTool::seq());
  EXPECT_EQ(std::stoi(TcApiTool::seq()), first + 1);
  // Without parameters no '?' is added. With them, a space becomes %20 and '&' becomes %26, so a
  // value cannot split into a second pair.
  EXPECT_EQ(TcApiTool::GetURLWithParam("http://h/p", {}), "http://h/p");
  EXPECT_EQ(TcApiTool::GetURLWithParam("http://h/p", {{"a", "x y"}, {"b", "&"}}), "http://h/p?a=x%20y&b=%26");
}

TEST(APIResponseTest, ArchiveKeepsAllButUserData) {
  APIResponse response;
  response.detailRetCode = 100030;
  response.retCode = 1;
  response.seq = 1002;
  response.errorMsg = "请重新登录";
  response.jsonResponse = kit::Dictionary{{"ret", 100030}, {"msg", "x"}};
  response.message = R"({"ret":100030})";
  // This is set so that its absence after the round trip proves it was dropped, not merely never
  // there.
  response.userData = kit::Value("tag");
  const auto back = APIResponse::unarchive(response.archive());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->detailRetCode, 100030);
  EXPECT_EQ(back->retCode, 1);
  EXPECT_EQ(back->seq, 1002);
  EXPECT_EQ(back->errorMsg, "请重新登录");
  EXPECT_EQ(back->jsonResponse, response.jsonResponse);
  EXPECT_EQ(back->message, response.message);
  EXPECT_TRUE(back->userData.isNull());
  // Text that is no archive gives an empty result, not a response with default fields.
  EXPECT_FALSE(APIResponse::unarchive("garbage"));
}

}  // namespace

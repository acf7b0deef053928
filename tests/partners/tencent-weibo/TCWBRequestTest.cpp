// TCWBRequest: query and body building, the reply reader, and real exchanges with the stand-in.

#include "partners/tencent-weibo/TCWBRequest.h"

#include <gtest/gtest.h>

#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "support/Spin.h"
#include "support/TempHome.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "support/SteppedTimeouts.h"
#include "support/TencentStandin.h"
#include "tencent/TencentService.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;

TEST(TCWBRequestQueryTest, GetJoinsItsParametersToAnExistingQueryWithAmpersand) {
  // One value of each kind: text is percent-encoded byte by byte (a space becomes %20, the three
  // UTF-8 bytes of 中 become %E4%B8%AD), the integer is written in decimal, and the binary value is
  // left out of the query.
  const TCWBParams params{{"content", "a b&c/中"}, {"reqnum", std::int64_t{30}}, {"pic", TCWBData{"\x89PNG"}}};
  EXPECT_EQ(TCWBRequest::stringFromDictionary(params), "content=a%20b%26c%2F%E4%B8%AD&reqnum=30");
  EXPECT_EQ(TCWBRequest::serializeURL("http://h/api/x?access_token=t", params, "GET"),
            "http://h/api/x?access_token=t&content=a%20b%26c%2F%E4%B8%AD&reqnum=30");
  EXPECT_EQ(TCWBRequest::serializeURL("http://h/p", params, "GET"),
            "http://h/p?content=a%20b%26c%2F%E4%B8%AD&reqnum=30");
  // A POST keeps its URL as given, since its parameters travel in the body.
  EXPECT_EQ(TCWBRequest::serializeURL("http://h/p", params, "POST"), "http://h/p");
}

TEST(TCWBRequestQueryTest, CommonValuesGoInTheQueryOfAGetAndInTheBodyOfAPost) {
  // The values are positional: access token, consumer key, open id, client IP, OAuth version,
  // scope. Each has a distinct text, so two swapped fields would show in the expected strings.
  const TCWBRequest::CommonValues common{"tok", "key", "oid", "10.0.0.2", "2.a", "all"};
  auto get = TCWBRequest::requestWithCommonValues("http://h/api/user/info?", common, TCWBPostDataType::None, "GET",
                                                  {{"format", "json"}}, nullptr);
  // The URL already ends in "?", so no second separator is added. Before connect() it holds the
  // common values in name order, but not the request's own "format" parameter.
  EXPECT_EQ(get->url(),
            "http://h/api/user/info?access_token=tok&clientip=10.0.0.2&oauth_consumer_key=key&oauth_version=2.a&"
            "openid=oid&scope=all");
  auto post = TCWBRequest::requestWithCommonValues("http://h/api/t/add?", common, TCWBPostDataType::Form, "POST",
                                                   {{"content", "hi"}}, nullptr);
  EXPECT_EQ(post->url(), "http://h/api/t/add?");
  // In a form body the request's own parameters are sorted in among the common ones, so "content"
  // falls between "clientip" and "oauth_consumer_key".
  EXPECT_EQ(
      post->postBody(),
      "access_token=tok&clientip=10.0.0.2&content=hi&oauth_consumer_key=key&oauth_version=2.a&openid=oid&scope=all");
}

TEST(TCWBRequestQueryTest, MultipartBodyPutsDataPartsLastWithTheirRealType) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  // The picture is given first, yet its part must come after both text parts. The empty common
  // values add no parts of their own.
  auto request = TCWBRequest::requestWithURL("http://h/api/t/add_pic?", "POST",
                                             {{"pic", TCWBData{png}}, {"content", "hi"}, {"format", "json"}},
                                             TCWBPostDataType::Multipart, {}, nullptr);
  const std::string b = kTCWBMultipartBoundary;
  EXPECT_EQ(
      request->postBody(),
      "--" + b + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\nhi\r\n--" + b +
          "\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n--" + b +
          "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.png\"\r\nContent-Type: image/png\r\n\r\n" +
          png + "\r\n--" + b + "--\r\n");
}

TEST(TCWBRequestParseTest, RepliesAndTheirErrors) {
  struct Case {
    std::string body;
    // 0 here means that the reply must parse; other values are the expected error code.
    int code;
    std::string codeKey;
  };
  // An error code counts whether it is a number or text, and zero in either form is success. A
  // reply that is not JSON gives 101 with the code key "200"; the last row fails as text too,
  // because 0xFF starts no character in UTF-8 or GB 18030.
  const Case cases[] = {
      {R"({"ret":0,"data":{"name":"中文"}})", 0, ""},
      {R"({"errorcode":"0","ret":0})", 0, ""},
      {R"({"errorcode":0})", 0, ""},
      {R"({"errorcode":5,"msg":"x"})", 100, ""},
      {R"({"errorcode":"12"})", 100, ""},
      {"<html>busy</html>", 101, "200"},
      {"", 101, "200"},
      {"\xff\xfe\xfd", 101, "200"},
  };
  for (const Case& c : cases) {
    auto parsed = TCWBRequest::parseJSONData(c.body);
    if (c.code == 0) {
      EXPECT_TRUE(parsed) << c.body;
      continue;
    }
    // This must stop the test, because the lines below read error(), which only a failed parse
    // has.
    ASSERT_FALSE(parsed) << c.body;
    EXPECT_EQ(parsed.error().domain, kTCSDKErrorDomain);
    EXPECT_EQ(parsed.error().code, c.code) << c.body;
    EXPECT_EQ(parsed.error().codeKey(), c.codeKey) << c.body;
  }
  // Error 100 hands the reply itself to the caller.
  auto error = TCWBRequest::parseJSONData(R"({"errorcode":5,"msg":"x"})").error();
  EXPECT_EQ(*error.userInfo.at("msg").asString(), "x");
  // GB 18030 text is read as such.
  auto gb = TCWBRequest::parseJSONData(standins::tencent::toGb18030(R"({"name":"中文"})"));
  ASSERT_TRUE(gb);
  // In GB 18030 中 is D6 D0, which is not valid UTF-8, so the name comes out right only if the
  // reader falls back to the other encoding.
  EXPECT_EQ(*gb->find("name")->asString(), "中文");
}

// Keeps what the request reported. Both fields stay empty until a callback comes, which is what
// the tests spin on.
class Outcome : public WBRequestDelegate {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  void requestDidFailWithError(TCWBRequest&, const TCWBError& e) override { error = e; }
  void requestDidFinishLoadingWithResult(TCWBRequest&, const kit::Value& r) override { result = r; }
  std::optional<kit::Value> result;
  std::optional<TCWBError> error;

 private:
  kit::LifeGuard guard_;
};

class TCWBRequestExchangeTest : public testsupport::KitTest {
 protected:
  testsupport::TencentStandin standin_;
  Outcome outcome_;
  kit::LifeGuard guard_;
};

TEST_F(TCWBRequestExchangeTest, PostsAnnounceTheirUrlWithoutQueryAndReadTheReply) {
  std::vector<std::string> announced;
  // Registered before connect() so that the announcement cannot be missed.
  kit::NotificationCenter::defaultCenter().addObserver(guard_, kTCWBUrlPostNotification,
                                                       [&](const kit::Notification& n) {
                                                         if (const auto* url = n.objectAs<std::string>())
                                                           announced.push_back(*url);
                                                       });
  auto grant = standin_.service().issueGrant();
  const TCWBRequest::CommonValues common{
      grant.accessToken, standins::tencent::kDefaultAppKey, grant.openId, "10.0.0.2", "2.a", "all"};
  auto get = TCWBRequest::requestWithCommonValues(standin_.baseUrl() + "/api/user/info?", common,
                                                  TCWBPostDataType::None, "GET", {{"format", "json"}}, &outcome_);
  get->connect();
  ASSERT_TRUE(spinUntil([&] { return outcome_.result || outcome_.error; }));
  // The error is read only when the assertion fails, and then it is set, because the wait ended
  // with one of the two.
  ASSERT_TRUE(outcome_.result) << outcome_.error->description;
  EXPECT_EQ(outcome_.result->find("ret")->asInteger(), 0);
  // The "?" at the end of the address is gone from the announcement, and one request announces
  // itself once.
  ASSERT_EQ(announced, std::vector<std::string>{standin_.baseUrl() + "/api/user/info"});
}

TEST_F(TCWBRequestExchangeTest, AFailureStatusIsAFailureUnlessTheReplyNamesItsError) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    std::optional<int> httpFailure;  // the status reported as a failure, or a result
  };
  const Case cases[] = {
      {"500 naming no error", 500, R"({"ret":0,"data":{}})", 500},
      {"404 naming no error", 404, R"({"data":null})", 404},
      {"200", 200, R"({"ret":0,"data":{}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one Outcome; without the reset the wait would end at once on the previous
    // row's answer.
    outcome_.result.reset();
    outcome_.error.reset();
    standin_.misbehaviour().add(
        {.fault = standins::Fault::Status, .match = "/api/user/info", .status = c.status, .body = c.body});
    auto request = TCWBRequest::requestWithURL(standin_.baseUrl() + "/api/user/info", "GET", {}, TCWBPostDataType::None,
                                               {}, &outcome_);
    request->connect();
    ASSERT_TRUE(spinUntil([&] { return outcome_.result || outcome_.error; }));
    if (c.httpFailure) {
      ASSERT_TRUE(outcome_.error);
      // The HTTP status itself becomes the error code, in a domain of its own, even though the 500
      // row's body says "ret":0.
      EXPECT_EQ(outcome_.error->domain, kTCWBHttpStatusDomain);
      EXPECT_EQ(outcome_.error->code, *c.httpFailure);
    } else {
      EXPECT_TRUE(outcome_.result);
    }
  }
}

TEST_F(TCWBRequestExchangeTest, ATricklingServerEndsInATimeOutWithinTheDeadline) {
  testsupport::SteppedTimeouts timeouts;
  standin_.misbehaviour().add({.fault = standins::Fault::Trickle,
                               .delay = std::chrono::milliseconds(150),
                               .match = "/api/",
                               .times = -1,
                               .partBytes = standins::kOutlastingTrickleBytes});
  auto grant = standin_.service().issueGrant();
  const TCWBRequest::CommonValues common{
      grant.accessToken, standins::tencent::kDefaultAppKey, grant.openId, "10.0.0.2", "2.a", "all"};
  auto post = TCWBRequest::requestWithCommonValues(standin_.baseUrl() + "/api/t/add", common, TCWBPostDataType::Form,
                                                   "POST", {{"content", std::string("x")}}, &outcome_);
  post->connect();
  ASSERT_TRUE(spinUntil([&] { return seen(standin_.requests().count()) == 1; }));
  const auto deadline = std::chrono::seconds(tencentweibo::settings::requestDeadlineSeconds.integer());
  // The step is whole seconds, rounded down: a 30 second deadline gives steps of 2, while one
  // under 15 would give steps of zero.
  const auto taken = timeouts.stepUntil([&] { return outcome_.result || outcome_.error; }, deadline / 15);
  ASSERT_TRUE(taken) << "still reading the trickle";
  // The end is noticed only at a step, so it may come up to one step late: at most 32 seconds for
  // a deadline of 30.
  EXPECT_LE(*taken, deadline + deadline / 15);
  ASSERT_TRUE(outcome_.error);
  EXPECT_EQ(outcome_.error->domain, kTCWBNetworkDomain);
  // The post went whole before its reply trickled: it may have been posted.
  EXPECT_EQ(outcome_.error->code, static_cast<int>(kit::ErrorCode::Unanswered)) << outcome_.error->description;
}

TEST_F(TCWBRequestExchangeTest, ATransportFailureReachesTheDelegate) {
  standin_.misbehaviour().add({standins::Fault::Drop});
  auto request = TCWBRequest::requestWithURL(standin_.baseUrl() + "/api/user/info", "GET", {}, TCWBPostDataType::None,
                                             {}, &outcome_);
  request->connect();
  ASSERT_TRUE(spinUntil([&] { return outcome_.result || outcome_.error; }));
  ASSERT_TRUE(outcome_.error);
  // That domain is the one parseJSONData() uses, so a lost connection must not look like a bad
  // reply.
  EXPECT_NE(outcome_.error->domain, kTCSDKErrorDomain);
  EXPECT_TRUE(request->isComplete());
}

}  // namespace

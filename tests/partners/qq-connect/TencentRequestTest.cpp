// The Open API request: query, form and multipart building (tables and a hand-written fixture),
// then real exchanges with the QQ Connect stand-in's echo: what goes on the wire, how each reply
// body decodes, cancel, failures and upload progress.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "partners/qq-connect/TencentRequest.h"
#include "kit/WorkUnderway.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "support/QQConnectStandin.h"
#include "support/RecordingListener.h"
#include "support/SteppedTimeouts.h"
#include "support/Spin.h"
#include "support/TempHome.h"

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;

namespace {

// Records everything a request tells its delegate.
class RecordingDelegate : public TencentRequestDelegate {
 public:
  // Counted rather than flagged, so a test can tell one start notice from two.
  void requestLoading(TencentRequest&) override { ++loading; }
  void requestDidReceiveResponse(TencentRequest&, const TencentHttpResponse& response) override {
    // Stays 0 until a response is reported, which is how the cancel test sees that not even the
    // status came through.
    status = response.status;
  }
  void requestDidFailWithError(TencentRequest&, const TencentError& e) override {
    error = e;
    // Failure and success add to the same count, so one wait covers either ending and a count of 2
    // would show that a request ended twice.
    ++outcomes;
  }
  void requestDidLoad(TencentRequest&, const kit::Value& r, const std::string& data) override {
    result = r;
    raw = data;
    ++outcomes;
  }
  // Kept apart from the decoded result's copy of the body, so a test can compare the two. Being
  // optional, it also tells an empty body from a callback that never came.
  void requestDidLoadRawResponse(TencentRequest&, const std::string& data) override { rawResponse = data; }
  void requestDidSendBodyData(TencentRequest&, std::int32_t bytes, std::int32_t total, std::int32_t expected) override {
    progress.push_back({bytes, total, expected});
  }

  struct Progress {
    // The size of this tick, the running total and the whole body's size. A body of 100 sent as 60
    // and then 40 gives {60, 60, 100} and {40, 100, 100}.
    std::int32_t bytes, total, expected;
  };
  int loading = 0;
  int outcomes = 0;
  int status = 0;
  std::optional<TencentError> error;
  std::optional<kit::Value> result;
  std::string raw;
  std::optional<std::string> rawResponse;
  std::vector<Progress> progress;
};

class TencentRequestTest : public testsupport::KitTest {
 protected:
  // Sends and waits for the outcome.
  std::shared_ptr<TencentRequest> send(TencentParams params, const std::string& method, const std::string& path) {
    // The request reports to the fixture's one delegate, so a test that sends twice must reset
    // that delegate in between.
    auto request = TencentRequest::getRequestWithParams(std::move(params), method, &delegate, standin.echoUrl(path));
    request->connect();
    // Ends on a count above 0, not on a change: with an outcome left over from an earlier send, it
    // would return at once and the test would read the old reply. It is an EXPECT because an
    // ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(spinUntil([&] { return seen(delegate.outcomes) > 0; }));
    return request;
  }
  // The echo's JSON.
  nlohmann::json echoed() const { return nlohmann::json::parse(delegate.raw, nullptr, false); }

  testsupport::QQConnectStandin standin;
  RecordingDelegate delegate;
};

TEST(TencentRequestBuildTest, QueryStrings) {
  struct Case {
    std::string url;
    TencentParams params;
    std::string expected;
  };
  // The separator depends on the address alone: "?" when it has none yet, "&" when it has, and it
  // is added even with no parameters to follow. Parameters come out in key order, so b before a
  // still gives a=1&b=2. Values are escaped byte by byte in UTF-8: 家 becomes %E5%AE%B6, and a
  // space becomes %20, not "+".
  const std::vector<Case> cases = {
      {"http://h/p", {}, "http://h/p?"},
      {"http://h/p?x=1", {}, "http://h/p?x=1&"},
      {"http://h/p?x=1", {{"a", std::string("1")}}, "http://h/p?x=1&a=1"},
      {"http://h/p", {{"b", std::string("2")}, {"a", std::string("1")}}, "http://h/p?a=1&b=2"},
      {"http://h/p",
       {{"q", std::string("家 a&b=c+d/é!*'();:@$,?%#[]")}},
       "http://h/p?q=%E5%AE%B6%20a%26b%3Dc%2Bd%2F%C3%A9%21%2A%27%28%29%3B%3A%40%24%2C%3F%25%23%5B%5D"},
      // File values are dropped from a query.
      {"http://h/p", {{"a", std::string("1")}, {"pic", kit::Bytes{"xyz"}}}, "http://h/p?a=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(TencentRequest::serializeURL(c.url, c.params), c.expected) << c.url;
}

TEST(TencentRequestBuildTest, FormBody) {
  // The body is built without connecting, so no delegate is needed and the address is never
  // contacted.
  auto request = TencentRequest::getRequestWithParams(
      {{"title", std::string("红烧肉 & 汤")}, {"format", std::string("json")}}, "POST", nullptr, "http://h/");
  // The "&" inside the title must come out as %26, or a reader would end the value there and start
  // another pair. The keys are in order again, format before title, though given the other way
  // round.
  EXPECT_EQ(request->generateOtherPostBody(), "format=json&title=%E7%BA%A2%E7%83%A7%E8%82%89%20%26%20%E6%B1%A4");
}

TEST(TencentRequestBuildTest, MultipartBodyMatchesFixture) {
  const std::string b = kTencentMultipartBoundary;
  // The expected bodies below are built from the same constant, so they would follow any change of
  // it. This check alone pins its length.
  ASSERT_EQ(b.size(), 40u);
  // "filename" gets no part of its own; it only names the file in the picture's part. The
  // picture's length is given explicitly because its third byte is zero, which would otherwise end
  // the string after two bytes.
  auto request = TencentRequest::getRequestWithParams({{"photodesc", std::string("午饭")},
                                                       {"filename", std::string("qqPic")},
                                                       {"picture", kit::Bytes{std::string("\xFF\xD8\x00\x01", 4)}},
                                                       {"a", std::string("1")}},
                                                      "POST", nullptr, "http://h/");
  // Text parts come first in key order, then the file, whatever order they were given in. Each
  // part is followed by a line break and the boundary, and only the last boundary carries the
  // closing "--".
  const std::string expected =
      "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"photodesc\"\r\n\r\n午饭" + "\r\n--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"picture\"; filename=\"qqPic\"\r\n" + "Content-Type: image/jpeg\r\n\r\n" +
      std::string("\xFF\xD8\x00\x01", 4) + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(request->generatePostBody(), expected);

  // Only file values, and an empty "filename": the first part follows the opening boundary at
  // once, and the file is called "picture".
  auto filesOnly = TencentRequest::getRequestWithParams({{"filename", std::string()}, {"pic", kit::Bytes{"J"}}}, "POST",
                                                        nullptr, "http://h/");
  EXPECT_EQ(filesOnly->generatePostBody(),
            "--" + b +
                "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"picture\"\r\n"
                "Content-Type: image/jpeg\r\n\r\nJ\r\n--" +
                b + "--\r\n");
}

TEST_F(TencentRequestTest, GetSendsTheQueryAndTheUserAgent) {
  send({{"format", std::string("json")}, {"title", std::string("汤 & 饭")}, {"pic", kit::Bytes{"x"}}}, "GET",
       "user/get_info");
  ASSERT_FALSE(delegate.error);
  EXPECT_EQ(delegate.loading, 1);
  EXPECT_EQ(delegate.status, 200);
  // The raw callback and the decoded one must hand over the same body.
  EXPECT_EQ(delegate.rawResponse, delegate.raw);
  const auto echo = echoed();
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["path"], "/echo/user/get_info");
  // "pic" is absent because a GET has only its query to carry values, and file values are left out
  // there. The "&" in the title arrives as part of the value, so the escaping survives the round
  // trip.
  EXPECT_EQ(echo["params"], (nlohmann::json{{"format", "json"}, {"title", "汤 & 饭"}}));
  EXPECT_EQ(echo["headers"]["User-Agent"], "TencentConnect");
  EXPECT_FALSE(echo["headers"].contains("Cookie"));
}

TEST_F(TencentRequestTest, PostsFormOrMultipartByTheirValues) {
  // No value is a file, so the body is a plain form. The "+" in the summary must travel escaped,
  // since a form reader takes a bare "+" for a space and would give back "a b".
  send({{"title", std::string("菜")}, {"summary", std::string("a+b")}}, "POST", "share/add_share");
  auto echo = echoed();
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["params"], (nlohmann::json{{"summary", "a+b"}, {"title", "菜"}}));
  EXPECT_EQ(echo["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_TRUE(echo["files"].empty());

  // The first send left this at 1; without the reset the second wait would end before its reply
  // came.
  delegate.outcomes = 0;
  // One file value is enough to turn the whole body into multipart, the text parameter included.
  // With no "filename" given, the file goes as "picture".
  send({{"photodesc", std::string("午饭")}, {"picture", kit::Bytes{std::string(1000, 'j')}}}, "POST",
       "photo/upload_pic");
  echo = echoed();
  EXPECT_EQ(echo["headers"]["Content-Type"], std::string("multipart/form-data; boundary=") + kTencentMultipartBoundary);
  EXPECT_EQ(echo["params"], (nlohmann::json{{"photodesc", "午饭"}}));
  // The explicit array keeps the braces from being read as an object, as the echo lists files in
  // an array even when there is one.
  EXPECT_EQ(echo["files"],
            (nlohmann::json::array(
                {{{"name", "picture"}, {"file name", "picture"}, {"type", "image/jpeg"}, {"length", 1000}}})))
      << echo.dump();
}

TEST_F(TencentRequestTest, CookieOnlyWithUinAndSkey) {
  struct Case {
    TencentParams params;
    std::optional<std::string> cookie;
  };
  // The cookie needs both values, as text and not empty. An empty skey, a missing one and one
  // given as bytes each leave the header out altogether, rather than sending half a cookie.
  const std::vector<Case> cases = {
      {{{"uin", std::string("12345")}, {"skey", std::string("@abc")}}, "_uin=12345;_oskey=@abc"},
      {{{"uin", std::string("12345")}, {"skey", std::string()}}, std::nullopt},
      {{{"uin", std::string("12345")}}, std::nullopt},
      {{{"uin", std::string("12345")}, {"skey", kit::Bytes{"@abc"}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    delegate.outcomes = 0;
    send(c.params, "GET", "cookie");
    const auto headers = echoed()["headers"];
    if (c.cookie) {
      // A missing header reads as an empty string, so a lost cookie fails the comparison instead
      // of throwing.
      EXPECT_EQ(headers.value("Cookie", ""), *c.cookie);
      EXPECT_EQ(echoed()["params"]["uin"], "12345") << "the values also go as parameters";
    } else {
      EXPECT_FALSE(headers.contains("Cookie"));
    }
  }
}

TEST_F(TencentRequestTest, DecodesEveryReplyKind) {
  struct Case {
    std::string name;
    std::optional<int> errorCode;       // a failure of this code
    std::optional<std::string> result;  // else a result: its JSON, or "raw" for the body itself
  };
  // A bare true is wrapped in a map with the text "true", while a bare false is a failure. An
  // error_code gives its own number (100), an HTTP failure gives its status (500), and the other
  // error replies get 10000. Text that isn't JSON is still a success, handed on as bytes.
  const std::vector<Case> cases = {
      {"true", std::nullopt, R"({"result":"true"})"},
      {"false", 10000, std::nullopt},
      {"error", 10000, std::nullopt},
      {"error_code", 100, std::nullopt},
      {"error_msg", 10000, std::nullopt},
      {"error_reason", 10000, std::nullopt},
      {"array", std::nullopt, R"([1,"two",{"three":3}])"},
      {"gb18030", std::nullopt, R"({"msg":"中文","ret":0})"},
      {"notjson", std::nullopt, "raw"},
      {"status500", 500, std::nullopt},
  };
  for (const Case& c : cases) {
    // The whole delegate is replaced, not just its count: the checks below also need the result or
    // the error to be absent, and one left from the previous case would spoil them.
    delegate = RecordingDelegate{};
    send({}, "GET", "reply/" + c.name);
    EXPECT_EQ(delegate.outcomes, 1) << c.name;
    if (c.errorCode) {
      ASSERT_TRUE(delegate.error) << c.name;
      EXPECT_EQ(delegate.error->domain, kTencentErrorDomain) << c.name;
      EXPECT_EQ(delegate.error->code, *c.errorCode) << c.name;
      EXPECT_FALSE(delegate.result) << c.name;
    } else {
      ASSERT_TRUE(delegate.result) << c.name;
      if (*c.result == "raw") {
        ASSERT_TRUE(delegate.result->asBytes()) << c.name;
        EXPECT_EQ(delegate.result->asBytes()->data, delegate.raw);
      } else {
        // Compared as text, so key order and spacing count too. For "gb18030" a match also shows
        // that the body was converted to UTF-8 before it was parsed.
        EXPECT_EQ(delegate.result->toJson(), *c.result) << c.name;
      }
    }
  }
  // "false" names its reason; an error map is handed on whole.
  delegate = RecordingDelegate{};
  send({}, "GET", "reply/false");
  EXPECT_EQ(delegate.error->userInfo.at("error_msg"), kit::Value("This operation can not be completed"));
  delegate = RecordingDelegate{};
  send({}, "GET", "reply/error");
  EXPECT_EQ(delegate.error->userInfo.at("error"), kit::Value("invalid_token"));
}

TEST(TencentReplyParserTest, WithoutAPlaceForTheErrorOnlyResultsCome) {
  // With false as the second argument a failed reply yields neither a result nor an error, so the
  // caller learns of it only from the missing result. A map holding just error_msg is the
  // exception: it comes back as an ordinary result.
  EXPECT_FALSE(tencentParseReply("false", false).result);
  EXPECT_FALSE(tencentParseReply("false", false).error);
  EXPECT_FALSE(tencentParseReply(R"({"error_code": 5})", false).result);
  const auto onlyMessage = tencentParseReply(R"({"error_msg": "x"})", false);
  EXPECT_TRUE(onlyMessage.result);
  EXPECT_FALSE(onlyMessage.error);
  // A text error code counts by its number.
  EXPECT_EQ(tencentParseReply(R"({"error_code": "100032"})").error->code, 100032);
  // Neither UTF-8 nor GB 18030: handed on raw.
  EXPECT_FALSE(tencentParseReply(std::string("\x81\x20", 2)).result);
}

// The stand-in holds the reply until the request has been cancelled.
TEST_F(TencentRequestTest, NothingArrivesAfterCancel) {
  standin.misbehaviour().add({.fault = standins::Fault::Hold, .match = "/echo/slow"});
  auto request = TencentRequest::getRequestWithParams({}, "GET", &delegate, standin.echoUrl("slow"));
  request->connect();
  EXPECT_TRUE(request->loading());
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().count()) == 1; }));
  request->cancel();
  EXPECT_FALSE(request->loading());
  // Drops this test's reference before the reply is let go, so the late answer also meets a
  // request its owner has given up.
  request.reset();
  standin.misbehaviour().clear();
  // The request's outcome has reached the main thread (answered or dropped): nobody heard of it.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  // Silence proves something only after the wait above; checked sooner, these would pass simply
  // because nothing had arrived yet.
  EXPECT_EQ(delegate.outcomes, 0);
  EXPECT_FALSE(delegate.rawResponse);
  EXPECT_EQ(delegate.status, 0);
}

TEST_F(TencentRequestTest, ATransportFailureComesAsAUrlError) {
  auto request = TencentRequest::getRequestWithParams({}, "GET", &delegate, "http://127.0.0.1:1/echo/x");
  request->connect();
  ASSERT_TRUE(spinUntil([&] { return seen(delegate.outcomes) > 0; }));
  ASSERT_TRUE(delegate.error);
  // Failures of the connection have a domain of their own, unlike an HTTP 500, which comes under
  // kTencentErrorDomain.
  EXPECT_EQ(delegate.error->domain, kTencentUrlErrorDomain);
  EXPECT_EQ(delegate.error->code, TencentUrlError::kCannotConnect);
}

TEST_F(TencentRequestTest, ATricklingServerEndsInATimeOutWithinTheDeadline) {
  testsupport::SteppedTimeouts timeouts;
  standin.misbehaviour().add({.fault = standins::Fault::Trickle,
                              .delay = 150ms,
                              .match = "/echo/",
                              .times = -1,
                              .partBytes = standins::kOutlastingTrickleBytes});
  auto request = TencentRequest::getRequestWithParams({{"access_token", std::string("tok")}}, "POST", &delegate,
                                                      standin.echoUrl("share/add_share"));
  request->connect();
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().count()) == 1; }));
  const auto deadline = std::chrono::seconds(static_cast<int>(qqconnect::settings::requestDeadlineSeconds.number()));
  // Whole seconds are divided, so the deadline must be at least 15 s or the step would be zero. A
  // deadline of 30 s would give steps of 2 s and, with one step of slack for noticing the outcome,
  // a limit of 32 s.
  const auto taken = timeouts.stepUntil([&] { return delegate.outcomes > 0; }, deadline / 15);
  ASSERT_TRUE(taken) << "still reading the trickle";
  EXPECT_LE(*taken, deadline + deadline / 15);
  ASSERT_TRUE(delegate.error);
  EXPECT_EQ(delegate.error->domain, kTencentUrlErrorDomain);
  EXPECT_EQ(delegate.error->code, TencentUrlError::kSentUnanswered) << "sent whole, then no whole answer";
}

TEST_F(TencentRequestTest, ARedirectToAnotherHostGetsNoToken) {
  testsupport::RecordingListener other;
  // A 307 asks for the same method and body at the new address, so following it would carry the
  // token in the POST body to the other host.
  standins::Misbehaviour redirect{.fault = standins::Fault::Redirect, .match = "/echo/", .status = 307};
  redirect.location = other.origin();
  standin.misbehaviour().add(redirect);
  send({{"access_token", std::string("qq-token-secret")}, {"format", std::string("json")}}, "POST", "share/add_share");
  ASSERT_TRUE(delegate.error);
  EXPECT_FALSE(other.sawText("qq-token-secret"));
}

TEST_F(TencentRequestTest, ReportsUploadProgressOfAPicture) {
  // The stand-in holds its answer, so the upload is over while the request still runs.
  standin.misbehaviour().add({.fault = standins::Fault::Hang, .match = "/echo/photo"});
  const std::string picture(200 * 1024, 'p');
  auto request = TencentRequest::getRequestWithParams({{"picture", kit::Bytes{picture}}}, "POST", &delegate,
                                                      standin.echoUrl("photo/upload_pic"));
  request->connect();
  // Built a second time just to be measured. This works because the boundary is a constant, so
  // both bodies have the same length; it is more than the picture's 204800 bytes, as the part's
  // headers count too.
  const std::int32_t bodySize = static_cast<std::int32_t>(request->generatePostBody().size());
  ASSERT_TRUE(spinUntil([&] { return !delegate.progress.empty() && delegate.progress.back().total == bodySize; }));
  // The ticks add up to what was sent, against the whole body.
  std::int64_t sum = 0;
  for (const auto& p : delegate.progress) {
    sum += p.bytes;
    EXPECT_EQ(p.expected, bodySize);
  }
  EXPECT_EQ(sum, bodySize);
  // A tick with nothing new still reports, with 0.
  request->updateStatus();
  // The size of a tick is what was added since the last one, so with the upload over it is 0 while
  // the total stays put.
  EXPECT_EQ(delegate.progress.back().bytes, 0);
  EXPECT_EQ(delegate.progress.back().total, bodySize);
  // Cancelled before the fault is lifted, so the released request has nobody left to report to.
  request->cancel();
  standin.misbehaviour().clear();
}

}  // namespace

// SinaWeiboRequest against the Sina Weibo stand-in: the URL operations, the bodies of posts with
// and without a picture, the friends list paged by cursor, and the ways a request fails.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "kit/Image.h"
#include "kit/WorkUnderway.h"
#include "partners/sina/SinaTestSupport.h"
#include "kit/ui/ImageContext.h"
#include "support/RecordingListener.h"
#include "support/SteppedTimeouts.h"

namespace {

using namespace std::chrono_literals;
using sinatest::SinaFixture;
using testsupport::spinUntil;

struct ParamCase {
  const char* url;
  const char* name;
  // An empty string means that the parameter is there without a value; nullopt means that it was
  // not found. The comparison in the loop keeps the two apart.
  std::optional<std::string> value;
};

TEST(SinaWeiboRequestUrlTest, ParamValueFromUrl) {
  // The name counts after a question mark, an ampersand or a hash, or at the very start of the
  // text, and may be given with its equals sign. Values are percent-decoded, while an escape that
  // is not valid, such as %zz, is left as it stands.
  const ParamCase cases[] = {
      {"https://a.example/cb?code=abc&state=1", "code", "abc"},
      {"https://a.example/cb#code=abc", "code", "abc"},
      {"code=first&x=1", "code", "first"},
      {"https://a.example/cb?x=1&code=", "code", ""},
      {"https://a.example/cb?x=1&code=a%20b%E7%BE%8E", "code=", "a b\xE7\xBE\x8E"},
      // Only the tail of a longer name: not taken, and later occurrences are not searched.
      {"https://a.example/cb?error_code=21330", "code", std::nullopt},
      {"https://a.example/cb?xcode=1&code=2", "code", std::nullopt},
      {"https://a.example/cb?state=1", "code", std::nullopt},
      {"https://a.example/cb?code=%zz", "code", "%zz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SinaWeiboRequest::getParamValueFromUrl(c.url, c.name), c.value) << c.url << " / " << c.name;
}

TEST(SinaWeiboRequestUrlTest, SerializeUrl) {
  struct Case {
    std::string base;
    SinaWeiboParams params;
    std::string expected;
  };
  // The expected texts fix four rules: a question mark is added even with no parameters, an
  // existing query is continued with an ampersand, parameters come out sorted by name (a before b,
  // though b is given first), and binary values such as pic are left out.
  const Case cases[] = {
      {"https://a.example/x", {}, "https://a.example/x?"},
      {"https://a.example/x?y=1", {{"a", std::string("1")}}, "https://a.example/x?y=1&a=1"},
      {"https://a.example/x",
       {{"b", std::string("!*'();:@&=+$,/?%#[] 美")}, {"a", std::string("")}},
       "https://a.example/x?a=&b=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%E7%BE%8E"},
      {"https://a.example/x",
       {{"pic", kit::Bytes{"raw"}}, {"status", std::string("hi")}},
       "https://a.example/x?status=hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(SinaWeiboRequest::serializeURL(c.base, c.params, "GET"), c.expected);
}

// Draws a plain 40 x 30 picture in memory. The upload test decodes what the service received and
// looks for the width of 40 again.
kit::Image smallPicture() {
  kit::ImageContext context({40, 30});
  context.painter().setFillColor(kit::Color::rgb(240, 163, 94));
  context.painter().fillRect({0, 0, 40, 30});
  return context.image();
}

class SinaWeiboRequestTest : public SinaFixture {};

TEST_F(SinaWeiboRequestTest, AStatusTravelsInACompleteMultipartBodyOnly) {
  logInDirectly();
  // The text holds an ampersand and non-ASCII characters, which would be split or altered if the
  // body were built or read as a plain form.
  auto request = client_->requestWithURL("statuses/update.json", {{"status", std::string("今晚吃红烧肉 & 米饭")}},
                                         "POST", &recorder_);
  ASSERT_TRUE(request);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(recorder_.events, std::vector<std::string>{"result"});
  const auto statuses = standin_->service().statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].text, "今晚吃红烧肉 & 米饭");
  EXPECT_EQ(*recorder_.result->find("text")->asString(), "今晚吃红烧肉 & 米饭");

  // Setting up the token is done on the service directly, so the last recorded request is the post
  // itself.
  const auto sent = standin_->requests().all().back();
  EXPECT_EQ(sent.path, "/2/statuses/update.json");
  EXPECT_EQ(sent.query, "") << "no token in the URL";
  EXPECT_EQ(sent.header("Content-Type"), std::string("multipart/form-data; boundary=") + SinaWeiboRequest::kBoundary);
  // The closing boundary is the last thing written, so finding it at the very end shows that the
  // body was neither cut short nor followed by anything.
  EXPECT_TRUE(sent.body.ends_with(std::string("\r\n--") + SinaWeiboRequest::kBoundary + "--\r\n"));
  // Stops the test if the part is missing, since the next line dereferences it.
  ASSERT_NE(sent.part("access_token"), nullptr);
  EXPECT_EQ(sent.part("access_token")->content, client_->accessToken());
  // The client counts the requests it still holds; zero shows that a finished one has been let go
  // by the time its delegate has been told.
  EXPECT_EQ(client_->requestsInFlight(), 0u);
}

TEST_F(SinaWeiboRequestTest, APictureIsUploadedAsPngAfterTheText) {
  logInDirectly();
  ASSERT_TRUE(client_->requestWithURL("statuses/upload.json",
                                      {{"status", std::string("照片")}, {"pic", smallPicture()}}, "POST", &recorder_));
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(recorder_.events, std::vector<std::string>{"result"});
  const auto statuses = standin_->service().statuses();
  ASSERT_EQ(statuses.size(), 1u);
  // Decodes the stored bytes instead of comparing them, so the check holds for any encoding that
  // gives back the picture.
  auto decoded = kit::Image::decode(statuses[0].picture);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), 40);
  const auto sent = standin_->requests().all().back();
  ASSERT_NE(sent.part("pic"), nullptr);
  EXPECT_EQ(sent.part("pic")->fileName, "file");
  EXPECT_EQ(sent.part("pic")->contentType, "image/png");
  // By name, pic would sort before status, so this order comes from writing the text parts ahead
  // of the pictures and not from the sorting of the parameters.
  EXPECT_LT(sent.body.find("name=\"status\""), sent.body.find("name=\"pic\""));
}

TEST_F(SinaWeiboRequestTest, FriendsArePagedByCursor) {
  logInDirectly();
  // The value 0 has two meanings: sent, it asks for the first page; received as next_cursor, it
  // says that there are no more.
  std::string cursor = "0";
  int pages = 0;
  std::set<std::string> ids;
  // The limit of ten ends the test if the cursor never returns to 0; the check for exactly four
  // pages then fails instead of the loop running on.
  while (pages < 10) {
    // Cleared for each page, so that waiting for one event means waiting for this page's answer.
    recorder_.events.clear();
    ASSERT_TRUE(client_->requestWithURL("friendships/friends.json",
                                        {{"uid", client_->userID()}, {"count", std::string("100")}, {"cursor", cursor}},
                                        "GET", &recorder_));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(recorder_.events, std::vector<std::string>{"result"});
    ++pages;
    // Collects the ids in a set, so a friend delivered on two pages counts once. The total below
    // then matches only if the pages neither overlap nor leave a gap.
    for (const auto& user : *recorder_.result->find("users")->asArray()) ids.insert(*user.find("idstr")->asString());
    cursor = std::to_string(*recorder_.result->find("next_cursor")->asInteger());
    if (cursor == "0") break;
  }
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(standins::sina::kFriendCount));
  // A GET carries its parameters, the token among them, in the query.
  EXPECT_TRUE(standin_->requests().all().back().hasParam("access_token"));
}

TEST_F(SinaWeiboRequestTest, WithoutAValidAuthorizationNothingIsSentAndTheFailureComesLater) {
  // The first round has no token at all; the second has one that has run out. Both must end in the
  // same two messages and the same code.
  for (const bool expired : {false, true}) {
    recorder_.events.clear();
    if (expired) {
      logInDirectly();
      // The token lasts 86400 seconds from kNow, so the clock is set one second past its end.
      clock_.setSecondsSince1970(kNow + 86400 + 1);
    }
    // The null return is the only thing the caller learns at once; the delegate hears of the
    // failure from the main loop afterwards.
    EXPECT_EQ(client_->requestWithURL("statuses/update.json", {{"status", std::string("x")}}, "POST", &recorder_),
              nullptr);
    EXPECT_TRUE(recorder_.events.empty()) << "the failure follows only once the caller has returned";
    ASSERT_TRUE(waitForEvents(2));
    // The order is fixed: the client's delegate first learns that the token is invalid, then the
    // request's delegate gets the failure, with no request object because none was made.
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"invalidToken 21315", "requestFail (none) 21315"}));
    EXPECT_EQ(recorder_.error->localizedDescription, "Token expired");
  }
  EXPECT_TRUE(standin_->requests().all().empty());
}

TEST_F(SinaWeiboRequestTest, FailuresOfTheServiceAndTheTransport) {
  logInDirectly();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // The exact event expected, or empty when the failure comes from the transport. Its code is
    // not fixed then, so only the prefix and the error domain are checked.
    std::string event;
    std::string errorCode;  // of a JSON result; empty for a failure
  };
  // A reply that names the platform's own error arrives as a result, whatever its status, and the
  // caller has to look for error_code in it. Other failure statuses and unreadable bodies arrive
  // as a failure with the HTTP status as the code.
  const Case cases[] = {
      {"unknown token", [&] { client_->setAccessToken("2.00forged"); }, "result", "21332"},
      {"expired tokens", [&] { standin_->service().setTokensExpired(true); }, "result", "21327"},
      {"not JSON", [&] { standin_->misbehaviour().add({.fault = standins::Fault::NotXml, .match = "update.json"}); },
       "requestFail 200", ""},
      {"nobody listening", [&] { kit::Settings::setOverride("sina.open_platform_url", "http://127.0.0.1:1"); }, "", ""},
      // A failure status is a failure unless the reply names the platform's own error.
      {"500 with JSON naming no error",
       [&] {
         standin_->misbehaviour().add(
             {.fault = standins::Fault::Status, .match = "update.json", .status = 500, .body = R"({"result":"ok"})"});
       },
       "requestFail 500", ""},
      {"404 with JSON naming no error",
       [&] {
         standin_->misbehaviour().add(
             {.fault = standins::Fault::Status, .match = "update.json", .status = 404, .body = R"({"statuses":[]})"});
       },
       "requestFail 404", ""},
      // Neither a failed exchange nor an "error_code" of 0 makes a result of a failure status.
      {"500 with an id and error_code 0",
       [&] {
         standin_->misbehaviour().add({.fault = standins::Fault::Status,
                                       .match = "update.json",
                                       .status = 500,
                                       .body = R"({"id":1,"error_code":0})"});
       },
       "requestFail 500", ""},
      {"400 naming its error",
       [&] {
         standin_->misbehaviour().add({.fault = standins::Fault::Status,
                                       .match = "update.json",
                                       .status = 400,
                                       .body = R"({"error":"bad","error_code":20019})"});
       },
       "result", "20019"},
      // Nesting far past any reply's, refused before it is parsed: a parse failure, not a pause.
      {"deeply nested JSON",
       [&] {
         // The body is 400 * 1024 = 409600 opening brackets with status 200, so the expected code
         // of 200 comes from the reply that could not be parsed and not from the status.
         standin_->misbehaviour().add({.fault = standins::Fault::Status,
                                       .match = "update.json",
                                       .status = 200,
                                       .body = std::string(400 * 1024, '[')});
       },
       "requestFail 200", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Issues a new token each round, because the first case replaces it with a forged one.
    logInDirectly();
    standin_->service().setTokensExpired(false);
    recorder_.events.clear();
    kit::Settings::setOverride("sina.open_platform_url", standin_->baseUrl());
    recorder_.error.reset();
    c.arrange();
    ASSERT_TRUE(client_->requestWithURL("statuses/update.json", {{"status", std::string("x")}}, "POST", &recorder_));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(recorder_.events.size(), 1u);
    if (c.event.empty()) {
      EXPECT_TRUE(recorder_.events[0].starts_with("requestFail ")) << recorder_.events[0];
      EXPECT_EQ(recorder_.error->domain, kSinaWeiboTransportErrorDomain);
    } else {
      EXPECT_EQ(recorder_.events[0], c.event);
    }
    // The code alone does not say where a failure came from: the domain separates an HTTP status
    // from a transport error or an unreadable body.
    if (c.event == "requestFail 500" || c.event == "requestFail 404") {
      EXPECT_EQ(recorder_.error->domain, kSinaWeiboHttpStatusErrorDomain);
    }
    if (!c.errorCode.empty()) {
      // Reads the number from the JSON the delegate received; on a mismatch, the raw body is
      // printed to show what the service really said.
      EXPECT_EQ(recorder_.result->find("error_code")->asInteger(), std::stoll(c.errorCode)) << recorder_.rawBody;
    }
    EXPECT_EQ(client_->requestsInFlight(), 0u);
  }
}

TEST_F(SinaWeiboRequestTest, ATricklingServerEndsInATimeOutWithinTheDeadline) {
  logInDirectly();
  testsupport::SteppedTimeouts timeouts;
  // Parts keep coming every 150 ms on each matching call, so the reply never falls silent and only
  // the limit on the whole request can end it.
  standin_->misbehaviour().add({.fault = standins::Fault::Trickle,
                                .delay = 150ms,
                                .match = "update.json",
                                .times = -1,
                                .partBytes = standins::kOutlastingTrickleBytes});
  ASSERT_TRUE(client_->requestWithURL("statuses/update.json", {{"status", std::string("x")}}, "POST", &recorder_));
  // Waits until the post has been recorded before any time is stepped; otherwise the time-out
  // could strike while the request was still being sent.
  ASSERT_TRUE(spinUntil([&] { return !standin_->requests().all().empty(); }));
  const auto taken = timeouts.stepUntil([&] { return !recorder_.events.empty(); });
  ASSERT_TRUE(taken) << "still reading the trickle";
  // The stepped time may pass the deadline by up to 2 seconds, since the clock moves in steps and
  // the end is noticed only after one.
  EXPECT_LE(*taken, std::chrono::seconds(static_cast<int>(sina::settings::requestDeadlineSeconds.number())) + 2s);
  ASSERT_EQ(recorder_.events.size(), 1u);
  EXPECT_EQ(recorder_.error->domain, kSinaWeiboTransportErrorDomain);
  // The post went whole before its reply trickled: it may have been posted.
  EXPECT_EQ(recorder_.error->code, static_cast<int>(kit::ErrorCode::Unanswered))
      << recorder_.error->localizedDescription;
}

TEST_F(SinaWeiboRequestTest, ARedirectToAnotherHostGetsNoToken) {
  logInDirectly();
  testsupport::RecordingListener other;
  // A 307 keeps the method and body, and the token travels in the body of a post, so a client that
  // followed it would give the token to the other listener.
  standins::Misbehaviour redirect{.fault = standins::Fault::Redirect, .match = "update.json", .status = 307};
  redirect.location = other.origin();
  standin_->misbehaviour().add(redirect);
  ASSERT_TRUE(client_->requestWithURL("statuses/update.json", {{"status", std::string("x")}}, "POST", &recorder_));
  ASSERT_TRUE(waitForEvents(1));
  // Leaves the code open: what matters is that the redirect ends as a failure and not as a result
  // from the other host.
  EXPECT_TRUE(recorder_.events[0].starts_with("requestFail ")) << recorder_.events[0];
  EXPECT_FALSE(other.sawText(client_->accessToken()));
}

TEST_F(SinaWeiboRequestTest, ADisconnectedRequestCallsNobody) {
  logInDirectly();
  // The reply is held until the request has reached the service and been disconnected.
  standin_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "update.json"});
  auto request = client_->requestWithURL("statuses/update.json", {{"status", std::string("x")}}, "POST", &recorder_);
  ASSERT_TRUE(request);
  // Waits until the service holds the request, so that disconnect() meets a call already under way
  // and not one that was never sent.
  ASSERT_TRUE(spinUntil([&] { return testsupport::seen(standin_->requests().inFlight()) == 1; }));
  request->disconnect();
  // Releases the held reply only after the disconnect, so an answer can still come in for a
  // request that nobody wants any more.
  standin_->misbehaviour().clear();
  // The request's outcome has reached the main thread (answered or dropped): nobody heard of it.
  ASSERT_TRUE(spinUntil([] { return testsupport::seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_TRUE(recorder_.events.empty());
}

}  // namespace

// TCWBEngine's API calls against the stand-in: the common values, the posts as the stand-in recorded
// them, paged lists, reply errors, the token refresh and its outcomes, and the keychain after each.

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/Timer.h"
#include "kit/WorkUnderway.h"
#include "kit/ui/AlertView.h"
#include "partners/tencent-weibo/EngineFixture.h"
#include "tencent/TencentService.h"

namespace tcwbtest {
namespace {

using testsupport::spinUntil;

// The eight-byte PNG signature followed by filler. It is no decodable picture, but the upload is
// still named and typed as a PNG.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');

class TCWBEngineTest : public EngineTest {
 protected:
  standins::RecordedRequest lastRequest(const std::string& method) {
    auto found = standin_->requests().withPathEnding("/api/" + method);
    EXPECT_FALSE(found.empty()) << method;
    // An empty record is returned when nothing was found, so the caller's checks fail one by one
    // where back() on an empty list would be undefined.
    return found.empty() ? standins::RecordedRequest{} : found.back();
  }
};

// The four calls run side by side and share one recorder, so the test waits for four outcomes and
// then looks each request up by its path instead of relying on their order.
TEST_F(TCWBEngineTest, TheFourPostsAsTheStandinRecordedThem) {
  auto engine = loggedInEngine();
  Caller caller;
  engine->postTextTweet("json", "好吃的 #菜谱# @friend100", "127.0.0.1", std::nullopt, std::nullopt, {},
                        caller.callbacks());
  engine->postPictureTweet("json", "配图", "127.0.0.1", TCWBData{kPng}, "0", std::nullopt, std::nullopt, {},
                           caller.callbacks());
  engine->postPictureURLTweet("json", "链接", "127.0.0.1", "http://pics.example.com/a.jpg", "0", "116.4", "39.9", {},
                              caller.callbacks());
  engine->repeatMsg("json", "转播", "127.0.0.1", std::nullopt, std::nullopt, "http://pics.example.com/a.jpg",
                    "http://v.example.com/1", std::nullopt, std::nullopt, std::nullopt, "0", "0", {{"extra", "1"}},
                    caller.callbacks());
  ASSERT_TRUE(waitFor(caller, 4));
  ASSERT_EQ(caller.successes.size(), 4u);
  for (const auto& reply : caller.successes) EXPECT_EQ(reply.find("ret")->asInteger(), 0) << reply.toJson();

  const auto text = lastRequest("t/add");
  EXPECT_EQ(text.method, "POST");
  EXPECT_EQ(text.query, "");  // the token travels in the body
  EXPECT_EQ(text.param("content"), "好吃的 #菜谱# @friend100");
  EXPECT_EQ(text.param("appfrom"), "ios-sdk-2.0");
  EXPECT_EQ(text.param("oauth_version"), "2.a");
  EXPECT_EQ(text.param("access_token"), engine->accessToken());

  const auto picture = lastRequest("t/add_pic");
  EXPECT_EQ(picture.query, "");
  // The picture travels as a file part of the form, with its bytes unchanged, while the other
  // values stay ordinary parameters.
  const auto* pic = picture.part("pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->fileName, "pic.png");
  EXPECT_EQ(pic->contentType, "image/png");
  EXPECT_EQ(pic->content, kPng);
  EXPECT_EQ(picture.param("compatibleflag"), "0");
  EXPECT_EQ(picture.param("content"), "配图");

  const auto byUrl = lastRequest("t/add_pic_url");
  EXPECT_EQ(byUrl.param("pic_url"), "http://pics.example.com/a.jpg");
  EXPECT_EQ(byUrl.param("longitude"), "116.4");
  // repeatMsg ends up at t/add_multi, the call that carries text, picture and video addresses
  // together.
  const auto multi = lastRequest("t/add_multi");
  EXPECT_EQ(multi.param("video_url"), "http://v.example.com/1");
  // Entries of the extra dictionary are sent as parameters of their own, beside the named ones.
  EXPECT_EQ(multi.param("extra"), "1");
  // An optional value passed as nullopt is left out altogether, not sent as an empty parameter.
  EXPECT_FALSE(multi.hasParam("music_url"));
}

TEST_F(TCWBEngineTest, ListsPageAndGetsCarryTheCommonValuesInTheQuery) {
  auto engine = loggedInEngine();
  Caller caller;
  // Ten friends are asked for from position 0 and then from position 30, the second request
  // reaching the end of the sample list. The topics are asked for by page number instead: page 2,
  // with 15 to a page.
  engine->getFriendMutualList("json", engine->name(), engine->openId(), 10, 0, 0, {}, caller.callbacks());
  engine->getFriendMutualList("json", engine->name(), engine->openId(), 10, 30, 0, {}, caller.callbacks());
  engine->gethtRecentUsed("json", 15, 2, 0, {}, caller.callbacks());
  ASSERT_TRUE(waitFor(caller, 3));
  ASSERT_EQ(caller.successes.size(), 3u);
  // Replies may come in any order: tell them apart by their contents.
  int firstPages = 0, lastPages = 0, topicPages = 0;
  for (const auto& reply : caller.successes) {
    const kit::Value* data = reply.find("data");
    ASSERT_NE(data, nullptr);
    // Only the topic reply carries "succnum", which sets it apart from the two friend pages.
    if (data->find("succnum")) {
      ++topicPages;
      EXPECT_EQ(data->find("succnum")->asInteger(), 5);  // 20 topics: page 2 of 15 holds 5
    } else if (data->find("hasnext")->asInteger() == 0) {
      // A "hasnext" of 0 means that more entries follow. The page from position 0 is therefore
      // full with 10, and the page from 30 takes the other branch with whatever the sample list
      // has left.
      ++firstPages;
      EXPECT_EQ(data->find("info")->asArray()->size(), 10u);
    } else {
      ++lastPages;
      EXPECT_EQ(data->find("info")->asArray()->size(), standins::tencent::sampleFriends().size() - 30);
    }
  }
  EXPECT_EQ(firstPages, 1);
  EXPECT_EQ(lastPages, 1);
  EXPECT_EQ(topicPages, 1);
  const auto get = lastRequest("ht/recent_used");
  EXPECT_EQ(get.method, "GET");
  // A GET has no body, so the token goes into the query, unlike in the posts, whose query stays
  // empty.
  EXPECT_NE(get.query.find("access_token="), std::string::npos);
  EXPECT_NE(get.query.find("&page=2"), std::string::npos);
}

TEST_F(TCWBEngineTest, ReplyErrorsAndGb18030Replies) {
  auto engine = loggedInEngine();
  standin_->service().setGb18030Replies(true);
  Caller gb;
  engine->getViedoMsg("json", "http://v.example.com/1", gb.callbacks());
  ASSERT_TRUE(waitFor(gb));
  ASSERT_EQ(gb.successes.size(), 1u);
  // The title compares equal to a UTF-8 literal, so the reply was converted from GB 18030 before
  // it was parsed.
  EXPECT_EQ(*gb.successes[0].find("data")->find("title")->asString(), "视频");
  standin_->service().setGb18030Replies(false);

  standin_->service().setRawAnswer("user/info", R"({"errorcode":3,"msg":"bad"})");
  Caller errorcode;
  engine->getUserInfo("json", {}, errorcode.callbacks());
  ASSERT_TRUE(waitFor(errorcode));
  ASSERT_EQ(errorcode.failures.size(), 1u);
  // Valid JSON is still a failure when it has an "errorcode" field; the engine reports it under
  // its own code 100, not the 3 from the reply.
  EXPECT_EQ(errorcode.failures[0]->code, 100);

  standin_->misbehaviour().add({standins::Fault::NotXml, {}, "user/info"});
  Caller notJson;
  engine->getUserInfo("json", {}, notJson.callbacks());
  ASSERT_TRUE(waitFor(notJson));
  ASSERT_EQ(notJson.failures.size(), 1u);
  // A body that cannot be parsed as JSON gets a code of its own, 101, so callers can tell it from
  // an error the service put into words.
  EXPECT_EQ(notJson.failures[0]->code, 101);
  EXPECT_EQ(notJson.failures[0]->codeKey(), "200");

  // A refused token is the service's answer, for the caller to read.
  standin_->service().clearRawAnswers();
  standin_->service().setTokensRejected(true);
  Caller rejected;
  engine->getUserInfo("json", {}, rejected.callbacks());
  ASSERT_TRUE(waitFor(rejected));
  // A reply with "ret" and "errcode" ends as a success even when "ret" is not 0. Callers have to
  // look at "ret" themselves before they use the data.
  ASSERT_EQ(rejected.successes.size(), 1u);
  EXPECT_EQ(rejected.successes[0].find("ret")->asInteger(), 3);
  EXPECT_EQ(rejected.successes[0].find("errcode")->asInteger(), 36);
}

TEST_F(TCWBEngineTest, CallsThatCannotBeSentStillEndInTheirFailure) {
  auto stranger = makeEngine();
  Caller notLoggedIn;
  stranger->getUserInfo("json", {}, notLoggedIn.callbacks());
  // Checked without waiting: the engine refuses within the call, so the caller hears of it before
  // getUserInfo returns.
  ASSERT_EQ(notLoggedIn.failures.size(), 1u);
  EXPECT_EQ(notLoggedIn.failures[0]->code, TCWBEngine::kNotLoggedIn);

  // The answer has to be queued before the call below, which raises an alert about the missing
  // argument.
  kit::AlertView::queueAnswer(0);
  auto engine = loggedInEngine();
  Caller missing;
  // An empty fopenid counts as missing, just like the absent user name. With neither given, the
  // call ends in an alert and a failure.
  engine->getOtherUserInfo("json", std::nullopt, "", {}, missing.callbacks());
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_EQ(missing.failures[0]->code, TCWBEngine::kMissingArgument);
  ASSERT_FALSE(kit::AlertView::shownLog().empty());
  EXPECT_EQ(kit::AlertView::shownLog().back().message, "用户名和fopenid至少选填一个");

  // Every request's outcome has reached the main thread: a request sent would have reached the stand-in.
  ASSERT_TRUE(spinUntil([] { return testsupport::seen(kit::httpRequestsUnderway()) == 0; }));
  // Logging in with a token that was handed over sends nothing either, so the count is zero for
  // the whole test.
  EXPECT_EQ(standin_->requests().count(), 0u);
}

// Runs the engine on a clock the test moves by hand, so that a token expires without any real
// waiting.
class TCWBRefreshTest : public TCWBEngineTest {
 protected:
  void SetUp() override {
    TCWBEngineTest::SetUp();
    kit::Clock::install(&clock_);
  }
  void TearDown() override {
    // The installed pointer refers to a member of this fixture, so it has to be taken out before
    // the fixture is destroyed.
    kit::Clock::install(nullptr);
    TCWBEngineTest::TearDown();
  }
  // An engine whose token has expired an hour ago.
  std::unique_ptr<TCWBEngine> expiredEngine() {
    auto engine = loggedInEngine(3600);
    // The clock moves only after the login, since the token's end is reckoned from the time of
    // logging in: 3600 seconds of validity against two hours passed.
    clock_.advance(std::chrono::hours(2));
    return engine;
  }
  kit::TestClock clock_;
};

TEST_F(TCWBRefreshTest, AnExpiredTokenIsRefreshedBeforeThePostWhileTheMainLoopRuns) {
  auto engine = expiredEngine();
  const std::string oldToken = engine->accessToken();
  // The refresh's answer is held until the timer has fired a few times with the refresh under way.
  standin_->misbehaviour().add({standins::Fault::Hold, {}, "access_token"});
  int ticks = 0;
  // The timer fires on the main loop, so its ticks show whether that loop is blocked while the
  // refresh is under way.
  kit::Timer timer;
  timer.start(std::chrono::milliseconds(20), true, [&] { ++ticks; });
  Caller caller;
  engine->postTextTweet("json", "刷新后发送", "127.0.0.1", std::nullopt, std::nullopt, {}, caller.callbacks());
  EXPECT_EQ(caller.outcomes(), 0u);  // the call returned at once
  ASSERT_TRUE(spinUntil([&] { return testsupport::seen(standin_->requests().inFlight()) == 1; }, kWait));
  // The main loop runs on while the refresh waits for its answer.
  ASSERT_TRUE(spinUntil([&] { return testsupport::seen(ticks) >= 5; }, kWait));
  EXPECT_EQ(caller.outcomes(), 0u);
  // Clearing the faults releases the held answer, after which the refresh can finish and the
  // waiting post goes out.
  standin_->misbehaviour().clear();
  ASSERT_TRUE(waitFor(caller));
  ASSERT_EQ(caller.successes.size(), 1u);

  const auto all = standin_->requests().all();
  // Exactly two requests, in this order: the refresh, then the post. The post is not tried with
  // the old token first, and it carries the new one.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].path, "/cgi-bin/oauth2/access_token");
  EXPECT_EQ(all[1].path, "/api/t/add");
  EXPECT_NE(all[1].param("access_token"), oldToken);
  EXPECT_EQ(all[1].param("access_token"), engine->accessToken());
  // The refreshed token is what every later engine finds.
  EXPECT_EQ(keychainItem(*engine, TCWBEngine::kAccessTokenItem), engine->accessToken());
  // A new engine has only the keychain to go by, so this shows that the new expiry was stored
  // along with the token.
  EXPECT_FALSE(makeEngine()->isAuthorizeExpired());
}

// Each row spoils the refresh in another way and expects the waiting post to end in one failure
// without being sent. The rows fall into two groups: a refusal by the service, with code 8 in the
// "oauth2" domain, costs the user the stored token, while a refresh that got no usable reply keeps
// it for another try.
TEST_F(TCWBRefreshTest, EachRefreshOutcomeEndsInACallback) {
  struct Case {
    const char* what;
    // Runs after the engine is logged in and expired, so a row can only influence the refresh that
    // follows.
    std::function<void(testsupport::TencentStandin&, TCWBEngine&)> arrange;
    std::string domain;
    int code;
    bool tokenKept;
  };
  const Case cases[] = {
      {"unknown refresh token", [](auto&, auto&) {}, "oauth2", 8, false},
      {"unknown refresh token in GB 18030", [](auto& s, auto&) { s.service().setGb18030Replies(true); }, "oauth2", 8,
       false},
      {"no reply",
       [](auto& s, auto&) {
         s.misbehaviour().add({standins::Fault::EmptyBody, {}, "access_token"});
       },
       kTCSDKErrorDomain, TCWBEngine::kRefreshWithoutReply, true},
      // A token text padded past what a partner reply may hold is not read at all.
      {"oversized",
       [](auto& s, auto&) {
         s.misbehaviour().add({.fault = standins::Fault::Status,
                               .match = "access_token",
                               .status = 200,
                               .body = "access_token=big&expires_in=3600&refresh_token=rt-big&pad=" +
                                       std::string(2 * 1024 * 1024, 'x')});
       },
       kTCSDKErrorDomain, TCWBEngine::kRefreshWithoutReply, true},
      {"stalled",
       [](auto& s, auto&) {
         // A hanging reply ends only with the engine's timeout; one second keeps it far below the
         // 30 seconds the test waits for an outcome.
         kit::Settings::setOverride("tencentweibo.request_timeout_seconds", "1");
         s.misbehaviour().add({standins::Fault::Hang, {}, "access_token"});
       },
       kTCSDKErrorDomain, TCWBEngine::kRefreshWithoutReply, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = expiredEngine();
    // The stand-in refuses refresh tokens it did not issue.
    if (c.code == 8) {
      Caller caller;
      engine->logInWithAccessToken(engine->accessToken(), "1", engine->openId(), "rt-unknown", caller.callbacks());
      clock_.advance(std::chrono::seconds(5));
    }
    c.arrange(*standin_, *engine);
    // Read after the second login, so it holds what the keychain contains at the moment the post
    // is made.
    const std::string tokenBefore = keychainItem(*engine, TCWBEngine::kAccessTokenItem);
    Caller caller;
    engine->postTextTweet("json", "x", "127.0.0.1", std::nullopt, std::nullopt, {}, caller.callbacks());
    ASSERT_TRUE(waitFor(caller));
    ASSERT_EQ(caller.failures.size(), 1u);
    ASSERT_TRUE(caller.failures[0]);
    EXPECT_EQ(caller.failures[0]->domain, c.domain);
    EXPECT_EQ(caller.failures[0]->code, c.code);
    // A post sent with the expired token, or with none, would show up here; a failed refresh must
    // stop it.
    EXPECT_TRUE(standin_->requests().withPathEnding("/api/t/add").empty());
    // This separates the two groups: after a refusal the item is gone, and after a missing,
    // oversized or stalled reply it is still the text read before the post.
    EXPECT_EQ(keychainItem(*engine, TCWBEngine::kAccessTokenItem), c.tokenKept ? tokenBefore : "<none>");
    standin_->misbehaviour().clear();
    standin_->service().setGb18030Replies(false);
    standin_->requests().clear();
    kit::Settings::clearOverride("tencentweibo.request_timeout_seconds");
  }
}

TEST_F(TCWBRefreshTest, ARefreshInGb18030IsTaken) {
  auto engine = expiredEngine();
  // The setting covers both replies, the one to the refresh and the one to the call that waited
  // for it, so both have to be decoded for the success below.
  standin_->service().setGb18030Replies(true);
  Caller caller;
  engine->getUserInfo("json", {}, caller.callbacks());
  ASSERT_TRUE(waitFor(caller));
  EXPECT_EQ(caller.successes.size(), 1u);
  EXPECT_TRUE(engine->isRefreshTokenSuccess());
}

TEST_F(TCWBRefreshTest, AnExpiryWithoutRefreshTokenIsRefusedUnlessTheTokenCameFromTheApp) {
  auto engine = makeEngine();
  Caller login;
  engine->logInWithAccessToken("tok", "3600", "oid", "", login.callbacks());
  Caller caller;
  engine->getUserInfo("json", {}, caller.callbacks());
  // The refusal comes within the call itself, so there is nothing to wait for.
  ASSERT_EQ(caller.failures.size(), 1u);
  EXPECT_EQ(caller.failures[0]->code, TCWBEngine::kExpiredWithoutRefreshToken);
  // Neither a refresh nor the API call was sent.
  EXPECT_EQ(standin_->requests().count(), 0u);
}

TEST_F(TCWBRefreshTest, AGivenTokenThatHasAlreadyExpiredIsAFailureAndIsNotKept) {
  auto engine = makeEngine();
  Caller caller;
  // A lifetime of -1 second puts the end of the token before the moment of the login, so it is
  // refused although a refresh token comes with it.
  engine->logInWithAccessToken("tok", "-1", "oid", "rt", caller.callbacks());
  ASSERT_EQ(caller.failures.size(), 1u);
  EXPECT_FALSE(caller.failures[0]);  // no error object: the token was simply too old
  // The refusal comes before anything is stored, so a later engine does not find the stale token.
  EXPECT_EQ(keychainItem(*engine, TCWBEngine::kAccessTokenItem), "<none>");
}

TEST_F(TCWBEngineTest, LogOutDeletesOnlyTheUsersOwnFolder) {
  const auto base = kit::Paths::documents() / "TecentMicroBlogSdk";
  // Used unescaped, ".." would make the deletion hit the documents folder and "a/b" a nested one.
  // The last name is a plain one, for the ordinary case.
  for (const std::string name : {"..", "a/b", "lumora_test"}) {
    SCOPED_TRACE(name);
    // This file lies one level above the users' folders, where a deletion that climbed out through
    // ".." would take it along.
    ASSERT_TRUE(kit::files::writeAtomically(kit::Paths::documents() / "keep.txt", "keep"));
    ASSERT_TRUE(kit::files::writeAtomically(base / tcwbSafeFileName(name) / "mutualFriend.plist", "x"));
    // A second user's folder, to show that logging out leaves its neighbours alone.
    ASSERT_TRUE(kit::files::writeAtomically(base / "other" / "mutualFriend.plist", "x"));
    auto engine = loggedInEngine();
    // The name is put straight into the keychain, and a second engine then reads it from there
    // along with the credentials. The folder to delete is therefore chosen from a stored name, not
    // one the test passed in.
    ASSERT_TRUE(kit::Keychain::setSecret(engine->serviceName(), TCWBEngine::kNameItem, name));
    auto reader = makeEngine();
    EXPECT_EQ(reader->name(), name);
    // Makes sure there was a refresh token in memory, or finding it empty after the logout would
    // prove nothing.
    EXPECT_FALSE(reader->refreshToken().empty());
    EXPECT_TRUE(reader->logOut());
    // Nothing of the user's credentials stays in memory either.
    EXPECT_EQ(reader->accessToken(), "");
    EXPECT_EQ(reader->refreshToken(), "");
    EXPECT_FALSE(std::filesystem::exists(base / tcwbSafeFileName(name)));
    EXPECT_TRUE(std::filesystem::exists(base / "other" / "mutualFriend.plist"));
    EXPECT_TRUE(std::filesystem::exists(kit::Paths::documents() / "keep.txt"));
    // Logging out also leaves the engine's static reload flag set.
    EXPECT_TRUE(TCWBEngine::reloadFlag());
  }
  EXPECT_EQ(tcwbSafeFileName(".."), "%2E.");
  EXPECT_EQ(tcwbSafeFileName("a/b"), "a%2Fb");
  // An empty name must not stay empty, since joined to the base path it would name the folder that
  // holds all users.
  EXPECT_EQ(tcwbSafeFileName(""), "%00");
}

}  // namespace
}  // namespace tcwbtest

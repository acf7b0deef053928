// The QQ Connect facade against the stand-in's Open API: a QQ Zone share from a stored log-in (what
// goes on the wire, each reply's outcome), the session rules, the other API operations as a table,
// the store beside the facade and the typed parameter sets.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "kit/WorkUnderway.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentIncrAuthLogic.h"
#include "partners/qq-connect/TencentLoginReply.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTAConfig.h"
#include "partners/qq-connect/statistics/MTAStore.h"
#include "statistics/MTAFixture.h"
#include "support/Spin.h"

using testsupport::seen;
using testsupport::spinUntil;

namespace {

constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

// Records every callback it gets.
class RecordingSession : public TencentSessionDelegate {
 public:
  // The names passed to record are the ones the table in EveryApiOperationReachesItsCallback
  // expects.
  void addShareResponse(const APIResponse& r) override { record("addShare", r); }
  void getUserInfoResponse(const APIResponse& r) override { record("getUserInfo", r); }
  void getListAlbumResponse(const APIResponse& r) override { record("getListAlbum", r); }
  void getListPhotoResponse(const APIResponse& r) override { record("getListPhoto", r); }
  void checkPageFansResponse(const APIResponse& r) override { record("checkPageFans", r); }
  void addAlbumResponse(const APIResponse& r) override { record("addAlbum", r); }
  void uploadPicResponse(const APIResponse& r) override { record("uploadPic", r); }
  void addOneBlogResponse(const APIResponse& r) override { record("addOneBlog", r); }
  void addTopicResponse(const APIResponse& r) override { record("addTopic", r); }
  void getVipInfoResponse(const APIResponse& r) override { record("getVipInfo", r); }
  void getVipRichInfoResponse(const APIResponse& r) override { record("getVipRichInfo", r); }
  void matchNickTipsResponse(const APIResponse& r) override { record("matchNickTips", r); }
  void getIntimateFriendsResponse(const APIResponse& r) override { record("getIntimateFriends", r); }
  std::optional<bool> tencentNeedPerformIncrAuth(TencentOAuth*, const std::vector<std::string>& permissions) override {
    // Appended, not replaced, so a second question for the same share would show up in the
    // comparison.
    asked.insert(asked.end(), permissions.begin(), permissions.end());
    // With no value set, the delegate has no opinion, which differs from both true and false.
    return incrAuthAnswer;
  }

  // Both lists grow together: callbacks[i] names the callback that brought responses[i].
  void record(const char* callback, const APIResponse& response) {
    callbacks.push_back(callback);
    responses.push_back(response);
  }
  // Leaves incrAuthAnswer alone; ShareOutcomes sets it anew for each case.
  void forget() {
    callbacks.clear();
    responses.clear();
    asked.clear();
  }
  std::vector<std::string> callbacks;
  std::vector<APIResponse> responses;
  std::vector<std::string> asked;
  // In ShareOutcomes, false keeps the refused share's answer from the delegate, while true and no
  // value both let it through.
  std::optional<bool> incrAuthAnswer;
};

class TencentOAuthTest : public mtatest::MTAFixture {
 protected:
  void SetUp() override {
    MTAFixture::SetUp();
    standin.pointOpenApiHere();
    OpenApi::reset();
    ConfigManager::reset();
  }
  // Undone before the base fixture is torn down, the reverse of SetUp.
  void TearDown() override {
    ConfigManager::reset();
    OpenApi::reset();
    MTAFixture::TearDown();
  }

  // A log-in stored as a log-in screen stores it, with a token the stand-in issued.
  std::string storeLogin(std::vector<std::string> scopes = {}, double expiresIn = 3600) {
    // An empty scope list does not restrict the token: the "accepted" case shares with one. A list
    // without add_share makes the service refuse the share.
    const std::string token = standin.service().issueToken(kOpenId, std::move(scopes));
    // This facade carries the values into the store and ends with the function, so it needs no
    // delegate.
    TencentOAuth oauth("108527364", nullptr);
    oauth.setAccessToken(token);
    // expiresIn is in seconds from now; zero or a negative number would store a session that is
    // already over.
    oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + expiresIn});
    oauth.setOpenId(std::string(kOpenId));
    oauth.setLocalAppId(std::string("local-1"));
    EXPECT_TRUE(TencentOAuthStore::save(oauth));
    return token;
  }
  // A facade restored from the store, as a sender makes it.
  std::unique_ptr<TencentOAuth> restored() {
    // Answers go to the fixture's session, which therefore has to outlive the facade returned.
    auto oauth = std::make_unique<TencentOAuth>("108527364", &session);
    // Fails if nothing was stored, so storeLogin has to come first.
    EXPECT_TRUE(TencentOAuthStore::restore(*oauth));
    return oauth;
  }
  static TCAddShareDic recipeShare() {
    TCAddShareDic share = TCAddShareDic::dictionary();
    share.setParamTitle(std::string("红烧肉"));
    // The "&" would split the parameter if it were sent unescaped; the first test compares the
    // text as received.
    share.setParamSummary(std::string("肥而不腻 & 入口即化"));
    share.setParamUrl(std::string("http://m.lumora.example/recipe/42"));
    share.setParamImages(std::string("http://img.lumora.example/42_m.jpg"));
    return share;
  }
  // Counts the share posts recorded so far. Earlier cases of the same test stay in the list, so
  // compare with a count taken beforehand.
  std::size_t sharePosts() { return standin.requests().withPathEnding("/share/add_share").size(); }
  // Shares and waits for the answer; the answer.
  APIResponse shareAndWait(TencentOAuth& oauth) {
    // Taken before the call, so answers that are already there do not end the wait.
    const std::size_t before = session.responses.size();
    EXPECT_TRUE(oauth.addShareWithParams(recipeShare()));
    EXPECT_TRUE(spinUntil([&] { return seen(session.responses.size()) == before + 1; }));
    // EXPECT does not stop the function, so after a failed wait the list may still be empty and
    // back() would be undefined.
    return session.responses.empty() ? APIResponse{} : session.responses.back();
  }

  RecordingSession session;
};

TEST_F(TencentOAuthTest, ShareFromStoredLoginSendsTheRecipeWithTheCommonParameters) {
  const std::string token = storeLogin({"add_share"});
  // The token is a secret: keychain only.
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qzone-access_token"));
  EXPECT_EQ(*kit::Keychain::secret("lumora.qzone", "qzone-access_token"), token);
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("qzone-local_appid"), "local-1");

  auto oauth = restored();
  TCAddShareDic share = recipeShare();
  // A tag for the caller's own use: it is expected back in the answer and must not appear in the
  // post.
  share.setParamUserData(kit::Value("composer-7"));
  ASSERT_TRUE(oauth->addShareWithParams(share));
  // The request is live as soon as the call returns; once the answer has been delivered the count
  // is back at 0.
  EXPECT_EQ(oauth->liveRequestCount(), 1u);
  ASSERT_TRUE(spinUntil([&] { return !session.responses.empty(); }));

  const APIResponse& response = session.responses.back();
  EXPECT_EQ(session.callbacks, std::vector<std::string>{"addShare"});
  EXPECT_EQ(response.retCode, 0);
  EXPECT_EQ(response.jsonResponse.find("ret")->asInteger(), 0);
  EXPECT_EQ(response.userData, kit::Value("composer-7"));
  EXPECT_EQ(oauth->liveRequestCount(), 0u);

  const auto post = standin.requests().withPathEnding("/share/add_share");
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(post[0].method, "POST");
  EXPECT_FALSE(post[0].hasParam("userData"));
  std::vector<std::string> keys;
  // Compares the complete list of names, so an extra parameter fails the test just as a missing
  // one does. A new common parameter has to be added to expected, which is in alphabetical order.
  for (const auto& [key, value] : post[0].params) keys.push_back(key);
  const std::vector<std::string> expected = {"access_token", "format",         "images",  "oauth_consumer_key",
                                             "openid",       "sdkp",           "sdkv",    "status_machine",
                                             "status_os",    "status_version", "summary", "title",
                                             "url"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(post[0].param("oauth_consumer_key"), "108527364");
  EXPECT_EQ(post[0].param("summary"), "肥而不腻 & 入口即化");
  EXPECT_EQ(standin.service().shares().size(), 1u);
}

TEST_F(TencentOAuthTest, ShareOutcomes) {
  struct Case {
    const char* what;
    std::vector<std::string> scopes;
    std::function<void(testsupport::QQConnectStandin&)> arrange;
    std::optional<bool> incrAuthAnswer;
    // False means that the delegate must hear nothing, although the post itself is still sent.
    bool delivered;
    // Tells whether a usable reply came back, not whether the service agreed: an expired token
    // gives 0 here with -23 in ret, while an empty map or a dropped connection gives 1.
    int retCode;
    // The service's own code from the reply's JSON; no value means it is not checked.
    std::optional<int> ret;
  };
  const std::vector<Case> cases = {
      {"accepted", {}, {}, std::nullopt, true, 0, 0},
      {"token expired", {}, [](auto& s) { s.service().expireTokens(); }, std::nullopt, true, 0, -23},
      {"token expired, another code", {}, [](auto& s) { s.service().expireTokens(9018); }, std::nullopt, true, 0, 9018},
      {"no add_share scope, delegate holds it back", {"get_simple_userinfo"}, {}, false, false, 0, std::nullopt},
      {"no add_share scope, delegate lets it through", {"get_simple_userinfo"}, {}, true, true, 0, 100030},
      {"no add_share scope, delegate silent", {"get_simple_userinfo"}, {}, std::nullopt, true, 0, 100030},
      {"empty map",
       {},
       [](auto& s) { s.service().setAnswer("share/add_share", "{}"); },
       std::nullopt,
       true,
       1,
       std::nullopt},
      // The share is a POST: it goes on a new connection and fails at the first drop, never sent
      // again. Every sending is dropped all the same, so the case does not depend on that.
      {"transport failure",
       {},
       [](auto& s) { s.misbehaviour().add({.fault = standins::Fault::Drop, .match = "add_share", .times = -1}); },
       std::nullopt,
       true,
       1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes what the previous case arranged (expiry, canned answer, faults), so the order of the
    // cases does not matter.
    standin.service().expireTokens(0);
    standin.service().setAnswer("share/add_share", std::nullopt);
    standin.misbehaviour().clear();
    session.forget();
    session.incrAuthAnswer = c.incrAuthAnswer;
    // A fresh token with this case's scopes replaces the one stored before.
    storeLogin(c.scopes);
    // Runs after the token has been issued, so an expiry strikes a log-in that was good when it
    // was stored.
    if (c.arrange) c.arrange(standin);
    auto oauth = restored();
    const std::size_t before = sharePosts();
    ASSERT_TRUE(oauth->addShareWithParams(recipeShare()));
    if (!c.delivered) {
      // There is no answer to wait for. The test waits in turn for the request to end or the
      // delegate to be asked, for the post to be recorded and for all requests to finish; only
      // then does an empty list prove anything.
      ASSERT_TRUE(spinUntil([&] { return oauth->liveRequestCount() == 0 || !session.asked.empty(); }));
      ASSERT_TRUE(spinUntil([&] { return seen(sharePosts()) == before + 1; }));
      // The refused share's outcome has reached the main thread: it answers nothing.
      ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
      EXPECT_TRUE(session.responses.empty());
      // One entry: the delegate was asked once, and for the permission that was lacking.
      EXPECT_EQ(session.asked, std::vector<std::string>{"add_share"});
      continue;
    }
    ASSERT_TRUE(spinUntil([&] { return !session.responses.empty(); }));
    const APIResponse& response = session.responses.back();
    EXPECT_EQ(response.retCode, c.retCode);
    if (c.ret) {
      EXPECT_EQ(response.jsonResponse.find("ret")->asInteger(), *c.ret);
    }
    if (c.retCode == 1) {
      EXPECT_FALSE(response.errorMsg.empty());
    }
    // Wrapped in std::string because == on two char pointers would compare addresses.
    if (std::string(c.what) == "empty map") {
      EXPECT_EQ(response.errorMsg, "服务器返回内容不正确");
    }
  }
}

TEST_F(TencentOAuthTest, NoValidSessionSendsNothing) {
  struct Case {
    const char* what;
    double expiresIn;
    bool withOpenId;
  };
  // Each case lacks one thing. With 0 the date is the moment it was set, so by the time of the
  // check it no longer lies in the future and the session counts as expired.
  for (const Case& c : {Case{"expired", -1, true}, Case{"expires now", 0, true}, Case{"no open id", 3600, false}}) {
    SCOPED_TRACE(c.what);
    TencentOAuth oauth("108527364", &session);
    oauth.setAccessToken(standin.service().issueToken(kOpenId));
    oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + c.expiresIn});
    if (c.withOpenId) oauth.setOpenId(std::string(kOpenId));
    // Both a POST and a GET operation refuse at once with false, and no request object is left
    // behind.
    EXPECT_FALSE(oauth.addShareWithParams(recipeShare()));
    EXPECT_FALSE(oauth.getUserInfo());
    EXPECT_EQ(oauth.liveRequestCount(), 0u);
  }
  // Every request's outcome has reached the main thread: a share sent would have reached the stand-in.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(sharePosts(), 0u);
  EXPECT_TRUE(session.responses.empty());
}

TEST_F(TencentOAuthTest, ShareReportsRequireApiToStatistics) {
  storeLogin();
  auto oauth = restored();
  EXPECT_EQ(shareAndWait(*oauth).retCode, 0);
  settle();
  // An event may have been sent already or may still wait in the local store, so both places are
  // searched.
  std::vector<std::string> events = standin.service().events();
  for (const auto& stored : MTAStore::getInstance().loadCachedEvents()) events.push_back(stored.content);
  bool found = false;
  for (const std::string& text : events) {
    const auto event = nlohmann::json::parse(text);
    // The name is tested first: "ar" is read with the const operator[], which requires the key to
    // exist, and other events need not have it. The path is given without its leading slash.
    if (event.value("ei", "") == "requireApi" && event["ar"] == nlohmann::json::array({"share/add_share"}))
      found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(TencentOAuthTest, FacadeDroppedWhileSharingTellsNobody) {
  storeLogin();
  // The reply is held until the facade has gone and the post has reached the service.
  standin.misbehaviour().add({.fault = standins::Fault::Hold, .match = "add_share"});
  auto oauth = restored();
  ASSERT_TRUE(oauth->addShareWithParams(recipeShare()));
  // Destroyed while its request is still open; the held reply ensures that the answer cannot have
  // come before this.
  oauth.reset();
  ASSERT_TRUE(spinUntil([&] { return seen(sharePosts()) == 1; }));
  // Lets the held reply go, now that there is no facade to receive it.
  standin.misbehaviour().clear();
  // The post's outcome has reached the main thread (answered or dropped): nobody heard of it.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  // The session belongs to the fixture and is still alive, so a late callback would be recorded
  // here and fail the test.
  EXPECT_TRUE(session.responses.empty());
}

TEST_F(TencentOAuthTest, EveryApiOperationReachesItsCallback) {
  storeLogin();
  auto oauth = restored();
  // These three sets carry a value of their own; the other operations in the table go out with
  // sets as dictionary() makes them.
  TCListPhotoDic photos = TCListPhotoDic::dictionary();
  photos.setParamAlbumid(std::string("a1"));
  TCAddTopicDic topic = TCAddTopicDic::dictionary();
  topic.setParamCon(std::string("今天做了红烧肉"));
  TCMatchNickTipsDic nick = TCMatchNickTipsDic::dictionary();
  nick.setParamMatch(std::string("lu"));
  struct Case {
    const char* callback;
    const char* path;
    const char* method;
    // Captures the facade and the sets by reference, so they have to stay in scope until the loop
    // is done.
    std::function<bool()> call;
  };
  const std::vector<Case> cases = {
      {"getUserInfo", "/user/get_simple_userinfo", "GET", [&] { return oauth->getUserInfo(); }},
      {"getListAlbum", "/photo/list_album", "GET", [&] { return oauth->getListAlbum(); }},
      {"getListPhoto", "/photo/list_photo", "GET", [&] { return oauth->getListPhotoWithParams(photos); }},
      {"addAlbum", "/photo/add_album", "POST", [&] { return oauth->addAlbumWithParams(TCAddAlbumDic::dictionary()); }},
      {"addOneBlog", "/blog/add_one_blog", "POST",
       [&] { return oauth->addOneBlogWithParams(TCAddOneBlogDic::dictionary()); }},
      {"checkPageFans", "/user/check_page_fans", "GET",
       [&] { return oauth->checkPageFansWithParams(TCCheckPageFansDic::dictionary()); }},
      {"addTopic", "/shuoshuo/add_topic", "POST", [&] { return oauth->addTopicWithParams(topic); }},
      {"getVipInfo", "/user/get_vip_info", "GET", [&] { return oauth->getVipInfo(); }},
      {"getVipRichInfo", "/user/get_vip_rich_info", "GET", [&] { return oauth->getVipRichInfo(); }},
      {"matchNickTips", "/friends/match_nick_tips_weibo", "GET", [&] { return oauth->matchNickTips(nick); }},
      {"getIntimateFriends", "/friends/get_intimate_friends_weibo", "GET",
       [&] { return oauth->getIntimateFriends(TCGetIntimateFriendsDic::dictionary()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callback);
    // Answers pile up over the cases, so each one waits for exactly one more than before.
    const std::size_t before = session.responses.size();
    ASSERT_TRUE(c.call());
    ASSERT_TRUE(spinUntil([&] { return seen(session.responses.size()) == before + 1; }));
    EXPECT_EQ(session.callbacks.back(), c.callback);
    EXPECT_EQ(session.responses.back().retCode, 0);
    const auto sent = standin.requests().withPathEnding(c.path);
    // One request in the whole test, so no two rows may share a path and no operation may send
    // twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
  }
  // The nickname comes with its HTML escapes undone.
  EXPECT_EQ(oauth->userNick(), std::optional<std::string>("小<厨>\"王\"'s\\"));
  EXPECT_EQ(standin.requests().withPathEnding("/photo/list_photo")[0].param("albumid"), "a1");
}

TEST_F(TencentOAuthTest, CancelByUserDataDropsOnlyThatCall) {
  storeLogin();
  // Both replies are held until the cancel has been made.
  standin.misbehaviour().add({.fault = standins::Fault::Hold, .match = "add_share", .times = 2});
  auto oauth = restored();
  TCAddShareDic first = recipeShare(), second = recipeShare();
  first.setParamUserData(kit::Value("one"));
  second.setParamUserData(kit::Value("two"));
  ASSERT_TRUE(oauth->addShareWithParams(first));
  ASSERT_TRUE(oauth->addShareWithParams(second));
  // A tag that no live request carries changes nothing and returns false.
  EXPECT_FALSE(oauth->cancel(kit::Value("three")));
  EXPECT_TRUE(oauth->cancel(kit::Value("one")));
  // The cancelled call leaves the live ones at once, without waiting for its reply.
  EXPECT_EQ(oauth->liveRequestCount(), 1u);
  standin.misbehaviour().clear();
  // Both calls' outcomes have reached the main thread (answered or dropped).
  ASSERT_TRUE(spinUntil([&] { return !session.responses.empty() && seen(kit::httpRequestsUnderway()) == 0; }));
  ASSERT_EQ(session.responses.size(), 1u);
  EXPECT_EQ(session.responses[0].userData, kit::Value("two"));
}

TEST_F(TencentOAuthTest, StoreRestoresOnlyWhatIsThereAndClearForgetsAllFour) {
  TencentOAuth oauth("108527364", nullptr);
  // Nothing has been saved yet, so restore returns false and the facade stays without a session.
  EXPECT_FALSE(TencentOAuthStore::restore(oauth));
  EXPECT_FALSE(oauth.isSessionValid());
  storeLogin();
  // Lies between saving and restoring, so the values have to survive a restart rather than remain
  // in memory.
  home().restart();
  TencentOAuth again("108527364", nullptr);
  EXPECT_TRUE(TencentOAuthStore::restore(again));
  EXPECT_TRUE(again.isSessionValid());
  EXPECT_EQ(again.openId(), std::optional<std::string>(kOpenId));
  EXPECT_EQ(TencentOAuthStore::localAppId(), std::optional<std::string>("local-1"));
  TencentOAuthStore::clear();
  // The token never belongs in the defaults, so its absence here says nothing about clear; the
  // keychain check after the loop does that.
  for (const char* key : {"qzone-access_token", "qzone-expiration_date", "qzone-openid", "qzone-local_appid"})
    EXPECT_FALSE(kit::UserDefaults::standard().hasValue(key)) << key;
  EXPECT_FALSE(kit::Keychain::secret("lumora.qzone", "qzone-access_token"));
}

TEST_F(TencentOAuthTest, RefusedAppIdLeavesTheFacadeUnset) {
  TencentOAuth oauth("not-an-app-id", &session);
  // The constructor reports a refused app id through valid(), so a caller has to ask.
  EXPECT_FALSE(oauth.valid());
  TencentOAuth good("108527364", &session);
  EXPECT_TRUE(good.valid());
  // The base URL starts with "tencent" and the app id, the same form as the app's URL scheme.
  EXPECT_EQ(good.getOwnBaseUrl(), "tencent108527364://auth.qq-connect.example");
}

// Records the update callbacks of incremental authorisation.
class UpdateSession : public TencentSessionDelegate {
 public:
  // Success is noted as 0, so one list covers both callbacks. This works because the failure
  // reasons expected below are 1 to 3.
  void tencentDidUpdate(TencentOAuth*) override { updates.push_back(0); }
  void tencentFailedUpdate(int reason) override { updates.push_back(reason); }
  std::vector<int> updates;
};

TEST_F(TencentOAuthTest, IncrementalAuthorisationOutcomes) {
  UpdateSession updates;
  TencentOAuth oauth("108527364", &updates);
  EXPECT_FALSE(oauth.incrAuthWithPermissions({"add_share"}));  // no token
  // Any text will do as a token here. With it set, the empty permission list is what is left to
  // refuse the next call.
  oauth.setAccessToken(std::string("T"));
  EXPECT_FALSE(oauth.incrAuthWithPermissions({}));
  struct Case {
    std::function<void(TencentIncrAuthLogic&)> outcome;
    int update;
  };
  // Each way a log-in can end maps to one update: success to 0, tencentDidNotLogin to 1 for false
  // and 2 for true, no network to 3.
  const std::vector<Case> cases = {
      {[](TencentIncrAuthLogic& l) { l.tencentDidLogin(); }, 0},
      {[](TencentIncrAuthLogic& l) { l.tencentDidNotLogin(false); }, 1},
      {[](TencentIncrAuthLogic& l) { l.tencentDidNotLogin(true); }, 2},
      {[](TencentIncrAuthLogic& l) { l.tencentDidNotNetWork(); }, 3},
  };
  for (const Case& c : cases) {
    updates.updates.clear();
    // A new logic for each case, each with an action to report, so that a report from a failed one
    // would be noticed.
    TencentIncrAuthLogic logic(&oauth);
    logic.setReportAction(std::string("10788"));
    c.outcome(logic);
    // Read straight after the outcome: the facade's delegate is told within the call.
    EXPECT_EQ(updates.updates, std::vector<int>{c.update});
  }
  // Only a completed one reports its action.
  ASSERT_TRUE(spinUntil([&] { return !standin.service().reportedActions().empty(); }));
  // Every report's outcome has reached the main thread: one from the others would be in by now.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(standin.service().reportedActions(), std::vector<std::string>{"10788"});
  // A logic whose facade is gone tells nobody.
  auto orphan = std::make_unique<TencentOAuth>("108527364", &updates);
  // Given a pointer to a facade that is destroyed on the next line; the logic has to notice this
  // instead of using the pointer.
  TencentIncrAuthLogic late(orphan.get());
  orphan.reset();
  updates.updates.clear();
  late.tencentDidLogin();
  EXPECT_TRUE(updates.updates.empty());
}

TEST_F(TencentOAuthTest, OpenIdReplies) {
  // The reply is JSON, bare or wrapped in "callback( ... );". Error replies, an empty open id and
  // texts cut off anywhere, even before the bracket or shorter than the word "callback", must give
  // no value and must not be read past their end.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"callback( {\"client_id\":\"108527364\",\"openid\":\"ABC\"} );", "ABC"},
      {"{\"openid\":\"XYZ\"}", "XYZ"},
      {"callback( {\"error\":100016} );", std::nullopt},
      {"callback", std::nullopt},
      {"callback(", std::nullopt},
      {"callback( {\"openid\":\"\"} );", std::nullopt},
      {"short", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, openId] : cases) EXPECT_EQ(tencentOpenIdOfReply(body), openId) << body;
}

TEST_F(TencentOAuthTest, DialogLogInLooksTheOpenIdUp) {
  // A local delegate with the two callbacks that matter here; the vector shows whether both or
  // neither were called.
  struct LoginSession : TencentSessionDelegate {
    void tencentDidLogin() override { calls.push_back("login"); }
    void tencentDidNotLogin(bool) override { calls.push_back("failed"); }
    std::vector<std::string> calls;
  } login;
  // The service knows the first token and can name its open id; the second was never issued, so
  // the lookup fails.
  for (bool issued : {true, false}) {
    login.calls.clear();
    TencentOAuth oauth("108527364", &login);
    const std::string token = issued ? standin.service().issueToken(kOpenId) : std::string("NEVER-ISSUED");
    // No open id is passed in. The log-in counts as done once the lookup has answered, hence the
    // wait.
    oauth.tencentDialogLogin(token, kit::Date{kit::secondsSince1970() + 3600});
    ASSERT_TRUE(spinUntil([&] { return !login.calls.empty(); }));
    // Exactly one callback: a failed lookup must not be announced as a log-in first.
    EXPECT_EQ(login.calls, std::vector<std::string>{issued ? "login" : "failed"});
    EXPECT_EQ(oauth.openId(), issued ? std::optional<std::string>(kOpenId) : std::nullopt);
  }
}

TEST(TCParamDictionariesTest, SettersFollowTheSetterRule) {
  TCAddShareDic share = TCAddShareDic::dictionary();
  share.setParamTitle(std::string("first"));
  // No value means leave it as it is, so the title stays "first".
  share.setParamTitle(std::nullopt);
  EXPECT_EQ(share.textForKey("title"), "first");
  // An empty string is a value, unlike nullopt, and is stored.
  share.setParamComment(std::string());
  EXPECT_EQ(share.textForKey("comment"), "");
  EXPECT_EQ(share.paramComment(), "");
  share.setParamUserData(kit::Value("tag"));
  // The same rule holds for the tag.
  share.setParamUserData(std::nullopt);
  EXPECT_EQ(share.paramUserData(), kit::Value("tag"));
  // Title, comment and the tag make three: count includes the tag, although objectForKey does not
  // hand it out.
  EXPECT_EQ(share.count(), 3u);
  EXPECT_FALSE(share.objectForKey("userData"));  // the tag is never a wire parameter

  TCSendStoryDic story = TCSendStoryDic::dictionary();
  EXPECT_EQ(story.textForKey("act"), "进入应用");
  // A preset value gives way to the caller's, as any earlier value does.
  story.setParamAct(std::string("看看"));
  EXPECT_EQ(story.textForKey("act"), "看看");

  TCSetUserHeadpic head = TCSetUserHeadpic::dictionary();
  head.setParamFileName(std::string("face"));
  // The key is all lower case, unlike the setter's name; the service side sees the key.
  EXPECT_TRUE(head.textForKey("filename"));
  // Made with the plain constructor instead of dictionary(); the setters work on it just the same.
  TCAddTopicDic topic;
  topic.setParamThirdSource(std::string("3"));
  topic.setParamLbs_nm(std::string("厨房"));
  EXPECT_EQ(topic.textForKey("third_source"), "3");
  EXPECT_EQ(topic.textForKey("lbs_nm"), "厨房");
}

}  // namespace

// The four friend fetchers against their stand-ins (community follow list, Sina Weibo, Tencent
// Weibo, Renren): what reaches the cache, and that every fetch ends in exactly one callback, on the
// main thread.

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/UiFixture.h"
#include "partners/renren/Renren.h"
#include "partners/sina/SinaWeibo.h"
#include "recipe/Community.h"
#include "renren/RenrenService.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/QQWeiboFriendShip.h"
#include "share/atfriends/RenrenFriendShip.h"
#include "share/atfriends/SinaWeiboFriendShip.h"
#include "share/atfriends/VanuFriendShip.h"
#include "share/send/ShareClients.h"
#include "support/LogCapture.h"
#include "support/PartnerAccountSetUp.h"
#include "support/RecipeStandin.h"
#include "support/RenrenStandin.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"

namespace {

using standins::recipe::FollowListMode;
using testsupport::seen;
using testsupport::spinUntil;

constexpr std::size_t kSampleFollows = 32;

// Records each ending with the thread it came on.
struct Listener : GetFriendShip {
  void getFriendFinish(int index) override { note("finish " + std::to_string(index)); }
  void getFriendErr(int index) override { note("err " + std::to_string(index)); }
  // The suffix makes an ending on another thread differ from the expected text, for example
  // "finish 0 off the main thread", so no test needs a thread check of its own.
  void note(std::string event) {
    if (!kit::isMainThread()) event += " off the main thread";
    events.push_back(std::move(event));
  }
  std::vector<std::string> events;
};

class FriendFetchersTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    share::seedFriendDatabase();
  }
  // Fetchers go first, then the function that hands out the Sina client, then the client itself,
  // so nothing is left that could reach a destroyed client. The events run before the base class
  // takes the UI down.
  void TearDown() override {
    VanuFriendShip::releaseInstant();
    SinaWeiboFriendShip::releaseInstant();
    QQWeiboFriendShip::releaseInstant();
    RenrenFriendShip::releaseInstant();
    ShareClients::shared().sinaweibo = nullptr;
    sinaClient_.reset();
    kit::processEvents();  // released fetchers go on the next turn
    UiTest::TearDown();
  }

  // Waits for the first ending, then until every request and worker the fetch set going has
  // reported: a second ending would be heard by then.
  bool endsOnce(const Listener& listener) {
    if (!spinUntil([&] { return !listener.events.empty(); })) return false;
    if (!spinUntil(testsupport::appSettled)) return false;
    return listener.events.size() == 1;
  }
  // An unreadable cache counts as 0 here, so this helper cannot tell it from an empty one; the
  // tests compare with sizes above 0.
  static std::size_t cached(const std::string& key) {
    auto rows = DBOper::get_friends(key);
    return rows ? rows->size() : 0;
  }

  void logInToSina(testsupport::SinaStandin& sina) {
    sinaClient_ = testsupport::sinaClientLoggedIn(sina);
    // The client is looked up at each call through the fixture, so replacing or resetting
    // sinaClient_ takes effect at once. Because the function holds the fixture's address, TearDown
    // has to remove it.
    ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
  }

  Listener listener_;
  std::unique_ptr<SinaWeibo> sinaClient_;
};

TEST_F(FriendFetchersTest, VanuReadsTheFollowListPerUser) {
  testsupport::RecipeStandin recipe;
  struct Case {
    const char* name;
    FollowListMode mode;
    std::size_t rows;
  };
  // A total below the list's length cuts the list (32 - 4 = 28), while one above it adds nothing.
  // A user without a name is left out (31), but hostile ids keep their rows, with file names that
  // stay in the avatar folder.
  const Case cases[] = {
      {"normal", FollowListMode::Normal, kSampleFollows},
      {"total below the list", FollowListMode::TotalBelowList, kSampleFollows - 4},
      {"total above the list", FollowListMode::TotalAboveList, kSampleFollows},
      {"a user without name", FollowListMode::UserWithoutName, kSampleFollows - 1},
      {"hostile ids", FollowListMode::HostileIds, kSampleFollows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    // Emptied before each round, so that the count comes from this fetch and not from the one
    // before.
    ASSERT_EQ(DBOper::import_friends("VANU_3001", {}), 0);
    recipe.service().community().setFollowListMode(c.mode);
    VanuFriendShip::shareInstant(&listener).getFriends(standins::recipe::kSampleVanuId);
    ASSERT_TRUE(endsOnce(listener));
    EXPECT_EQ(listener.events.front(), "finish 0");
    EXPECT_EQ(cached("VANU_3001"), c.rows);
    const auto rows = DBOper::get_friends("VANU_3001").value_or(std::vector<FriendRow>{});
    for (const FriendRow& row : rows)
      EXPECT_EQ(atfriends::avatarPath(row.img_uri)->parent_path(), *atfriends::getWeiboImgFolder());
  }
  const auto asked = recipe.requests().withPathEnding("get_user_follow.php");
  ASSERT_FALSE(asked.empty());
  // The list is asked for in one request from position 0, without paging.
  EXPECT_EQ(asked.back().query, "uid=3001&s=0&l=10000");
}

TEST_F(FriendFetchersTest, VanuFailuresEndInOneErrorAndKeepTheCache) {
  testsupport::RecipeStandin recipe;
  // One row, against the 32 a good fetch would store, makes any replacement visible.
  ASSERT_EQ(DBOper::import_friends("VANU_3001", {{"7", "kept", "", false}}), 0);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"result 4000", [&] { recipe.service().community().setFollowListMode(FollowListMode::Result4000); }},
      {"status 500",
       [&] {
         // The case before left the mode at Result4000. Without this reset the error could still
         // come from there and not from the status.
         recipe.service().community().setFollowListMode(FollowListMode::Normal);
         recipe.misbehaviour().add({standins::Fault::Status, {}, "get_user_follow", 1, 500});
       }},
      {"not XML",
       [&] {
         recipe.misbehaviour().add({standins::Fault::NotXml, {}, "get_user_follow", 1});
       }},
      {"dropped",
       [&] {
         // Every sending: one dropped on a kept-alive connection goes again.
         recipe.misbehaviour().add({standins::Fault::Drop, {}, "get_user_follow", -1});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    c.arrange();
    VanuFriendShip::shareInstant(&listener).getFriends("3001");
    ASSERT_TRUE(endsOnce(listener));
    EXPECT_EQ(listener.events.front(), "err 0");
    EXPECT_EQ(cached("VANU_3001"), 1u);
    // The listener belongs to this round and the fetcher was given its address, so the fetcher is
    // let go before the listener is destroyed.
    VanuFriendShip::releaseInstant();
  }
}

TEST_F(FriendFetchersTest, VanuIgnoresASecondStartAndKeepsItsFirstId) {
  testsupport::RecipeStandin recipe;
  auto& fetcher = VanuFriendShip::shareInstant(&listener_);
  fetcher.getFriends("3001");
  // No events run between the two calls, so the first fetch is still under way when the second id
  // arrives.
  fetcher.getFriends("1001");
  EXPECT_EQ(fetcher.uid(), "3001");
  ASSERT_TRUE(endsOnce(listener_));
  EXPECT_EQ(recipe.requests().withPathEnding("get_user_follow.php").size(), 1u);
}

TEST_F(FriendFetchersTest, TencentPagesByThirtyUntilHasNextAndRestartsFromAnEmptyList) {
  testsupport::TencentStandin tencent;
  tencent.service().setExtraIdols(30);  // 67 idols: pages 0, 30, 60
  const auto logIn = testsupport::logInToTencent(tencent);
  ASSERT_TRUE(logIn);
  const auto& grant = *logIn;

  // A first fetch stops on an error reply at page 30 ...
  tencent.service().failIdolPageOnce(30);
  testsupport::LogCapture log;
  QQWeiboFriendShip::shareInstant(&listener_, grant.name).getFriends("key", "secret", 30, 0);
  ASSERT_TRUE(endsOnce(listener_));
  EXPECT_EQ(listener_.events.front(), "err 2");
  // The access token must not appear in the log, even when a request fails.
  EXPECT_FALSE(log.contains(grant.accessToken));

  // ... and a restart from 0 on the same instance collects every idol once.
  QQWeiboFriendShip::shareInstant().getFriends("key", "secret", 30, 0);
  // endsOnce() does not fit here: the listener already holds the first ending, and the restart
  // adds a second one.
  ASSERT_TRUE(spinUntil([&] { return seen(listener_.events.size()) == 2; }));
  EXPECT_EQ(listener_.events.back(), "finish 2");
  // The broken run had already received the 30 idols of page 0. Had the restart kept them, the
  // count would be 30 + 67 = 97.
  EXPECT_TRUE(log.contains("import db finish partner:qq_" + grant.name + ",cout:67"));
  EXPECT_EQ(cached("qq_" + grant.name), 67u);
  // A friend without a nickname is listed by the account name, never as a blank row.
  const auto rows = DBOper::get_friends("qq_" + grant.name);
  ASSERT_TRUE(rows);
  for (const FriendRow& row : *rows) EXPECT_FALSE(row.name.empty()) << row.uid;
  EXPECT_TRUE(std::any_of(rows->begin(), rows->end(),
                          [](const FriendRow& row) { return row.uid == "nonick" && row.name == "nonick"; }));
  std::vector<std::string> starts;
  for (const auto& request : tencent.requests().withPathEnding("friends/idollist")) {
    starts.push_back(request.param("startindex"));
    EXPECT_EQ(request.param("reqnum"), "30");
  }
  // The first two requests belong to the run that failed at 30; the other three are the restart,
  // which goes back to 0 and does not resume at the failed page.
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "30", "0", "30", "60"}));
  EXPECT_EQ(QQWeiboFriendShip::current(), nullptr);  // released after its import
}

TEST_F(FriendFetchersTest, SinaFollowsCursorsUntilZero) {
  testsupport::SinaStandin sina;
  logInToSina(sina);
  SinaWeiboFriendShip::shareInstant(&listener_).getSinaWeiboFriends();
  ASSERT_TRUE(endsOnce(listener_));
  EXPECT_EQ(listener_.events.front(), "finish 1");
  std::vector<std::string> cursors;
  for (const auto& request : sina.requests().withPathEnding("friendships/friends.json")) {
    cursors.push_back(request.param("cursor"));
    EXPECT_EQ(request.param("count"), "200");
  }
  // The first reply's next cursor, 200, becomes the second request's cursor. The second reply
  // gives 0, which ends the fetch without a third request.
  EXPECT_EQ(cursors, (std::vector<std::string>{"0", "200"}));
  const std::string key = "sina_" + std::to_string(standins::sina::kTestUid);
  EXPECT_EQ(cached(key), static_cast<std::size_t>(standins::sina::kFriendCount));
  // The id must consist of digits alone; a number turned into text as a floating value could carry
  // a point or an exponent.
  EXPECT_EQ(DBOper::get_friends(key)->front().uid.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(FriendFetchersTest, SinaFailuresEndInOneError) {
  testsupport::SinaStandin sina;
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The cases build on each other: the first creates the client, the second empties the token of
  // that same client, and the third takes away the function that hands it out.
  const Case cases[] = {
      {"no next_cursor",
       [&] {
         logInToSina(sina);
         sina.service().setFriendsWithoutCursor(true);
       }},
      {"not logged in", [&] { sinaClient_->setAccessToken(""); }},
      {"no client", [&] { ShareClients::shared().sinaweibo = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    c.arrange();
    SinaWeiboFriendShip::shareInstant(&listener).getSinaWeiboFriends();
    ASSERT_TRUE(endsOnce(listener));
    EXPECT_EQ(listener.events.front(), "err 1");
    SinaWeiboFriendShip::releaseInstant();
  }
}

TEST_F(FriendFetchersTest, RenrenFetchesOnlyWithAValidSession) {
  testsupport::RenrenStandin renren;
  // Removes any stored session, so the first fetch must fail before sending anything, which the
  // empty request list below confirms.
  Renren::sharedRenren().delUserSessionInfo();
  RenrenFriendShip::shareInstant(&listener_).getRenrenFriends("1", "10000");
  ASSERT_TRUE(endsOnce(listener_));
  EXPECT_EQ(listener_.events.front(), "err 3");
  EXPECT_TRUE(renren.requests().all().empty());
  RenrenFriendShip::releaseInstant();

  auto session = renren.service().issueSession(200000001);
  // A separate client saves the session, and the fetcher is not given this client. The fetch can
  // succeed only if it picks the session up from what was stored.
  auto client = Renren::newRenRen();
  client->setAccessToken(session.accessToken);
  client->setSessionKey(session.sessionKey);
  client->setSecret(session.secret);
  // One hour ahead, so the session counts as valid for the length of the test.
  client->setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
  client->saveUserSessionInfo();
  // Saved separately from the session; the cache key read below is "renren_" followed by this same
  // id.
  kit::UserDefaults::standard().set("rr-session_UserId", kit::Value(std::string("200000001")));
  Listener listener;
  RenrenFriendShip::shareInstant(&listener).getRenrenFriends("1", "10000");
  ASSERT_TRUE(endsOnce(listener));
  EXPECT_EQ(listener.events.front(), "finish 3");
  const auto rows = DBOper::get_friends("renren_200000001");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), standins::renren::sampleFriends().size());
  // Friends without a picture must be kept with an empty address, not dropped, so the sample has
  // to yield at least one.
  const auto withoutPicture =
      std::count_if(rows->begin(), rows->end(), [](const FriendRow& r) { return r.img_url.empty(); });
  EXPECT_GT(withoutPicture, 0);
  Renren::sharedRenren().delUserSessionInfo();
}

TEST_F(FriendFetchersTest, AFetchWhoseCacheCannotBeOpenedEndsInAnError) {
  testsupport::RecipeStandin recipe;
  // The community answers normally here and storing the list is what fails. The listener hears the
  // same "err 0" as for a failed request.
  std::filesystem::remove(DBOper::dataFilePath());
  VanuFriendShip::shareInstant(&listener_).getFriends("3001");
  ASSERT_TRUE(endsOnce(listener_));
  EXPECT_EQ(listener_.events.front(), "err 0");
}

}  // namespace

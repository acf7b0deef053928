// The share screen's accounts and mentions, offscreen on the phone: each network bound by a tap
// (the community through the quick composer's log-in against the community stand-in) and unbound by
// a 1.5 s press stepped on a test clock; the mention button's alerts; picked friends in the mention
// lists, the community post and the badge. The partner log-ins themselves (pages, apps) are tested
// with the share settings; here a scripted binding answers them.

#include "share/screens/SendViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BadgeView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextField.h"
#include "kit/ui/UiFixture.h"
#include "recipe/Community.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/QQWeiboFriendShip.h"
#include "share/atfriends/SinaWeiboFriendShip.h"
#include "share/atfriends/VanuFriendShip.h"
#include "share/atfriends/WeiboFriendViewCtl.h"
#include "share/ShareAccountSave.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "share/send/SendBlogOperationQueue.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Screen = SendViewController;

// Answers a log-in at once with a session (or with the failure set), and a log-out as told.
class ScriptedBinding : public PartnerAccountBinding {
 public:
  explicit ScriptedBinding(PartnerSession session) : session_(std::move(session)) {}
  // Answers before it returns, so a test can check the screen straight after the tap without
  // waiting. The count goes up first, so a refused log-in counts too. The last callback is
  // ignored.
  void logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded, PartnerLogInFailed failed,
             std::function<void()>) override {
    ++logIns;
    if (failure)
      failed(*failure);
    else
      succeeded(session_);
  }
  // Left empty, a log-in succeeds with the session. Once set, each later log-in calls failed with
  // it, whether it holds a reason or a cancellation.
  std::optional<PartnerLogInFailure> failure;
  // Counts the attempt even when it answers false, so a test can tell a refused log-out from one
  // that was never asked for.
  bool logOut() override {
    ++logOuts;
    return logOutWorks;
  }
  int logIns = 0, logOuts = 0;
  bool logOutWorks = true;

 private:
  PartnerSession session_;
};

// Every test runs one share screen at a time in the fixture's window. The helpers below work on
// the screen that open() made last, so open() has to come before any of them.
class SendViewAccountsTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    share::seedFriendDatabase();
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    // The alert log is shared by the whole process, and the tests read its size and its first
    // entry, so each has to start with it empty.
    kit::AlertView::clearShownLog();
  }
  // Goes from the outside in: alerts and screen first, then the bindings, fetchers, queue and
  // clock the screen was working with, and the database last.
  void TearDown() override {
    dismissOverlays();
    window().setRootViewController(nullptr);
    nav_.reset();
    // The bindings are registered process-wide and would otherwise still answer log-ins in the
    // next test.
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone})
      PartnerAccounts::setBinding(account, nullptr);
    VanuFriendShip::releaseInstant();
    SinaWeiboFriendShip::releaseInstant();
    QQWeiboFriendShip::releaseInstant();
    SendBlogOperationQueue::sharedInstance().reset();
    // The installed clock is a member of this fixture, so its pointer has to be withdrawn before
    // the fixture is destroyed.
    kit::Clock::install(nullptr);
    kit::processEvents();  // the released fetchers go on the next turn
    // Comes after the event turn above, so whatever still runs there finds a user database set.
    ShareInfoDao::setUserDb(nullptr);
    UiTest::TearDown();
  }

  // Builds a new screen on each call, so a second call shows what a screen makes of the stored
  // state and not of the first one's memory. The layout pass gives the strip its width, which
  // shown() divides by.
  Screen& open() {
    auto screen = std::make_shared<Screen>();
    nav_ = std::make_shared<kit::NavigationController>(screen);
    window().setRootViewController(nav_);
    kit::simulate::layoutAll();
    screen_ = screen.get();
    return *screen_;
  }
  // Pages the strip to the button's page (QQ Zone sits on the second).
  kit::Button& shown(int index) {
    kit::Button& button = screen_->networkButton(index);
    kit::ScrollView& strip = screen_->shareStrip();
    const double page = strip.frame().width();
    // Rounds the button's position down to the start of its page. With a strip 320 wide, a button
    // at x 400 gives floor(400 / 320) * 320 = 320, the second page, and one at x 250 gives 0.
    strip.setContentOffset({std::floor(button.frame().x() / page) * page, 0}, false);
    // Laid out again so that the touch that follows lands on the button where the scrolled strip
    // now shows it.
    kit::simulate::layoutAll();
    return button;
  }
  // The tests read a network's state from its icon's name: "_b" is unbound, "_yb" bound and
  // switched on, "_close" bound but switched off.
  std::string picture(int index) {
    return kit::imageName(screen_->networkButton(index).imageForState(kit::ControlState::Normal));
  }
  // Holds the button for the unbinding press on the test clock and answers the question, then as
  // many alerts as follow it with their one button.
  void holdAndAnswer(int index, int button, std::size_t alertsAfter = 0) {
    // The answers are queued before the press, in the order the alerts will come: the question
    // takes the given button and each later alert takes button 0. The test clock has to be
    // installed by now, and the alert log empty, because the wait below counts from zero.
    kit::AlertView::queueAnswer(button);
    for (std::size_t i = 0; i < alertsAfter; ++i) kit::AlertView::queueAnswer(0);
    // Only the touch down is sent, so the finger is still resting on the button while the clock
    // moves on.
    ASSERT_TRUE(kit::simulate::touchDown(shown(index)));
    // Steps the clock past the press's minimum at once, so the test doesn't wait out the 1.5
    // seconds.
    clock_.advance(std::chrono::milliseconds(1500));
    // The question is one entry and each later alert one more, so with alertsAfter at 1 this waits
    // for two entries. The finger is lifted only after that.
    ASSERT_TRUE(spinUntil([&] { return seen(kit::AlertView::shownLog().size()) > alertsAfter; }));
    kit::simulate::lift();
    // An alert in the log may still be on screen. Waiting until none is visible means its answer
    // has been taken before the caller checks anything.
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  }

  kit::TestClock clock_;
  std::shared_ptr<kit::NavigationController> nav_;
  // Not an owner: it points into the screen held through nav_, and is null until the first open().
  Screen* screen_ = nullptr;
};

// Each network goes through the full round: bound by a tap, switched off by a second tap, unbound
// by a held press. It ends unbound with the alert log empty, as the next round expects.
TEST_F(SendViewAccountsTest, PartnerNetworksBindByATapAndUnbindByAHeldPress) {
  struct Case {
    const char* name;
    int index;
    PartnerAccount account;
    const char* word;
    int tag;
  };
  const Case cases[] = {
      {"sina", Screen::kSina, PartnerAccount::Sina, "sina", Screen::kUnbindSinaTag},
      {"tencent", Screen::kTencent, PartnerAccount::TencentWeibo, "tencent", Screen::kUnbindTencentTag},
      {"qzone", Screen::kQZone, PartnerAccount::QZone, "qzone", Screen::kUnbindQZoneTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session runs out an hour from now, so it stays valid for the whole round. The test keeps
    // its own pointer to the binding to read the counters.
    auto binding = std::make_shared<ScriptedBinding>(
        PartnerSession{"token", "refresh", "1902547361", "openid-1", "app", kit::secondsSince1970() + 3600});
    PartnerAccounts::setBinding(c.account, binding);
    kit::Clock::install(&clock_);
    Screen& screen = open();
    ASSERT_EQ(picture(c.index), std::string("icon-") + c.word + "_b.png");
    ASSERT_TRUE(kit::simulate::tap(shown(c.index)));
    EXPECT_EQ(binding->logIns, 1);
    EXPECT_EQ(picture(c.index), std::string("icon-") + c.word + "_yb.png");
    // Read back through a new ShareInfoDao, so this checks the stored row and not the screen's
    // copy. Its provider is used again below to look the row up after the unbinding.
    const ShareInfo bound = ShareInfoDao().autoLoadShareInfo(screen.shareInfo().at(c.index).provider);
    EXPECT_TRUE(bound.on && bound.sharing);

    // A press shorter than the minimum is a tap: it only deselects.
    ASSERT_TRUE(kit::simulate::tap(shown(c.index)));
    EXPECT_EQ(picture(c.index), std::string("icon-") + c.word + "_close.png");
    EXPECT_TRUE(kit::AlertView::shownLog().empty());

    // Button 1 of the question confirms the unbinding.
    holdAndAnswer(c.index, 1);
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    EXPECT_EQ(kit::AlertView::shownLog().front().title, Screen::kUnbindTitle);
    EXPECT_EQ(kit::AlertView::shownLog().front().tag, c.tag);
    EXPECT_EQ(picture(c.index), std::string("icon-") + c.word + "_b.png");
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo(bound.provider).on);
    kit::AlertView::clearShownLog();
    // Takes the old screen out of the window before the next round's open() replaces it.
    window().setRootViewController(nullptr);
  }
}

// Every log-in ends in one outcome the user sees: a failure with its reason in one alert, a
// cancelled one in the screen as it was; the network stays unbound either way.
TEST_F(SendViewAccountsTest, AFailedLogInSaysWhyAndACancelledOneLeavesTheScreenAsItWas) {
  const struct {
    const char* name;
    int index;
    PartnerAccount account;
    const char* word;
    PartnerLogInFailure failure;
    std::vector<std::string> alerts;
  } cases[] = {
      {"sina fails",
       Screen::kSina,
       PartnerAccount::Sina,
       "sina",
       {.reason = "新浪微博登录失败: user denied"},
       {"登录失败|新浪微博登录失败: user denied"}},
      {"tencent cancelled", Screen::kTencent, PartnerAccount::TencentWeibo, "tencent", {.cancelled = true}, {}},
      {"qzone fails",
       Screen::kQZone,
       PartnerAccount::QZone,
       "qzone",
       {.reason = "QQ空间登录失败"},
       {"登录失败|QQ空间登录失败"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    // The empty session is never handed over, because the failure set on the next line is what
    // gets answered.
    auto binding = std::make_shared<ScriptedBinding>(PartnerSession{});
    binding->failure = c.failure;
    PartnerAccounts::setBinding(c.account, binding);
    Screen& screen = open();
    ASSERT_TRUE(kit::simulate::tap(shown(c.index)));
    EXPECT_EQ(binding->logIns, 1);
    std::vector<std::string> alerts;
    // Title and message are joined so that one comparison checks the wording, the number and the
    // order of the alerts. The cancelled case expects an empty list.
    for (const auto& a : kit::AlertView::shownLog()) alerts.push_back(a.title + "|" + a.message);
    EXPECT_EQ(alerts, c.alerts);
    EXPECT_EQ(picture(c.index), std::string("icon-") + c.word + "_b.png");
    EXPECT_FALSE(screen.shareInfo().at(c.index).on);
    EXPECT_EQ(nav_->topViewController(), &screen);
    dismissOverlays();
    window().setRootViewController(nullptr);
  }
}

// The keychain file replaced by a folder: a binding the store could not keep is refused before its
// page opens, the user is told which file, and nothing shows bound, now or when the screen is opened
// again.
TEST_F(SendViewAccountsTest, ABindingTheStoreCouldNotKeepIsToldAndNeverShownBound) {
  // The session itself is good and no failure is set, so a log-in that reached this binding would
  // succeed. The refusal can only come from the store.
  auto binding = std::make_shared<ScriptedBinding>(
      PartnerSession{"token", "refresh", "1902547361", "", "", kit::secondsSince1970() + 3600});
  PartnerAccounts::setBinding(PartnerAccount::Sina, binding);
  // A folder standing at the file's path makes it impossible to write the file there. It has to be
  // in place before the tap.
  ASSERT_TRUE(kit::files::createDirectories(kit::Paths::preferences() / "keychain.json"));
  Screen& screen = open();
  ASSERT_TRUE(kit::simulate::tap(shown(Screen::kSina)));
  EXPECT_EQ(binding->logIns, 0) << "its page opened";
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, share::kLogInNotKeptTitle);
  EXPECT_NE(kit::AlertView::shownLog()[0].message.find("keychain.json"), std::string::npos);
  EXPECT_EQ(picture(Screen::kSina), "icon-sina_b.png");
  EXPECT_FALSE(screen.shareInfo().at(Screen::kSina).on);
  dismissOverlays();
  window().setRootViewController(nullptr);
  // A second screen starts from what is stored, so a binding that had been half written would show
  // here.
  open();
  EXPECT_EQ(picture(Screen::kSina), "icon-sina_b.png");
}

// The user database opened read-only after binding: the unbinding's record is refused, the user is
// told as for a refused binding, and the account stays bound whole, its session and expiry kept.
TEST_F(SendViewAccountsTest, AnUnbindingTheStoreRefusedIsToldAndLeavesTheBindingWhole) {
  const struct {
    int index;
    PartnerAccount account;
    const char* word;
    const char* expiryKey;
  } cases[] = {
      {Screen::kSina, PartnerAccount::Sina, "sina", "sina-weibo-oauth-expireTime"},
      {Screen::kTencent, PartnerAccount::TencentWeibo, "tencent", "qq-expireTime"},
      {Screen::kQZone, PartnerAccount::QZone, "qzone", "qzone-expiration_date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The round before left the database read-only, so a writable one is opened again or this
    // round's binding could not be recorded.
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    auto binding = std::make_shared<ScriptedBinding>(
        PartnerSession{"token", "refresh", "1902547361", "openid-1", "app", kit::secondsSince1970() + 3600});
    PartnerAccounts::setBinding(c.account, binding);
    kit::Clock::install(&clock_);
    Screen& screen = open();
    ASSERT_TRUE(kit::simulate::tap(shown(c.index)));
    ASSERT_TRUE(screen.shareInfo().at(c.index).on);
    ASSERT_TRUE(kit::UserDefaults::standard().hasValue(c.expiryKey));
    // Log-outs are compared with this count and not with zero, so only those made by the unbinding
    // matter.
    const int logOutsWhenBound = binding->logOuts;  // Sina's log-in starts from a clean session
    // Swapped after the binding is stored and before the press. Writes now fail while reads still
    // work, which is why the row can be read back below.
    ShareInfoDao::setUserDb(std::make_shared<SQLite::Database>(ShareInfoDao::userDbPath(), SQLite::OPEN_READONLY));

    // Button 1 confirms the unbinding, and the one further answer dismisses the alert about the
    // refusal. The log then holds two entries: the question at 0 and the refusal at 1.
    holdAndAnswer(c.index, 1, 1);
    ASSERT_EQ(kit::AlertView::shownLog().size(), 2u);
    EXPECT_EQ(kit::AlertView::shownLog()[1].title, share::kAccountNotSavedTitle);
    EXPECT_EQ(binding->logOuts, logOutsWhenBound) << "the session ends only once the record is stored";
    EXPECT_TRUE(kit::UserDefaults::standard().hasValue(c.expiryKey));
    EXPECT_EQ(picture(c.index), std::string("icon-") + c.word + "_yb.png");
    EXPECT_TRUE(screen.shareInfo().at(c.index).on);
    const ShareInfo stored = ShareInfoDao().autoLoadShareInfo(screen.shareInfo().at(c.index).provider);
    EXPECT_TRUE(stored.on);
    EXPECT_FALSE(stored.token.empty()) << "its tokens go only once the unbound row is written";
    dismissOverlays();
    kit::AlertView::clearShownLog();
    window().setRootViewController(nullptr);
  }
}

TEST_F(SendViewAccountsTest, ATencentUnbindingWhoseLogOutFailsChangesNothing) {
  auto binding = std::make_shared<ScriptedBinding>(PartnerSession{"t", "r", "", "openid-1", "", 0});
  binding->logOutWorks = false;
  PartnerAccounts::setBinding(PartnerAccount::TencentWeibo, binding);
  kit::Clock::install(&clock_);
  open();
  ASSERT_TRUE(kit::simulate::tap(shown(Screen::kTencent)));
  holdAndAnswer(Screen::kTencent, 1);
  // The log-out was tried once and refused. The icon and the stored row below show that the
  // unbinding stopped there.
  EXPECT_EQ(binding->logOuts, 1);
  EXPECT_EQ(picture(Screen::kTencent), "icon-tencent_yb.png");
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("qq").on);
}

TEST_F(SendViewAccountsTest, TheCommunityBindsThroughTheQuickComposerAndUnbindsWhole) {
  // Declared before the screen is opened, so the community's server side is there to answer from
  // the first request on.
  testsupport::RecipeStandin recipe;
  Screen& screen = open();
  ASSERT_TRUE(kit::simulate::tap(shown(Screen::kVanu)));
  BlogQuickSendViewController* composer = screen.vanuComposer();
  ASSERT_NE(composer, nullptr);
  composer->nameField()->setText(standins::recipe::kSampleName);
  composer->passwordField()->setText(standins::recipe::kSamplePassword);
  composer->login();
  // The screen lets go of the composer once the log-in is through, so the composer pointer must
  // not be used after this.
  ASSERT_TRUE(spinUntil([&] { return seen(screen.vanuComposer()) == nullptr; }));
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
  EXPECT_EQ(picture(Screen::kVanu), "icon-vanu_yb.png");
  // The picker fetches the new account's follows at once.
  ASSERT_TRUE(spinUntil([&] { return !recipe.requests().withPathEnding("get_user_follow.php").empty(); }));

  kit::Clock::install(&clock_);
  holdAndAnswer(Screen::kVanu, 1);
  EXPECT_EQ(kit::AlertView::shownLog().front().tag, Screen::kUnbindVanuTag);
  // The account's id and its password both have to go, or the community would be only half
  // unbound.
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), "");
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_password"), "");
  EXPECT_EQ(picture(Screen::kVanu), "icon-vanu_b.png");
}

TEST_F(SendViewAccountsTest, TheMentionButtonAsksForABoundAndSwitchedOnAccount) {
  // A bound and switched-on QQ Zone account is there on purpose: it doesn't count for mentions, so
  // the first alert still says that nothing is bound.
  ASSERT_TRUE(ShareInfoDao().insert({"qzone", "qzone-token", "z", "oauth", "z", true, true}));
  Screen& screen = open();
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(screen.atFriendsButton()));
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  // Bound but not switched on for sharing, which leads to the second alert. The screen is opened
  // anew below so that it takes in this row.
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "sina-token", "", "oauth", "s", true, false}));
  window().setRootViewController(nullptr);
  Screen& again = open();
  kit::AlertView::queueAnswer(0);
  ASSERT_TRUE(kit::simulate::tap(again.atFriendsButton()));
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  std::vector<std::string> titles;
  for (const auto& shown : kit::AlertView::shownLog()) titles.push_back(shown.title);
  EXPECT_EQ(titles, (std::vector<std::string>{Screen::kNothingBoundTitle, Screen::kNothingOnTitle}));
}

TEST_F(SendViewAccountsTest, PickedFriendsGoIntoEachNetworksMentionsAndTheBadge) {
  testsupport::RecipeStandin recipe;
  kit::UserDefaults::standard().set("vanu_uid", kit::Value(std::string(standins::recipe::kSampleVanuId)));
  ASSERT_TRUE(ShareInfoDao().insert({"vanu", standins::recipe::kSampleVanuId, standins::recipe::kSampleVanuId, "xauth",
                                     standins::recipe::kSampleVanuId, true, true}));
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "sina-token", "", "oauth", "s", true, true}));
  // Ann and Cat will be picked and 小明 left out, so the checks below also show that an unpicked
  // friend stays out.
  ASSERT_EQ(DBOper::import_friends("VANU_3001", {{"42", "小明", "", false}, {"43", "Ann", "", false}}), 0);
  ASSERT_EQ(DBOper::import_friends("sina_s", {{"7", "Cat", "", false}}), 0);
  Screen& screen = open();
  ASSERT_TRUE(spinUntil([&] { return seen(screen.weiBoFrient()) != nullptr; }));
  ASSERT_TRUE(kit::simulate::tap(screen.atFriendsButton()));
  ASSERT_EQ(nav_->topViewController(), screen.weiBoFrient());
  WeiboFriendViewCtl& picker = *screen.weiBoFrient();
  picker.seg_ctrl_select_change(false);
  // Ann is found by her uid, since the test doesn't rely on the order of the list. Rows that hold
  // no record are passed over.
  for (int row = 0; row < picker.table()->numberOfRows(0); ++row)
    if (picker.recordAt({0, row}) && picker.recordAt({0, row})->friend_uid == "43")
      picker.didSelectRow(*picker.table(), {0, row});
  // Moves on to the Sina list, where Cat is the only friend imported, so row 0 is enough. Ann's
  // pick has to survive the change of list.
  picker.seg_ctrl_change(1);
  picker.seg_ctrl_select_change(false);
  picker.didSelectRow(*picker.table(), {0, 0});
  picker.save();
  ASSERT_EQ(nav_->topViewController(), &screen);

  ASSERT_EQ(screen.vanuFriends().size(), 1u);
  EXPECT_EQ(screen.sinaFriends(), (std::vector<kit::Value>{kit::Value("Cat")}));
  EXPECT_TRUE(screen.qqFriends().empty());
  auto* badge = dynamic_cast<kit::BadgeView*>(screen.atFriendsButton().viewWithTag(Screen::kBadgeTag));
  ASSERT_NE(badge, nullptr);
  // Counts across the networks: Ann from the community and Cat from Sina.
  EXPECT_EQ(badge->badgeText(), "2");
  // The screen names who is mentioned, not only how many.
  EXPECT_FALSE(screen.mentionsLabel().isHidden());
  EXPECT_NE(screen.mentionsLabel().text().find("@Ann"), std::string::npos);
  EXPECT_NE(screen.mentionsLabel().text().find("@Cat"), std::string::npos);

  // A friend of a network the share screen does not mention on is counted all the same.
  screen.returnFriends({{{"uid", "9"}, {"name", "Ren"}, {"partner_name", "renren"}},
                        {{"uid", "43"}, {"name", "Ann"}, {"partner_name", "VANU"}}});
  // The new picks replace the old ones: Ren and Ann make two again, while Cat is gone from the
  // Sina list. The badge is looked up afresh and the earlier pointer is not reused.
  EXPECT_EQ(dynamic_cast<kit::BadgeView*>(screen.atFriendsButton().viewWithTag(Screen::kBadgeTag))->badgeText(), "2");
  EXPECT_TRUE(screen.sinaFriends().empty());
  ASSERT_EQ(screen.vanuFriends().size(), 1u);
  // The whole text is compared, so this also shows that Ren, though counted in the badge, is not
  // named.
  EXPECT_EQ(screen.mentionsLabel().text(), "@Ann");

  // The community post carries the mention.
  screen.textView().setText("好吃");
  screen.queueSend();
  ASSERT_TRUE(spinUntil([&] {
    for (const auto& r : recipe.requests().all())
      for (const auto& part : r.parts)
        if (part.name == "content" && part.content.find("@Ann") != std::string::npos) return true;
    for (const auto& r : recipe.requests().all())
      if (r.param("content").find("@Ann") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace

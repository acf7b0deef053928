// The mention picker, offscreen on the phone: the tab it opens on, its alerts, a network loaded
// from the community stand-in with avatars, a second visit from memory, a fetch that fails and is
// tried again, ticks across networks, confirm, back and pull, and the two sub-lists as tree dumps.

#include "share/atfriends/WeiboFriendViewCtl.h"

#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/ProgressHud.h"
#include "partners/sina/SinaWeibo.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/atfriends/FriendCacheStore.h"
#include "share/atfriends/QQWeiboFriendShip.h"
#include "share/atfriends/SinaWeiboFriendShip.h"
#include "share/atfriends/VanuFriendShip.h"
#include "share/send/ShareClients.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/RecipeStandin.h"
#include "support/SinaStandin.h"
#include "support/PartnerAccountSetUp.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"

namespace {

using testsupport::spinUntil;

struct Receiver : WeiboFriend {
  void returnFriends(const std::vector<kit::Dictionary>& friends) override { received.push_back(friends); }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::vector<std::vector<kit::Dictionary>> received;
  kit::LifeGuard guard;
};

// A missing key and a value that is not text both give an empty string, so a comparison with a
// real name fails instead of crashing.
std::string textOf(const kit::Dictionary& d, const char* key) {
  auto found = d.find(key);
  return found != d.end() && found->second.asString() ? *found->second.asString() : std::string();
}

class WeiboFriendViewCtlTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fixed time keeps whatever the screen derives from the clock the same from run to run,
    // which the tree dumps depend on.
    clock_.setSecondsSince1970(1355360000);
    kit::Clock::install(&clock_);
    share::seedFriendDatabase();
    // An empty screen lies under the picker, so that back() has something to return to.
    root_ = std::make_shared<kit::ViewController>();
    nav_ = std::make_shared<kit::NavigationController>(root_);
    window().setRootViewController(nav_);
  }
  // The screen goes before what it uses: window, navigation and picker first, then the fetchers,
  // then the Sina client. The picker was given the address of receiver_, which as the last member
  // would otherwise be destroyed before it. The clock is put back after the last events have run,
  // since clock_ is a member of this fixture.
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    picker_.reset();
    VanuFriendShip::releaseInstant();
    SinaWeiboFriendShip::releaseInstant();
    QQWeiboFriendShip::releaseInstant();
    ShareClients::shared().sinaweibo = nullptr;
    sinaClient_.reset();
    kit::processEvents();  // the released fetchers go on the next turn
    kit::Clock::install(nullptr);
    UiTest::TearDown();
  }

  // A picker for the ids "v" (Vanu) and "s" (Sina Weibo), both bound and switched on.
  void makePicker() {
    picker_ = std::make_shared<WeiboFriendViewCtl>();
    picker_->setDelegate(&receiver_);
    picker_->setVanuUid("v");
    picker_->setSinaUid("s");
    picker_->setQqUid("q");
    // The second argument says whether the network is switched on, the third whether it is bound.
    // Tencent Weibo gets an id above but is neither, so the flags and not the id decide; network 3
    // is not set at all and counts as unbound.
    picker_->setAtEnable(0, true, true);
    picker_->setAtEnable(1, true, true);
    picker_->setAtEnable(2, false, false);
  }
  // The keys join the network name and the ids from makePicker(): "VANU" and "v" give "VANU_v". Id
  // 42 exists in two networks to test picks across them, and the four Vanu names fall into the
  // sections S, A, W and #.
  static void seedFriends() {
    ASSERT_EQ(
        DBOper::import_friends(
            "VANU_v",
            {{"42", "Same", "", false}, {"1", "Ann", "", false}, {"2", "王五", "", false}, {"3", "8号", "", false}}),
        0);
    ASSERT_EQ(DBOper::import_friends("sina_s", {{"42", "Same", "", false}, {"7", "Cat", "", false}}), 0);
    ASSERT_EQ(DBOper::import_friends("qq_q", {{"9", "Qi", "", false}}), 0);
  }
  void open() {
    nav_->pushViewController(picker_, false);
    // Rows get their cells during layout, so nothing could be tapped before this.
    kit::simulate::layoutAll();
  }
  void back() {
    nav_->popViewController(false);
    kit::simulate::layoutAll();
  }
  void showFollowed() {
    ASSERT_TRUE(kit::simulate::tap(*picker_->followedTab()));
    kit::simulate::layoutAll();
  }
  // Taps the row of that friend in the list shown.
  bool tapFriend(const std::string& uid) {
    kit::TableView& table = *picker_->table();
    // The search goes through the picker's records and not through cells, because a row outside
    // the visible part may have no cell.
    for (int s = 0; s < table.numberOfSections(); ++s)
      for (int r = 0; r < table.numberOfRows(s); ++r)
        if (auto record = picker_->recordAt({s, r}); record && record->friend_uid == uid) {
          // Brings the row into view and lays it out, so that cellForRow has a cell to return.
          // Without one the helper reports false instead of tapping nothing.
          table.scrollToRow({s, r}, kit::TableViewScrollPosition::Top, false);
          kit::simulate::layoutAll();
          kit::TableViewCell* cell = table.cellForRow({s, r});
          return cell && kit::simulate::tap(*cell);
        }
    return false;
  }
  // Keeps the picker's own order, so comparisons check the order of picking as well as the
  // content.
  std::vector<std::string> picks() const {
    std::vector<std::string> uids;
    for (const auto& record : picker_->allSelectFriends())
      uids.push_back(record->partner_name + ":" + record->friend_uid);
    return uids;
  }

  // The app's Sina Weibo client, logged in to the stand-in; its user id.
  std::string logInToSina(testsupport::SinaStandin& sina) {
    sinaClient_ = testsupport::sinaClientLoggedIn(sina);
    // The picker's fetcher reaches the client through this function, which reads the fixture's
    // member at each call; TearDown clears it.
    ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
    return sinaClient_->userID();
  }
  // The notice of a failed fetch, when the picker shows it.
  kit::View* failureNotice() const {
    // The notice is the view around the text. A notice that exists but is hidden counts as not
    // shown, as the user sees neither.
    kit::Label* label = uitest::findLabel(picker_->view(), WeiboFriendViewCtl::kLoadFailedText);
    kit::View* notice = label ? label->superview() : nullptr;
    return notice && !notice->isHidden() ? notice : nullptr;
  }

  kit::TestClock clock_;
  std::unique_ptr<SinaWeibo> sinaClient_;
  std::shared_ptr<kit::ViewController> root_;
  std::shared_ptr<kit::NavigationController> nav_;
  std::shared_ptr<WeiboFriendViewCtl> picker_;
  Receiver receiver_;
};

TEST_F(WeiboFriendViewCtlTest, OpensOnTheFirstUsableTabUnlessTheSavedOneIsUsable) {
  seedFriends();
  struct Case {
    const char* name;
    std::optional<int> saved;
    bool vanuOn;
    int expected;
  };
  // With Vanu off and Sina Weibo on, the first usable tab is 1, and a saved 2 falls back to it
  // because Tencent Weibo is not bound. With Vanu on, the unknown 7 falls back to 0.
  const Case cases[] = {
      {"first usable", std::nullopt, false, 1},
      {"saved tab not usable", 2, false, 1},
      {"saved tab usable", 0, true, 0},
      {"saved tab out of range", 7, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& defaults = kit::UserDefaults::standard();
    if (c.saved)
      defaults.set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(*c.saved));
    else
      defaults.remove(WeiboFriendViewCtl::kSelectedTabKey);
    makePicker();
    // Overrides the setting from makePicker() before the screen opens, as opening is when the tab
    // is chosen.
    picker_->setAtEnable(0, c.vanuOn, true);
    open();
    EXPECT_EQ(picker_->default_idx(), c.expected);
    back();
  }
}

TEST_F(WeiboFriendViewCtlTest, TabsOfUnboundOrSwitchedOffNetworksAnswerWithAnAlert) {
  seedFriends();
  makePicker();
  picker_->setAtEnable(0, false, true);
  open();
  ASSERT_EQ(picker_->default_idx(), 1);
  struct Case {
    int tab;
    const char* alert;
  };
  for (const Case& c : {Case{3, WeiboFriendViewCtl::kUnboundAlert}, Case{2, WeiboFriendViewCtl::kUnboundAlert},
                        Case{0, WeiboFriendViewCtl::kSwitchedOffAlert}}) {
    SCOPED_TRACE(c.tab);
    kit::AlertView::clearShownLog();
    // Queued before the tab change, so the alert finds its answer waiting; 0 is its one button.
    kit::AlertView::queueAnswer(0);
    picker_->seg_ctrl_change(c.tab);
    ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
    EXPECT_EQ(kit::AlertView::shownLog().front().title, c.alert);
    EXPECT_EQ(kit::AlertView::shownLog().front().buttons, std::vector<std::string>{"确定"});
    // The alert has to be gone before the next round, which counts on finding a single one.
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
    // A refused tab must not become the chosen one, even after its alert is answered.
    EXPECT_EQ(picker_->default_idx(), 1);
  }
  // The tab shown: nothing happens, and the choice of a usable tab is kept for next time.
  kit::AlertView::clearShownLog();
  ASSERT_TRUE(kit::simulate::tap(*picker_->networkTab(1)));
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  // Neither the three refused tabs nor the tap on the tab already shown writes a saved choice.
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue(WeiboFriendViewCtl::kSelectedTabKey));
}

TEST_F(WeiboFriendViewCtlTest, RecentAndFollowedListsAsTreeDumps) {
  seedFriends();
  std::vector<FriendWrapper> mentioned{FriendWrapper("1", "Ann", "VANU_v_1.jpg", false)};
  mentioned.front().partner_name = "VANU";
  // The recent list is built from friends marked in the cache, so one is marked before the picker
  // opens.
  ASSERT_TRUE(DBOper::import_select_friends({{"VANU", "v"}}, mentioned));
  kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(0));
  makePicker();
  open();
  ASSERT_TRUE(picker_->isRecentMode());
  // The recent list has no letter index; the followed list below has one.
  EXPECT_TRUE(kit::sectionIndexTitles(*picker_->table()).empty());
  // The comparison returns a description of the differences, so an empty text means the dump
  // matches the file.
  EXPECT_EQ(kit::simulate::compareWithFile(picker_->view().dumpTree(),
                                           expectedPath("share/atfriends/expected/picker_recent.txt")),
            "");
  showFollowed();
  // One entry for each section in use, with "#" ahead of the letters: 8号 goes under #, Ann under
  // A, Same under S and 王五 under W.
  EXPECT_EQ(kit::sectionIndexTitles(*picker_->table()), (std::vector<std::string>{"#", "A", "S", "W"}));
  EXPECT_EQ(kit::simulate::compareWithFile(picker_->view().dumpTree(),
                                           expectedPath("share/atfriends/expected/picker_followed.txt")),
            "");
}

TEST_F(WeiboFriendViewCtlTest, PicksAreUniqueAcrossNetworksAndConfirmPutsThemFirst) {
  seedFriends();
  kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(0));
  makePicker();
  open();
  // The picker opens on the recent list, which is empty here, so the followed list has to be
  // chosen before a friend can be tapped.
  showFollowed();
  ASSERT_TRUE(tapFriend("42"));
  ASSERT_TRUE(tapFriend("2"));
  ASSERT_TRUE(kit::simulate::tap(*picker_->networkTab(1)));
  showFollowed();
  ASSERT_TRUE(tapFriend("42"));  // the same id under Sina Weibo: not picked twice
  ASSERT_TRUE(tapFriend("7"));
  // Four taps leave three picks, in the order of tapping, and the shared id stays with the network
  // where it was picked first.
  EXPECT_EQ(picks(), (std::vector<std::string>{"VANU:42", "VANU:2", "sina:7"}));

  picker_->save();
  ASSERT_EQ(receiver_.received.size(), 1u);
  const auto& sent = receiver_.received.front();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(textOf(sent[0], "partner_name"), "VANU");
  EXPECT_EQ(textOf(sent[0], "name"), "Same");
  EXPECT_EQ(textOf(sent[2], "partner_name"), "sina");
  // Friends go to the front one after the other, so the later pick, 2, ends up ahead of 42.
  EXPECT_EQ(picker_->recentFriends("VANU").front()->friend_uid, "2");
  EXPECT_EQ(picker_->recentFriends("VANU").size(), 2u);
  // The mark may reach the cache after save() has returned, so the row is polled.
  ASSERT_TRUE(spinUntil([] {
    auto rows = DBOper::get_friends("sina_s");
    return rows &&
           std::any_of(rows->begin(), rows->end(), [](const FriendRow& r) { return r.uid == "7" && r.beSelected; });
  }));

  // Back restores the picks of the moment the screen appeared.
  open();
  // The last visit ended on the Sina Weibo tab.
  ASSERT_TRUE(kit::simulate::tap(*picker_->networkTab(0)));
  // Friend 1 is not among the recent ones, so this tap works only because the Vanu tab still shows
  // its followed list from the first visit.
  ASSERT_TRUE(tapFriend("1"));
  // One new friend and one already ticked are tapped, so cancelling has to undo two kinds of
  // change.
  ASSERT_TRUE(tapFriend("42"));
  picker_->cancel();
  EXPECT_EQ(picks(), (std::vector<std::string>{"VANU:42", "VANU:2", "sina:7"}));
  // The flag on the records must be restored along with the list, or the ticks drawn in the rows
  // would disagree with the picks.
  for (const auto& record : picker_->allSelectFriends()) EXPECT_TRUE(record->is_selected);

  // Confirming a friend again moves it to the front, once.
  open();
  picker_->save();
  EXPECT_EQ(picker_->recentFriends("VANU").size(), 2u);
  EXPECT_EQ(picker_->recentFriends("VANU").front()->friend_uid, "2");
}

TEST_F(WeiboFriendViewCtlTest, AnUncachedNetworkLoadsThenShowsFromMemoryWithItsAvatarsFetchedOnce) {
  testsupport::RecipeStandin recipe;
  kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(0));
  makePicker();
  picker_->setVanuUid("3001");
  open();
  // Checked right after opening, before the event loop gets a chance to deliver the reply.
  EXPECT_TRUE(picker_->freshing());
  EXPECT_EQ(picker_->refreshHeader()->state(), kit::RefreshState::Loading);
  ASSERT_TRUE(spinUntil([&] { return !picker_->freshing(); }));
  EXPECT_EQ(picker_->refreshHeader()->state(), kit::RefreshState::Normal);
  ASSERT_FALSE(picker_->allKeys().at("VANU").empty());
  showFollowed();
  // Adds one for each request whose path contains the avatar folder; the comparison with npos
  // counts as 1 or 0.
  const auto avatarsAsked = [&] {
    std::size_t count = 0;
    for (const auto& r : recipe.requests().all()) count += r.path.find("/avatars/") != std::string::npos;
    return count;
  };
  ASSERT_TRUE(
      spinUntil([&] { return avatarsAsked() > 0 && !kit::files::list(*atfriends::getWeiboImgFolder())->empty(); }));
  // Saving the file and marking the row are separate steps, so each is waited for.
  ASSERT_TRUE(spinUntil([&] {
    auto rows = DBOper::get_friends("VANU_3001");
    return rows && std::any_of(rows->begin(), rows->end(), [](const FriendRow& r) { return r.has_img; });
  }));
  // Every avatar the shown rows asked for has been answered and stored.
  ASSERT_TRUE(spinUntil([&] { return !picker_->fetchingAvatars(); }));
  // Counted after the downloads have settled; a late one would otherwise look like a request made
  // by the second visit.
  const std::size_t asked = avatarsAsked();
  // As many files as requests means that no avatar was asked for twice and none was answered
  // without being stored.
  EXPECT_EQ(kit::files::list(*atfriends::getWeiboImgFolder())->size(), asked);

  // A second visit: from memory, no fetch, no avatar asked again.
  back();
  open();
  EXPECT_FALSE(picker_->freshing());
  // Draws the rows again, giving the picker every chance to ask for an avatar it should already
  // have.
  picker_->table()->reloadData();
  kit::simulate::layoutAll();
  // Drawing the rows is what would queue a download, so none queued now means none will be asked.
  EXPECT_FALSE(picker_->fetchingAvatars());
  EXPECT_EQ(recipe.requests().withPathEnding("get_user_follow.php").size(), 1u);
  EXPECT_EQ(avatarsAsked(), asked);
}

// A fetch that fails (the community down or refusing the list, a partner answering with an error)
// says so where the list would be, never as an empty list, and a tap there asks again: a good
// answer fills the list, another failure says so again.
TEST_F(WeiboFriendViewCtlTest, AFailedFetchSaysSoAndATapOnTheNoticeAsksAgain) {
  testsupport::RecipeStandin recipe;
  testsupport::SinaStandin sina;
  testsupport::TencentStandin tencent;
  const std::string sinaUid = logInToSina(sina);
  const auto tencentGrant = testsupport::logInToTencent(tencent);
  ASSERT_TRUE(tencentGrant);
  const std::string tencentName = tencentGrant->name;
  engine_test::ClosedPort closed;
  const auto asked = [](standins::RequestLog& log, const char* path) {
    return [&log, path] { return log.withPathEnding(path).size(); };
  };
  struct Case {
    const char* name;
    int tab;
    std::string vanuUid;
    std::function<void()> breakIt, mendIt;
    std::function<std::size_t()> asked;
    bool mended;
  };
  // The partners' fault applies to one request, so the second try succeeds with nothing to mend.
  // The community's host has to be pointed back by hand, and an unknown user is refused again,
  // which is the case where the notice must return.
  const Case cases[] = {
      {"the community down", atfriends::kVanuIndex, standins::recipe::kSampleVanuId,
       [&] { kit::Settings::setOverride("recipe.host_wifi", "127.0.0.1:" + std::to_string(closed.port())); },
       [&] { kit::Settings::setOverride("recipe.host_wifi", recipe.wifiHost()); },
       asked(recipe.requests(), "get_user_follow.php"), true},
      {"the community refusing the list (0005)", atfriends::kVanuIndex, "no-such-user", [] {}, [] {},
       asked(recipe.requests(), "get_user_follow.php"), false},
      {"Sina Weibo answering 500", atfriends::kSinaIndex, "",
       [&] {
         sina.misbehaviour().add({standins::Fault::Status, {}, "friendships/friends", 1, 500});
       },
       [] {}, asked(sina.requests(), "friendships/friends.json"), true},
      {"Tencent Weibo answering 500", atfriends::kQqIndex, "",
       [&] {
         tencent.misbehaviour().add({standins::Fault::Status, {}, "friends/idollist", 1, 500});
       },
       [] {}, asked(tencent.requests(), "friends/idollist"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt();
    kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(c.tab));
    makePicker();
    picker_->setVanuUid(c.vanuUid);
    picker_->setSinaUid(sinaUid);
    picker_->setQqUid(tencentName);
    // makePicker() leaves Tencent Weibo unbound, so its tab would not be opened without this.
    picker_->setAtEnable(2, true, true);
    open();
    ASSERT_EQ(picker_->default_idx(), c.tab);
    ASSERT_TRUE(spinUntil([&] { return !picker_->freshing(); }));
    kit::simulate::layoutAll();
    ASSERT_NE(failureNotice(), nullptr) << picker_->view().dumpTree();
    // The list has no rows, which is why the notice is needed to tell a failure from having no
    // friends.
    EXPECT_EQ(picker_->table()->numberOfRows(0), 0);

    c.mendIt();
    const std::size_t before = c.asked();
    ASSERT_TRUE(kit::simulate::tap(*failureNotice()));
    EXPECT_EQ(failureNotice(), nullptr) << "the header shows the load under way";
    EXPECT_TRUE(picker_->freshing());
    // Waiting for the loading to end is not enough by itself; the higher count proves that the tap
    // sent a new request.
    ASSERT_TRUE(spinUntil([&] { return c.asked() > before && !picker_->freshing(); }));
    kit::simulate::layoutAll();
    if (c.mended) {
      EXPECT_FALSE(picker_->allKeys().at(DBOper::networkNames()[static_cast<std::size_t>(c.tab)]).empty());
      EXPECT_EQ(failureNotice(), nullptr);
    } else {
      EXPECT_NE(failureNotice(), nullptr);
    }
    back();
  }
}

// A refresh whose request (carrying the account's token and user id) is answered with a redirect to
// another origin, as a captive portal does, sends nothing there: the fetch fails, the list shown
// stays, and a notice says it was not brought up to date.
TEST_F(WeiboFriendViewCtlTest, ARefreshRedirectedToAnotherOriginSendsNothingThereAndSaysSo) {
  testsupport::RecipeStandin elsewhere;  // the other origin, recording what reaches it
  testsupport::RecipeStandin community;  // made second: the settings point at it
  testsupport::SinaStandin sina;
  testsupport::TencentStandin tencent;
  const std::string sinaUid = logInToSina(sina);
  const auto tencentGrant = testsupport::logInToTencent(tencent);
  ASSERT_TRUE(tencentGrant);
  const struct {
    const char* name;
    int tab;
    standins::Misbehaviours& switches;
    const char* path;
  } networks[] = {{"the community", atfriends::kVanuIndex, community.misbehaviour(), "get_user_follow.php"},
                  {"Sina Weibo", atfriends::kSinaIndex, sina.misbehaviour(), "friendships/friends.json"},
                  {"Tencent Weibo", atfriends::kQqIndex, tencent.misbehaviour(), "friends/idollist"}};
  for (const auto& network : networks) {
    // Loaded once, so that a list is shown when the refresh fails.
    kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(network.tab));
    makePicker();
    picker_->setVanuUid(standins::recipe::kSampleVanuId);
    picker_->setSinaUid(sinaUid);
    picker_->setQqUid(tencentGrant->name);
    picker_->setAtEnable(2, true, true);
    open();
    ASSERT_TRUE(spinUntil([&] { return !picker_->freshing(); }));
    const std::string key = DBOper::networkNames()[static_cast<std::size_t>(network.tab)];
    ASSERT_FALSE(picker_->allKeys().at(key).empty()) << network.name;
    // Clients treat these codes differently: 307 and 308 keep the method and body, while 301, 302
    // and 303 may turn a POST into a GET. Each is therefore tried with each network.
    for (int status : {301, 302, 303, 307, 308}) {
      SCOPED_TRACE(std::string(network.name) + " " + std::to_string(status));
      // Emptied for each status, so that exactly one notice is expected below.
      kit::ProgressHud::clearFinishedLog();
      // The count of -1 keeps the redirect in place for every sending, including a repeated one,
      // until the switches are cleared after the fetch.
      standins::Misbehaviour redirect{standins::Fault::Redirect, {}, network.path, -1, status};
      redirect.location = "http://" + elsewhere.wifiHost();
      network.switches.add(redirect);
      picker_->releasePull(-70);
      ASSERT_TRUE(spinUntil([&] { return !picker_->freshing(); }));
      network.switches.clear();
      // The test asks for no request at all, not merely for one without the token.
      EXPECT_EQ(elsewhere.requests().count(), 0u) << "the token reached another origin";
      EXPECT_EQ(kit::ProgressHud::finishedLog(), std::vector<std::string>{WeiboFriendViewCtl::kRefreshFailed});
      EXPECT_FALSE(picker_->allKeys().at(key).empty()) << "the list shown was dropped";
    }
    back();
  }
}

TEST_F(WeiboFriendViewCtlTest, APullDropsEveryPickAndEndsItsLoadingEvenWhenTheFetchFails) {
  seedFriends();  // and no Sina Weibo client: the refetch fails
  kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(0));
  makePicker();
  open();
  showFollowed();
  ASSERT_TRUE(tapFriend("1"));
  ASSERT_TRUE(kit::simulate::tap(*picker_->networkTab(1)));
  showFollowed();
  ASSERT_TRUE(tapFriend("7"));
  ASSERT_EQ(picks().size(), 2u);
  // Copies the list of shared records before the pull. The picker drops its own list, and this
  // copy is what lets the flags on the records be checked afterwards.
  auto ticked = picker_->allSelectFriends();

  picker_->releasePull(-70);
  // Just the Sina Weibo list was pulled, yet the Vanu pick goes too: a pull clears picks across
  // networks.
  EXPECT_TRUE(picks().empty());
  for (const auto& record : ticked) EXPECT_FALSE(record->is_selected);
  EXPECT_TRUE(picker_->freshing());
  // The refetch fails for lack of a client, and the loading state must still end, or the header
  // would stay in it for good.
  ASSERT_TRUE(spinUntil([&] { return !picker_->freshing(); }));
}

TEST_F(WeiboFriendViewCtlTest, StoredListsAndRecentListsComeBackAsTheyWere) {
  EXPECT_FALSE(WeiboFriendViewCtl::sync_friend_selected_disk({}, "sina", false));  // nothing stored yet
  auto ann = std::make_shared<FriendWrapper>("1", "Ann", "sina_s_1.jpg", true);
  ann->partner_name = "sina";
  ann->has_been_selected = true;
  // With true the list is stored and the result is what can be read back; with false, as in the
  // first call, nothing is stored and the result is empty when no list exists.
  auto read = WeiboFriendViewCtl::sync_friend_selected_disk({ann}, "sina", true);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u);
  // Comparing the archived forms checks everything that is written, so a field lost on the way
  // would show.
  EXPECT_EQ(read->front()->archived(), ann->archived());
  // A network name that contains a path is refused, even though the same list was stored under
  // "sina".
  EXPECT_FALSE(WeiboFriendViewCtl::sync_friend_selected_disk({ann}, "../sina", true));

  seedFriends();
  std::vector<FriendWrapper> mentioned{FriendWrapper("7", "Cat", "sina_s_7.jpg", false)};
  mentioned.front().partner_name = "sina";
  ASSERT_TRUE(DBOper::import_select_friends({{"sina", "s"}}, mentioned));
  makePicker();
  // Builds the recent lists without opening the screen.
  picker_->tbl_data_init_select();
  ASSERT_EQ(picker_->recentFriends("sina").size(), 1u);
  // Cat is marked in the cache, while Ann was in the list stored on disk above. The single entry
  // shows that the cache's marks decide here.
  EXPECT_EQ(picker_->recentFriends("sina").front()->friend_name, "Cat");
  EXPECT_TRUE(picker_->recentFriends("VANU").empty());
}

TEST_F(WeiboFriendViewCtlTest, TheTabletLayoutHasItsOwnSizes) {
  // Sets the phone layout again in its destructor, so it also happens when a failed assertion
  // leaves the test early.
  struct PhoneAgain {
    ~PhoneAgain() { kit::Application::shared()->setOptions({.idiom = kit::Idiom::Phone}); }
  } phoneAgain;
  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  seedFriends();
  kit::UserDefaults::standard().set(WeiboFriendViewCtl::kSelectedTabKey, kit::Value(0));
  makePicker();
  open();
  picker_->seg_ctrl_select_change(false);  // the phone-sized test window does not reach the tab
  kit::simulate::layoutAll();
  // The table starts where the sub-tabs end: 72 + 35 = 107.
  EXPECT_EQ(picker_->table()->frame(), (kit::Rect{0, 107, 540, 399}));
  // The tab ends at 504 + 156 = 660, past the layout's width of 540.
  EXPECT_EQ(picker_->networkTab(3)->frame(), (kit::Rect{504, 20, 156, 42}));  // partly beyond the edge
  // The right half of the 540 points: it begins at 270 and is 270 wide.
  EXPECT_EQ(picker_->followedTab()->frame(), (kit::Rect{270, 72, 270, 35}));
  EXPECT_DOUBLE_EQ(picker_->table()->rectForRow({0, 0}).height(), 60);
  const kit::View* marker = picker_->followedTab()->viewWithTag(2000);
  ASSERT_NE(marker, nullptr);
  // Centred under the tab's text: 39 + 192 + 39 = 270, the width of the tab.
  EXPECT_EQ(marker->frame(), (kit::Rect{39, 32, 192, 1}));
}

}  // namespace

// The tablet settings panel: rows from the share-account store, each account bound and unbound
// with its records, defaults and keychain entries, "取消" changing nothing, clearing the cache, the
// review link and the About page.

#include <gtest/gtest.h>

#include "TabletFixture.h"
#include "kit/Keychain.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "recipe/Community.h"
#include "net/VanuUtils.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "screens/IntroductionViewController.h"
#include "screens/MoreViewController.h"
#include "share/RegViewController.h"
#include "share/ShareInfoDao.h"
#include "share/UserDatabase.h"
#include "store/DiskCache.h"
#include "support/CommunitySignUp.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "tablet/screens/MainViewController_iPad.h"
#include "ui/CustomStatusBar.h"
#include "ui/MyBarButtonItem.h"
#include "ui/LinkOpening.h"
#include "tablet/screens/MoreViewController_iPad.h"

namespace tablettest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Panel = MoreViewController_iPad;

// A partner client that answers its log-in at once, as told.
class FakeBinding : public PartnerAccountBinding {
 public:
  void logIn(kit::ViewController&, std::function<void(const PartnerSession&)> succeeded, PartnerLogInFailed failed,
             std::function<void()>) override {
    ++logIns;
    if (succeed)
      succeeded(session);
    else
      failed({.reason = "腾讯微博登录失败: 网络错误"});
  }
  bool logOut() override {
    ++logOuts;
    return logOutAnswer;
  }
  PartnerSession session{"token-1", "refresh-1", "uid-1", "open-1", "app-1", 1900000000};
  bool succeed = true;
  bool logOutAnswer = true;
  int logIns = 0, logOuts = 0;
};

class MoreViewController_iPadTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    ASSERT_TRUE(share::initUserDb());
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone}) {
      auto binding = std::make_shared<FakeBinding>();
      fakes_[account] = binding;
      PartnerAccounts::setBinding(account, binding);
    }
  }
  void TearDown() override {
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone})
      PartnerAccounts::setBinding(account, nullptr);
    window().setRootViewController(nullptr);
    nav_.reset();
    panel_.reset();
    home_.reset();
    TabletTest::TearDown();
  }
  Panel& open() {
    panel_ = std::make_shared<Panel>();
    nav_ = std::make_shared<kit::NavigationController>(panel_);
    window().setRootViewController(nav_);
    panel_->view().layoutIfNeeded();
    return *panel_;
  }
  // The row's state text and its mark.
  std::pair<std::string, std::string> row(int r) {
    auto cell = panel_->cellForRow(panel_->tableView(), {0, r});
    auto* state = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3));
    auto* icon = dynamic_cast<kit::ImageView*>(cell->contentView().viewWithTag(1));
    return {state ? state->text() : "", icon ? kit::imageName(icon->image()) : ""};
  }
  // What the row on screen says (not a cell made afresh for the question).
  std::string shownState(int r) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = panel_->tableView().cellForRow({0, r});
    auto* state = cell ? dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
    return state ? state->text() : "<no row>";
  }
  // Selects a row; `answer` is the button pressed on the alert it raises (none expected: -1).
  void select(int r, int answer = -1) {
    if (answer >= 0) kit::AlertView::queueAnswer(answer);
    panel_->didSelectRow(panel_->tableView(), {0, r});
    // Queued answers press their button on the next turn of the loop.
    if (answer >= 0) {
      EXPECT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
    }
  }
  bool tapRow(int r) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = panel_->tableView().cellForRow({0, r});
    return cell && kit::simulate::tap(*cell);
  }
  // The home screen (made once) and its "更多" tapped: the panel in its popover, or nullptr.
  Panel* openFromHome() {
    if (!home_) {
      home_ = std::make_shared<MainViewController_iPad>();
      nav_ = std::make_shared<kit::NavigationController>(home_);
      window().setRootViewController(nav_);
    }
    kit::simulate::layoutAll();
    auto* more = dynamic_cast<MyBarButtonItem*>(home_->navigationItem().rightBarButtonItem());
    if (!more || !more->button() || !kit::simulate::tap(*more->button()) || !testsupport::pastDoubleClick())
      return nullptr;
    kit::Popover* popover = home_->popoverController();
    auto* stack = popover ? dynamic_cast<kit::NavigationController*>(&popover->contentViewController()) : nullptr;
    auto* panel = stack ? dynamic_cast<Panel*>(stack->topViewController()) : nullptr;
    if (!panel) return nullptr;
    panel_ = std::static_pointer_cast<Panel>(panel->shared_from_this());
    kit::simulate::layoutAll();
    return panel;
  }
  // The panel's × in its bar.
  bool tapClose() {
    kit::simulate::layoutAll();
    auto* close = dynamic_cast<MyBarButtonItem*>(panel_->navigationItem().rightBarButtonItem());
    return close && close->button() && kit::simulate::tap(*close->button());
  }
  static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
  FakeBinding& fake(PartnerAccount a) { return *fakes_[a]; }

  std::shared_ptr<Panel> panel_;
  std::shared_ptr<MainViewController_iPad> home_;
  std::shared_ptr<kit::NavigationController> nav_;
  std::map<PartnerAccount, std::shared_ptr<FakeBinding>> fakes_;
};

TEST_F(MoreViewController_iPadTest, RowsShowTheStoredAccounts) {
  ShareInfoDao store;
  ASSERT_TRUE(store.insert({"sina", "t", "", "oauth", "9", true, true}));
  ASSERT_TRUE(store.insert({"qzone", "t", "o", "oauth", "o", false, false}));
  Panel& panel = open();
  EXPECT_EQ(panel.numberOfRows(panel.tableView(), 0), 7);
  EXPECT_EQ(row(0), (std::pair<std::string, std::string>{"未绑定", "vanu_no_ipad.png"}));
  EXPECT_EQ(row(1), (std::pair<std::string, std::string>{"已绑定", "sharesina_yes_ipad.png"}));
  EXPECT_EQ(row(2), (std::pair<std::string, std::string>{"未绑定", "qq_no_ipad.png"}));
  EXPECT_EQ(row(3), (std::pair<std::string, std::string>{"未绑定", "qzone_no_ipad.png"}));
  auto cell = panel.cellForRow(panel.tableView(), {0, 5});
  EXPECT_EQ(dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(2))->text(), "评分");
}

TEST_F(MoreViewController_iPadTest, SinaBindsAndUnbindsWhole) {
  Panel& panel = open();
  select(1);
  EXPECT_EQ(fake(PartnerAccount::Sina).logIns, 1);
  EXPECT_EQ(row(1).first, "已绑定");
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", "token-1", "", "oauth", "uid-1", true, true}));
  EXPECT_TRUE(defaults().hasValue("sina-weibo-oauth-expireTime"));

  select(1, 0);  // "取消"
  EXPECT_EQ(row(1).first, "已绑定");
  select(1, 1);
  EXPECT_EQ(row(1).first, "未绑定");
  EXPECT_FALSE(defaults().hasValue("sina-weibo-oauth-expireTime"));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", "", "", "", "", false, false}));
  EXPECT_EQ(panel.shareInfo()[Panel::kSina].on, false);
}

TEST_F(MoreViewController_iPadTest, TencentWeiboStaysBoundWhenItsClientCannotLogOut) {
  open();
  select(2);
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"), (ShareInfo{"qq", "qq", "qq", "oauth", "open-1", true, true}));
  EXPECT_EQ(defaults().doubleForKey("qq-expireTime"), 1900000000);
  fake(PartnerAccount::TencentWeibo).logOutAnswer = false;
  select(2, 1);
  EXPECT_EQ(row(2).first, "已绑定");
  EXPECT_TRUE(defaults().hasValue("qq-expireTime"));
  fake(PartnerAccount::TencentWeibo).logOutAnswer = true;
  select(2, 1);
  EXPECT_EQ(row(2).first, "未绑定");
  EXPECT_FALSE(defaults().hasValue("qq-expireTime"));
  // A failed log-in changes nothing, and says why.
  fake(PartnerAccount::TencentWeibo).succeed = false;
  kit::AlertView::clearShownLog();
  select(2);
  EXPECT_EQ(row(2).first, "未绑定");
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录失败");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "腾讯微博登录失败: 网络错误");
}

TEST_F(MoreViewController_iPadTest, QZoneUnbindingRemovesAllFourCredentials) {
  open();
  select(3);
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qzone"),
            (ShareInfo{"qzone", "token-1", "open-1", "oauth", "open-1", true, true}));
  // What a log-in leaves, and a token an older version wrote to the defaults.
  ASSERT_TRUE(
      kit::Keychain::setSecret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey, "token-1"));
  const std::vector<const char*> keys{"qzone-access_token", "qzone-expiration_date", "qzone-openid",
                                      "qzone-local_appid"};
  for (const char* key : keys) defaults().set(key, std::string("v"));

  select(3, 0);  // "取消"
  EXPECT_EQ(row(3).first, "已绑定");
  EXPECT_TRUE(kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey));
  EXPECT_EQ(fake(PartnerAccount::QZone).logOuts, 0);

  select(3, 1);
  EXPECT_EQ(fake(PartnerAccount::QZone).logOuts, 1);
  EXPECT_EQ(row(3).first, "未绑定");
  EXPECT_FALSE(kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey));
  for (const char* key : keys) EXPECT_FALSE(defaults().hasValue(key)) << key;
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qzone"), (ShareInfo{"qzone", "", "", "", "", false, false}));
}

// The composer's log-in against the community routes of the recipe stand-in.
// Without a community account its row offers "请登录或注册"; "注册" opens the sign-up screen.
TEST_F(MoreViewController_iPadTest, TheCommunityRowOffersTheSignUpScreen) {
  RegViewController::registerScreen();
  open();
  ASSERT_TRUE(tapRow(0));
  ASSERT_EQ(kit::ActionSheet::shownLog().size(), 1u);
  EXPECT_EQ(kit::ActionSheet::shownLog()[0].title, "请登录或注册");
  ASSERT_TRUE(uitest::tapSheetButton("注册"));
  auto* signUpNav = dynamic_cast<kit::NavigationController*>(nav_->presentedViewController());
  ASSERT_NE(signUpNav, nullptr);
  EXPECT_NE(dynamic_cast<RegViewController*>(signUpNav->topViewController()), nullptr);
  EXPECT_EQ(panel_->quickComposer(), nullptr);
}

// A sign-up signs the user in: the panel's community row says so as the sign-up screen goes.
TEST_F(MoreViewController_iPadTest, ASignUpShowsTheCommunityBoundAtOnce) {
  RegViewController::registerScreen();
  open();
  ASSERT_EQ(shownState(0), "未绑定");
  ASSERT_TRUE(tapRow(0));
  ASSERT_TRUE(uitest::tapSheetButton("注册"));
  ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(*nav_));
  ASSERT_TRUE(spinUntil([&] { return nav_->presentedViewController() == nullptr && !VanuUtils::loginId().empty(); }));
  EXPECT_EQ(shownState(0), "已绑定");
  // The sign-up's own notice follows a second later: answered here, not in the next test.
  ASSERT_TRUE(spinUntil([] {
    for (kit::AlertView* alert : kit::AlertView::visibleAlerts())
      if (alert->title() == RegViewController::kSucceeded) return true;
    return false;
  }));
  dismissOverlays();
}

TEST_F(MoreViewController_iPadTest, TheCommunityAccountBindsThroughTheComposerAndUnbindsItsPassword) {
  Panel& panel = open();
  ASSERT_TRUE(tapRow(0));
  ASSERT_TRUE(uitest::tapSheetButton("登录"));
  BlogQuickSendViewController* composer = panel.quickComposer();
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->view().superview(), &panel.view());  // over the list
  EXPECT_EQ(dynamic_cast<kit::Label*>(panel.navigationItem().titleView())->text(), "登录Vanu");
  composer->nameField()->setText(standins::recipe::kSampleName);
  composer->passwordField()->setText(standins::recipe::kSamplePassword);
  ASSERT_TRUE(
      kit::simulate::tap(*composer->vanuSignInView()->viewWithTag(BlogQuickSendViewController::kLoginButtonTag)));
  ASSERT_TRUE(spinUntil([&] { return seen(panel.quickComposer()) == nullptr; }));
  EXPECT_EQ(panel.view().subviews().size(), 1u);  // the list alone
  EXPECT_EQ(dynamic_cast<kit::Label*>(panel.navigationItem().titleView())->text(), "分享设置");
  EXPECT_EQ(row(0), (std::pair<std::string, std::string>{"已绑定", "vanu_yes_ipad.png"}));
  EXPECT_EQ(defaults().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
  const std::string name = defaults().stringForKey("vanu_name");

  select(0, 1);
  EXPECT_EQ(row(0).first, "未绑定");
  for (const char* key : {"vanu_uid", "vanu_psw", "vanu_password"}) EXPECT_EQ(defaults().stringForKey(key), "") << key;
  EXPECT_EQ(defaults().stringForKey("vanu_name"), name);
  EXPECT_EQ(VanuUtils::password(), "");
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("vanu"), (ShareInfo{"vanu", "", "", "", "", false, false}));
}

TEST_F(MoreViewController_iPadTest, OfflineALogInOnlyAlerts) {
  open();
  setNetwork("none");
  select(1);
  EXPECT_EQ(fake(PartnerAccount::Sina).logIns, 0);
  EXPECT_EQ(alertsTitled(Panel::kNoNetworkTitle), 1);
}

// A partner client whose log-in answers only when the test says.
class HeldBinding : public PartnerAccountBinding {
 public:
  void logIn(kit::ViewController&, std::function<void(const PartnerSession&)> onSession, PartnerLogInFailed onFailure,
             std::function<void()> onExpiry) override {
    ++logIns;
    succeeded = std::move(onSession);
    failed = std::move(onFailure);
    expired = std::move(onExpiry);
  }
  bool logOut() override { return true; }
  std::function<void(const PartnerSession&)> succeeded;
  PartnerLogInFailed failed;
  std::function<void()> expired;
  int logIns = 0;
};

// While a log-in is under way its row says so and a tap starts no other (it asks whether to stop
// waiting; the user waits on). Whatever the partner
// answers once the panel has closed is stored all the same and told over whatever is up, naming
// the network (and, under the sanitizers, touches nothing of the panel that is gone): the panel let
// go, or closed with its × on the home screen, whose popover keeps it (hidden, alive).
TEST_F(MoreViewController_iPadTest, AnAnswerAfterThePanelClosedIsStoredAndTold) {
  const ShareInfo unbound{"sina", "", "", "oauth", "uid-0", false, false};
  struct Case {
    const char* ending;
    std::function<void(HeldBinding&)> answer;
    ShareInfo stored;
    std::vector<std::string> notices;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {"session",
       [](HeldBinding& b) { b.succeeded(PartnerSession{.accessToken = "token-9", .userId = "uid-9"}); },
       ShareInfo{"sina", "token-9", "", "oauth", "uid-9", true, true},
       {"已绑定新浪微博"},
       {}},
      {"failure", [](HeldBinding& b) { b.failed({.reason = "新浪微博登录失败"}); }, unbound, {}, {"新浪微博登录失败"}},
      {"expiry", [](HeldBinding& b) { b.expired(); }, unbound, {}, {"新浪微博的授权已失效，请重新绑定"}},
  };
  for (const bool onHome : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(onHome ? "closed with its x on the home screen, " : "let go, ") + c.ending);
      kit::AlertView::clearShownLog();
      CustomStatusBar::sharedInstance().clearShownLog();
      ASSERT_TRUE(ShareInfoDao().insert(unbound));
      auto held = std::make_shared<HeldBinding>();
      PartnerAccounts::setBinding(PartnerAccount::Sina, held);
      if (onHome) {
        ASSERT_TRUE(openFromHome());
      } else {
        open();
      }
      ASSERT_TRUE(tapRow(1));
      ASSERT_TRUE(held->succeeded && held->failed && held->expired);
      EXPECT_EQ(shownState(1), PartnerAccounts::kLoggingInState);
      kit::AlertView::queueAnswer(0);  // asked whether to stop waiting: 继续等待
      ASSERT_TRUE(tapRow(1));
      ASSERT_TRUE(
          spinUntil([] { return kit::AlertView::visibleAlerts().empty() && !kit::AlertView::shownLog().empty(); }));
      EXPECT_EQ(kit::AlertView::shownLog().back().title, "新浪微博正在绑定");
      EXPECT_EQ(held->logIns, 1) << "a second log-in started";
      EXPECT_EQ(shownState(1), PartnerAccounts::kLoggingInState);
      kit::AlertView::clearShownLog();

      const std::weak_ptr<Panel> closed = panel_;
      if (onHome) {
        ASSERT_TRUE(tapClose());
        ASSERT_FALSE(home_->popoverController()->isPopoverVisible());
        panel_.reset();
        ASSERT_FALSE(closed.expired()) << "the home's popover keeps its panel";
      } else {
        window().setRootViewController(nullptr);
        nav_.reset();
        panel_.reset();
        ASSERT_TRUE(spinUntil([&] { return closed.expired(); }));
      }
      c.answer(*held);

      EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), c.stored);
      EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), c.notices);
      std::vector<std::string> alerts;
      for (const auto& shown : kit::AlertView::shownLog()) alerts.push_back(shown.message);
      EXPECT_EQ(alerts, c.alerts);
      dismissOverlays();
      if (onHome) {
        ASSERT_TRUE(openFromHome());
      } else {
        open();
      }
      EXPECT_EQ(shownState(1), c.stored.on ? "已绑定" : "未绑定");
      if (onHome) {
        ASSERT_TRUE(tapClose());
      }
    }
  }
}

// The community's log-in in the composer over the list, held at the service while the panel is
// closed with its ×: the home's popover keeps the panel, and the composer in it, alive and hidden.
// The answer is stored and told over the home as a log-in left is, naming the community.
TEST_F(MoreViewController_iPadTest, ACommunityLogInWhosePanelClosedIsTold) {
  const struct {
    const char* ending;
    const char* password;
    std::vector<std::string> notices;
    std::vector<std::string> alertTitles;
  } cases[] = {
      // Refused first: the accepted one leaves the community bound.
      {"refused", "wrong-password", {}, {BlogQuickSendViewController::kLogInFailedAlone}},
      {"accepted", standins::recipe::kSamplePassword, {BlogQuickSendViewController::kLoggedInAlone}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "login_md5"});
    const std::size_t logInsBefore = requestsEnding("login_md5.php");
    Panel* panel = openFromHome();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(tapRow(0));
    ASSERT_TRUE(uitest::tapSheetButton("登录"));
    BlogQuickSendViewController* composer = panel->quickComposer();
    ASSERT_NE(composer, nullptr);
    composer->nameField()->setText(standins::recipe::kSampleName);
    composer->passwordField()->setText(c.password);
    ASSERT_TRUE(
        kit::simulate::tap(*composer->vanuSignInView()->viewWithTag(BlogQuickSendViewController::kLoginButtonTag)));
    ASSERT_TRUE(spinUntil([&] { return seen(requestsEnding("login_md5.php")) == logInsBefore + 1; }));

    ASSERT_TRUE(tapClose());
    ASSERT_FALSE(home_->popoverController()->isPopoverVisible());
    standin().misbehaviour().clear();
    ASSERT_TRUE(spinUntil([&] {
      return seen(CustomStatusBar::sharedInstance().shownLog().size() + kit::AlertView::shownLog().size()) > 0u;
    }));

    EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), c.notices);
    std::vector<std::string> titles;
    for (const auto& shown : kit::AlertView::shownLog()) titles.push_back(shown.title);
    EXPECT_EQ(titles, c.alertTitles);
    dismissOverlays();
    ASSERT_TRUE(openFromHome());
    EXPECT_EQ(shownState(0), c.notices.empty() ? "未绑定" : "已绑定");
    ASSERT_TRUE(tapClose());
  }
}

TEST_F(MoreViewController_iPadTest, ClearingTheCacheReviewAndAbout) {
  DiskCache& cache = DiskCache::sharedCache();
  ASSERT_TRUE(cache.setString("k", "v"));
  open();
  select(4, 0);
  EXPECT_TRUE(cache.hasCacheForKey("k"));
  select(4, 1);
  ASSERT_TRUE(spinUntil([&] { return !cache.hasCacheForKey("k"); }));
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  ASSERT_TRUE(spinUntil([&] { return hudFinishedWith(Panel::kClearedText); }));

  // The default review site is the store app's scheme, which nothing here opens: an alert says so.
  kit::AlertView::queueAnswer(0);
  select(5);
  const auto& opened = kit::Application::shared()->openedUrls();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), MoreViewController::reviewUrl());
  EXPECT_EQ(alertsTitled(ui::kLinkNotOpenedTitle), 1);
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));

  select(6);
  auto* about = dynamic_cast<IntroductionViewController*>(nav_->topViewController());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->nibName(), "IntroductionViewController_iPad");
}

}  // namespace
}  // namespace tablettest

// Share settings pushed from More, offscreen, on the real clients against their stand-ins: each
// partner row bound through its page (filled by script) and unbound by its alert with every
// credential gone, the community row bound through the quick composer's log-in, a cancelled
// question changing nothing, the offline alert, and a keychain file refused.

#include "share/screens/ShareViewController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Paths.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"
#include "support/PastDoubleClick.h"
#include "support/ChildProcess.h"
#include "kit/SharedFolder.h"
#include "kit/Pasteboard.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "kit/ui/Window.h"
#include "model/StringHelper.h"
#include "net/VanuUtils.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "partners/tencent-weibo/TCWBAuthorizeViewController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "qq-connect/QQConnectService.h"
#include "screens/MoreViewController.h"
#include "share/RegViewController.h"
#include "share/ShareAccountSave.h"
#include "share/ShareInfoDao.h"
#include "share/VanuSignIn.h"
#include "share/UnreadableAccounts.h"
#include "share/screens/ShareScreens.h"
#include "share/send/PostingChecks.h"
#include "ui/CustomStatusBar.h"
#include "recipe/Community.h"
#include "support/CommunitySignUp.h"
#include "support/LogCapture.h"
#include "support/PageScript.h"
#include "support/PartnerAccountSetUp.h"
#include "support/QQConnectStandin.h"
#include "support/RecipeStandin.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "support/TencentStandin.h"

namespace {

using namespace std::chrono_literals;
using testsupport::seen;
using testsupport::spinUntil;
using testsupport::tencentKeychain;
using ShareScreen = ShareViewController;
constexpr auto kPageWait = 60s;

std::string evaluate(kit::WebView& web, const std::string& script) {
  return testsupport::evaluatePage(web, script, kPageWait);
}

void submit(kit::WebView& web, const std::string& choice) { testsupport::submitPartnerLogIn(web, choice, kPageWait); }

class ShareViewControllerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerShareScreens();
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    setNetwork("wifi");
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    kit::Settings::setOverride("tencentweibo.redirect_uri", "http://lumora.invalid/tcwb/redirect");
    WBDataManager::resetLoginState();
    sinaStandin_.emplace();
    tencentStandin_.emplace();
    sina_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                        sina::settings::redirectUri.string());
    PartnerAccounts::installPartnerBindings(sina_.get());
  }
  void TearDown() override {
    dismissOverlays();
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone})
      PartnerAccounts::setBinding(account, nullptr);
    window().setRootViewController(nullptr);
    nav_.reset();
    sina_.reset();
    testsupport::stopQQConnect(qq_);
    tencentStandin_.reset();
    sinaStandin_.reset();
    recipe_.reset();
    WBDataManager::resetLoginState();
    setNetwork("wifi");
    for (const char* key : {"sina.multitasking", "tencentweibo.redirect_uri"}) kit::Settings::clearOverride(key);
    ShareInfoDao::setUserDb(nullptr);
    UiTest::TearDown();
  }

  // "wifi" or "none", as the connectivity monitor sees it at once.
  static void setNetwork(const std::string& kind) {
    kit::Settings::setOverride("network.kind", kind);
    kit::Reachability::shared().refresh();
  }
  // More in a navigation stack; its second row pushes share settings.
  ShareScreen& open() {
    nav_ = std::make_shared<kit::NavigationController>(std::make_shared<MoreViewController>());
    window().setRootViewController(nav_);
    kit::simulate::layoutAll();
    auto& more = dynamic_cast<MoreViewController&>(*nav_->topViewController());
    more.didSelectRow(more.tableView(), {0, 1});
    kit::simulate::layoutAll();
    screen_ = dynamic_cast<ShareScreen*>(nav_->topViewController());
    EXPECT_TRUE(screen_);
    return *screen_;
  }
  std::string rowState(int row) {
    auto cell = screen_->cellForRow(screen_->tableView(), {0, row});
    auto* state = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3));
    return state ? state->text() : "";
  }
  // What the row on screen says (not a cell made afresh for the question).
  std::string shownState(int row) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = screen_->tableView().cellForRow({0, row});
    auto* state = cell ? dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
    return state ? state->text() : "<no row>";
  }
  void select(int row) { screen_->didSelectRow(screen_->tableView(), {0, row}); }
  bool tapRow(int row) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = screen_->tableView().cellForRow({0, row});
    return cell && kit::simulate::tap(*cell);
  }
  // Taps a button of the one alert on screen.
  static bool tapAlertButton(const std::string& title) {
    const auto alerts = kit::AlertView::visibleAlerts();
    kit::simulate::layoutAll();
    kit::Button* button = alerts.size() == 1 ? uitest::findButton(*alerts[0], title) : nullptr;
    return button && kit::simulate::tap(*button);
  }
  // Answers the unbinding question with `button` (1 "确定", 0 "取消").
  void answer(int row, int button) {
    kit::AlertView::queueAnswer(button);
    select(row);
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  }
  static std::string defaultsFile() { return kit::files::readAll(kit::UserDefaults::standard().file()).value_or(""); }

  // A loaded web page whose title is `title`, in any window.
  static kit::WebView* page(const std::string& title) {
    kit::WebView* found = nullptr;
    const bool loaded = spinUntil(
        [&] {
          for (kit::Window* w : kit::Window::windows()) {
            found = uitest::findView<kit::WebView>(
                *w, [&](kit::WebView& web) { return web.title() == title && !web.isLoading(); });
            if (found) return true;
          }
          return false;
        },
        kPageWait);
    return loaded ? found : nullptr;
  }
  void startQQConnect() { testsupport::startQQConnect(qq_); }

  std::optional<testsupport::RecipeStandin> recipe_;
  std::optional<testsupport::SinaStandin> sinaStandin_;
  std::optional<testsupport::TencentStandin> tencentStandin_;
  std::optional<testsupport::QQConnectStandin> qq_;
  std::unique_ptr<SinaWeibo> sina_;
  std::shared_ptr<kit::NavigationController> nav_;
  ShareScreen* screen_ = nullptr;
};

TEST_F(ShareViewControllerTest, MoreOpensTheFourAccountsWithTheirState) {
  ASSERT_TRUE(share::signInToVanu("3001", "cook-pass", "cook", ""));
  ASSERT_TRUE(ShareInfoDao().insert({"qzone", "qzone-token", "x", "oauth", "x", true, true}));
  ShareScreen& screen = open();
  EXPECT_EQ(screen.items(), (std::vector<std::string>{"VANU微博", "新浪微博", "腾讯微博", "QQ空间"}));
  EXPECT_EQ(kit::simulate::compareWithFile(screen.view().dumpTree(),
                                           expectedPath("share/screens/expected/share_settings_phone.txt")),
            "");
  // Back to More.
  screen.goBack();
  ASSERT_TRUE(spinUntil([&] { return dynamic_cast<MoreViewController*>(nav_->topViewController()); }));
}

TEST_F(ShareViewControllerTest, OfflineAnUnboundRowOnlySaysSo) {
  setNetwork("none");
  open();
  kit::AlertView::clearShownLog();
  for (int row = 0; row < 4; ++row) {
    kit::AlertView::queueAnswer(0);
    select(row);
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  }
  ASSERT_EQ(kit::AlertView::shownLog().size(), 4u);
  for (const auto& shown : kit::AlertView::shownLog()) EXPECT_EQ(shown.title, ShareScreen::kNoNetworkTitle);
  EXPECT_TRUE(sinaStandin_->requests().all().empty());
  EXPECT_TRUE(tencentStandin_->requests().all().empty());
  EXPECT_EQ(nav_->presentedViewController(), nullptr);
}

// Without a community account its row offers "请登录或注册": "注册" opens the sign-up screen
// over share settings, whose back button closes it; "取消" does nothing.
TEST_F(ShareViewControllerTest, TheCommunityRowOffersTheSignUpScreen) {
  RegViewController::registerScreen();
  open();
  ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
  ASSERT_EQ(kit::ActionSheet::shownLog().size(), 1u);
  EXPECT_EQ(kit::ActionSheet::shownLog()[0].title, "请登录或注册");
  EXPECT_EQ(kit::ActionSheet::shownLog()[0].buttons, (std::vector<std::string>{"登录", "注册", "取消"}));
  ASSERT_TRUE(uitest::tapSheetButton("取消"));
  EXPECT_EQ(screen_->quickComposer(), nullptr);
  EXPECT_EQ(nav_->presentedViewController(), nullptr);

  ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
  ASSERT_TRUE(uitest::tapSheetButton("注册"));
  auto* signUpNav = dynamic_cast<kit::NavigationController*>(nav_->presentedViewController());
  ASSERT_NE(signUpNav, nullptr);
  auto* signUp = dynamic_cast<RegViewController*>(signUpNav->topViewController());
  ASSERT_NE(signUp, nullptr);
  kit::simulate::layoutAll();
  auto* back = signUp->navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  ASSERT_TRUE(kit::simulate::tap(*back->customView()));
  ASSERT_TRUE(spinUntil([&] { return seen(nav_->presentedViewController()) == nullptr; }));
  EXPECT_EQ(nav_->topViewController(), screen_);

  // Logged in (elsewhere, as the sign-up screen does), the row asks to unbind instead.
  ASSERT_TRUE(share::signInToVanu("42", "cook-pass", "cook", ""));
  ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
  EXPECT_EQ(kit::ActionSheet::shownLog().size(), 2u);
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(kit::AlertView::visibleAlerts()[0]->title(), ShareScreen::kUnbindQuestion);
}

// A sign-up from the community row signs the user in: the row says so as the sign-up screen goes,
// as it does after a log-in, without share settings being left and opened again.
TEST_F(ShareViewControllerTest, ASignUpShowsTheCommunityBoundAtOnce) {
  recipe_.emplace();
  RegViewController::registerScreen();
  open();
  ASSERT_EQ(shownState(ShareScreen::kVanuRow), "未绑定");
  ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
  ASSERT_TRUE(uitest::tapSheetButton("注册"));
  ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(*nav_));
  ASSERT_TRUE(spinUntil([&] { return nav_->presentedViewController() == nullptr && !VanuUtils::loginId().empty(); }))
      << (kit::AlertView::shownLog().empty() ? "" : kit::AlertView::shownLog().back().title);
  EXPECT_EQ(shownState(ShareScreen::kVanuRow), "已绑定");
  // The sign-up's own notice follows a second later: answered here, not in the next test.
  ASSERT_TRUE(spinUntil([] {
    for (kit::AlertView* alert : kit::AlertView::visibleAlerts())
      if (alert->title() == RegViewController::kSucceeded) return true;
    return false;
  }));
  dismissOverlays();
}

TEST_F(ShareViewControllerTest, TheCommunityRowLogsInThroughTheQuickComposerAndUnbindsWhole) {
  recipe_.emplace();
  open();
  ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
  ASSERT_TRUE(uitest::tapSheetButton("登录"));
  BlogQuickSendViewController* composer = screen_->quickComposer();
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->sendType(), BlogQuickSendViewController::kVanuLogIn);
  EXPECT_EQ(composer->view().window(), &window()) << "laid over the application window";
  composer->nameField()->setText(standins::recipe::kSampleName);
  composer->passwordField()->setText(standins::recipe::kSamplePassword);
  kit::View* button = composer->vanuSignInView()->viewWithTag(BlogQuickSendViewController::kLoginButtonTag);
  ASSERT_TRUE(button && kit::simulate::tap(*button));
  ASSERT_TRUE(spinUntil([&] { return !screen_->quickComposer(); }));
  EXPECT_EQ(rowState(ShareScreen::kVanuRow), "已绑定") << "the row reads the stored log-in as the composer goes";
  EXPECT_EQ(shownState(ShareScreen::kVanuRow), "已绑定");
  EXPECT_EQ(VanuUtils::loginId(), standins::recipe::kSampleVanuId);
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("vanu").on);

  answer(ShareScreen::kVanuRow, 0);
  EXPECT_EQ(rowState(ShareScreen::kVanuRow), "已绑定") << "cancel changes nothing";
  answer(ShareScreen::kVanuRow, 1);
  EXPECT_EQ(rowState(ShareScreen::kVanuRow), "未绑定");
  for (const char* key : {"vanu_uid", "vanu_psw", "vanu_password"})
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey(key), "") << key;
  EXPECT_EQ(VanuUtils::password(), "") << "the password leaves the keychain";
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("vanu"), (ShareInfo{"vanu", "", "", "", "", false, false}));
}

TEST_F(ShareViewControllerTest, SinaWeiboBindsThroughItsPageAndUnbindsWhole) {
  open();
  kit::AlertView::clearShownLog();
  select(ShareScreen::kSinaRow);
  kit::WebView* web = page("授权");
  ASSERT_TRUE(web);
  submit(*web, "cancel");
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
  EXPECT_EQ(rowState(ShareScreen::kSinaRow), "未绑定");
  EXPECT_TRUE(kit::AlertView::shownLog().empty()) << "a log-in the user cancelled needs no alert";

  select(ShareScreen::kSinaRow);
  web = page("授权");
  ASSERT_TRUE(web);
  submit(*web, "allow");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(ShareScreen::kSinaRow)) == "已绑定"; }, kPageWait));
  const std::string token = sina_->accessToken();
  const std::string uid = std::to_string(standins::sina::kTestUid);
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", token, "", "oauth", uid, true, true}));
  EXPECT_EQ(kit::UserDefaults::standard().dateForKey("sina-weibo-oauth-expireTime"), sina_->expirationDate());
  EXPECT_EQ(defaultsFile().find(token), std::string::npos) << "the token only in the keychain";

  answer(ShareScreen::kSinaRow, 1);
  EXPECT_EQ(rowState(ShareScreen::kSinaRow), "未绑定");
  EXPECT_FALSE(sina_->isLoggedIn());
  SinaWeibo afterwards("k", "s", "r");
  EXPECT_FALSE(SinaWeiboAuthStore::restore(afterwards));
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("sina-weibo-oauth-expireTime"));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", "", "", "", "", false, false}));
}

// The service refuses the log-in (an app key it does not know): the user learns why, once.
TEST_F(ShareViewControllerTest, ASinaWeiboLogInTheServiceRefusesSaysWhy) {
  sina_ = std::make_unique<SinaWeibo>("1111111111", "secret", sina::settings::redirectUri.string());
  PartnerAccounts::installPartnerBindings(sina_.get());
  open();
  kit::AlertView::clearShownLog();
  select(ShareScreen::kSinaRow);
  ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }, kPageWait));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录失败");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "新浪微博登录失败: unknown client_id");
  EXPECT_EQ(rowState(ShareScreen::kSinaRow), "未绑定");
}

// A Sina Weibo log-in outlives share settings: its token exchange, held by the service while the
// user presses 返回, still ends in the account bound (or, never answered, in an unknown outcome),
// told over whatever screen is up and naming the network. While the exchange runs the row says so,
// and a tap on it opens no second page.
TEST_F(ShareViewControllerTest, ASinaLogInThatEndsAfterTheScreenWasLeftIsKeptAndTold) {
  const struct {
    const char* name;
    bool answered;
  } cases[] = {{"held past its deadline", false}, {"answered once released", true}};
  const auto exchanges = [&] { return sinaStandin_->requests().withPathEnding("/2/oauth2/access_token").size(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SteppedTimeouts timeouts;
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    sinaStandin_->requests().clear();
    sinaStandin_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/2/oauth2/access_token"});
    open();
    ASSERT_TRUE(tapRow(ShareScreen::kSinaRow));
    kit::WebView* web = page("授权");
    ASSERT_TRUE(web);
    submit(*web, "allow");
    ASSERT_TRUE(spinUntil([&] { return seen(exchanges()) == 1; }, kPageWait));
    ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
    EXPECT_EQ(shownState(ShareScreen::kSinaRow), PartnerAccounts::kLoggingInState);
    // The tap asks whether to stop waiting; the user waits on.
    kit::AlertView::queueAnswer(0);
    ASSERT_TRUE(tapRow(ShareScreen::kSinaRow));
    ASSERT_TRUE(
        spinUntil([] { return kit::AlertView::visibleAlerts().empty() && !kit::AlertView::shownLog().empty(); }));
    EXPECT_EQ(kit::AlertView::shownLog().back().title, "新浪微博正在绑定");
    EXPECT_EQ(uitest::findView<SinaWeiboAuthorizeView>(window()), nullptr) << "a second page opened";
    EXPECT_EQ(shownState(ShareScreen::kSinaRow), PartnerAccounts::kLoggingInState);
    kit::AlertView::clearShownLog();

    const kit::LifeToken left = screen_->lifeGuard().token();
    kit::BarButtonItem* back = screen_->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back && back->customView() && kit::simulate::tap(*back->customView()));
    ASSERT_TRUE(spinUntil([&] { return !left.alive(); }));
    screen_ = nullptr;

    if (c.answered) {
      sinaStandin_->misbehaviour().releaseAll();
      ASSERT_TRUE(spinUntil([] { return ShareInfoDao().autoLoadShareInfo("sina").on; }, kPageWait));
      const std::string uid = std::to_string(standins::sina::kTestUid);
      EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"),
                (ShareInfo{"sina", sina_->accessToken(), "", "oauth", uid, true, true}));
      EXPECT_EQ(kit::UserDefaults::standard().dateForKey("sina-weibo-oauth-expireTime"), sina_->expirationDate());
      EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), std::vector<std::string>{"已绑定新浪微博"});
      EXPECT_TRUE(kit::AlertView::shownLog().empty());
    } else {
      ASSERT_TRUE(timeouts.stepUntil([] { return !kit::AlertView::shownLog().empty(); }));
      ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
      EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录结果未知");
      EXPECT_EQ(kit::AlertView::shownLog()[0].message,
                "登录请求已发到新浪微博，但没有收到回复，无法确定是否已登录；可以重新绑定");
      EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on);
      EXPECT_TRUE(CustomStatusBar::sharedInstance().shownLog().empty());
      dismissOverlays();
    }
    EXPECT_EQ(exchanges(), 1u);
    sinaStandin_->misbehaviour().clear();
    open();
    EXPECT_EQ(shownState(ShareScreen::kSinaRow), c.answered ? "已绑定" : "未绑定");
  }
}

// 取消绑定 while a log-in is held at its token exchange ends that log-in: the row is free at once,
// the exchange is let go, and its answer binds nothing. (The account reads bound again meanwhile:
// the client's session, missing when the log-in started, was put back, as the app's checks see it.)
TEST_F(ShareViewControllerTest, AnUnbindingEndsTheLogInUnderWay) {
  struct AppChecks {
    AppChecks() { share::accounts::installPostingChecks(); }
    ~AppChecks() { share::setPostingCheck(nullptr); }
  } checks;
  const std::string uid = std::to_string(standins::sina::kTestUid);
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "lost-token", "", "oauth", uid, true, true}));
  sinaStandin_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/2/oauth2/access_token"});
  open();
  dismissOverlays();  // the notice that 新浪微博 cannot share
  CustomStatusBar::sharedInstance().clearShownLog();
  ASSERT_EQ(shownState(ShareScreen::kSinaRow), "未绑定");
  ASSERT_TRUE(tapRow(ShareScreen::kSinaRow));
  kit::WebView* web = page("授权");
  ASSERT_TRUE(web);
  submit(*web, "allow");
  auto& requests = sinaStandin_->requests();
  ASSERT_TRUE(spinUntil([&] { return requests.withPathEnding("/2/oauth2/access_token").size() == 1; }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));

  const auto copy = testsupport::sinaClientLoggedIn(*sinaStandin_);
  ASSERT_TRUE(SinaWeiboAuthStore::save(*copy));
  ASSERT_TRUE(ShareInfoDao().insert({"sina", copy->accessToken(), "", "oauth", uid, true, true}));
  open();
  ASSERT_EQ(shownState(ShareScreen::kSinaRow), "已绑定");
  answer(ShareScreen::kSinaRow, 1);
  EXPECT_EQ(shownState(ShareScreen::kSinaRow), "未绑定");
  kit::AlertView::clearShownLog();

  sinaStandin_->misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([&] { return requests.delayedAnswersDelivered() + requests.delayedAnswersAbandoned() == 1; },
                        kPageWait));
  EXPECT_EQ(requests.delayedAnswersAbandoned(), 1u) << "the exchange was still awaited";
  kit::processEvents();
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina"), (ShareInfo{"sina", "", "", "", "", false, false}));
  EXPECT_FALSE(kit::Keychain::secret(SinaWeiboAuthStore::kKeychainService, SinaWeiboAuthStore::kAccessTokenKey));
  EXPECT_FALSE(sina_->isLoggedIn());
  EXPECT_TRUE(CustomStatusBar::sharedInstance().shownLog().empty());
  EXPECT_TRUE(kit::AlertView::shownLog().empty());

  sinaStandin_->misbehaviour().clear();
  ASSERT_TRUE(tapRow(ShareScreen::kSinaRow));
  web = page("授权");
  ASSERT_TRUE(web) << "no log-in starts after the unbinding";
  submit(*web, "cancel");
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));
}

// A Tencent Weibo log-in out in its app, which takes the request and says nothing (played
// in-process): the row reads "绑定中…", and a tap on it asks whether to stop waiting. 继续等待 leaves
// the log-in; 停止等待 ends it there, untold, the row free; the app's genuine answer after that is
// not read and binds nothing.
TEST_F(ShareViewControllerTest, TheWaitingRowsTapAsksAndStopsTheLogIn) {
  const std::string board = tencentweibo::settings::exchangeBoard.string();
  auto exchange = kit::Pasteboard::withName(board, true);
  ASSERT_TRUE(exchange && (*exchange)->setString("3.9.5\nTencent Weibo"));
  int asked = 0;
  kit::Application::shared()->registerUrlScheme("tencentweibo", [&](const std::string&) { return ++asked, true; });
  struct Unregister {
    ~Unregister() { kit::Application::shared()->unregisterUrlScheme("tencentweibo"); }
  } unregister;
  kit::AlertView::clearShownLog();
  open();
  ASSERT_TRUE(tapRow(ShareScreen::kTencentRow));
  ASSERT_EQ(asked, 1);
  ASSERT_EQ(shownState(ShareScreen::kTencentRow), PartnerAccounts::kLoggingInState);

  for (const char* button : {"继续等待", "停止等待"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(tapRow(ShareScreen::kTencentRow));
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().size() == 1u; }));
    EXPECT_EQ(kit::AlertView::visibleAlerts()[0]->title(), "腾讯微博正在绑定");
    ASSERT_TRUE(testsupport::pastDoubleClick());  // a question takes no press as it appears
    ASSERT_TRUE(tapAlertButton(button));
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(asked, 1) << "the tap asked the app again";
  }
  EXPECT_EQ(shownState(ShareScreen::kTencentRow), "未绑定");
  EXPECT_FALSE(PartnerAccounts::loggingIn(PartnerAccount::TencentWeibo));
  EXPECT_EQ(kit::AlertView::shownLog().size(), 2u) << "more than the two questions were told";

  // The app answers after all, on the board, and opens our reply scheme.
  const std::string partner = testsupport::buildProgram("standins/lumora-partner-app").string();
  ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "partner-tencentweibo.script",
                                          "wblogin " + board + " ok\n"));
  ASSERT_TRUE(testsupport::runProgram({partner, "--scheme", "tencentweibo", "tencentweibo://sdk"}).has_value());
  EXPECT_FALSE(TCWBEngine::handleAppReply("wb" + tencentweibo::settings::appKey.string() + "://sdk/login"));
  EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), "<none>");
  EXPECT_EQ(shownState(ShareScreen::kTencentRow), "未绑定");
  EXPECT_EQ(kit::AlertView::shownLog().size(), 2u);
}

TEST_F(ShareViewControllerTest, TencentWeiboBindsThroughItsPageAndUnbindsWhole) {
  open();
  select(ShareScreen::kTencentRow);
  kit::WebView* web = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        for (kit::Window* w : kit::Window::windows())
          if ((web = uitest::findView<kit::WebView>(*w, [](kit::WebView& v) {
                 return !v.isLoading() && v.currentUrl().find("/cgi-bin/oauth2/authorize/ios") != std::string::npos;
               })))
            return true;
        return false;
      },
      kPageWait));
  submit(*web, "allow");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(ShareScreen::kTencentRow)) == "已绑定"; }, kPageWait));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"),
            (ShareInfo{"qq", "qq", "qq", "oauth", standins::tencent::kOpenId, true, true}));
  const std::string token = tencentKeychain(TCWBEngine::kAccessTokenItem);
  EXPECT_TRUE(tencentStandin_->service().grantForToken(token));
  EXPECT_GT(kit::UserDefaults::standard().doubleForKey("qq-expireTime"), kit::secondsSince1970());

  answer(ShareScreen::kTencentRow, 1);
  EXPECT_EQ(rowState(ShareScreen::kTencentRow), "未绑定");
  EXPECT_EQ(tencentKeychain(TCWBEngine::kAccessTokenItem), "<none>");
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qq-expireTime"));
}

TEST_F(ShareViewControllerTest, QZoneBindsThroughItsPageAndUnbindsWithEveryCredential) {
  startQQConnect();
  open();
  select(ShareScreen::kQZoneRow);
  kit::WebView* web = page("QQ登录");
  ASSERT_TRUE(web);
  using Service = standins::qqconnect::QQConnectService;
  evaluate(*web,
           std::string("document.getElementById('account').value='") + Service::kTestAccount +
               "';document.getElementById('password').value='" + Service::kTestPassword +
               "';document.getElementById('choice').value='allow';document.getElementById('login').submit();'ok'");
  ASSERT_TRUE(spinUntil([&] { return seen(rowState(ShareScreen::kQZoneRow)) == "已绑定"; }, kPageWait));
  const ShareInfo bound = ShareInfoDao().autoLoadShareInfo("qzone");
  EXPECT_EQ(bound.uid, Service::kTestOpenId);
  EXPECT_EQ(bound.tokenSec, Service::kTestOpenId);
  EXPECT_TRUE(bound.on && bound.sharing);
  // A share made afterwards finds the session where the senders restore it.
  TencentOAuth sender(qqconnect::settings::appId.string(), nullptr);
  ASSERT_TRUE(TencentOAuthStore::restore(sender));
  ASSERT_TRUE(sender.accessToken());
  EXPECT_TRUE(qq_->service().tokenRecord(*sender.accessToken()));
  EXPECT_EQ(defaultsFile().find(*sender.accessToken()), std::string::npos);

  answer(ShareScreen::kQZoneRow, 1);
  EXPECT_EQ(rowState(ShareScreen::kQZoneRow), "未绑定");
  TencentOAuth afterwards(qqconnect::settings::appId.string(), nullptr);
  EXPECT_FALSE(TencentOAuthStore::restore(afterwards));
  for (const char* key : {"qzone-expiration_date", "qzone-openid", "qzone-local_appid"})
    EXPECT_FALSE(kit::UserDefaults::standard().hasValue(key)) << key;
  EXPECT_FALSE(kit::Keychain::secret(TencentOAuthStore::kKeychainService, TencentOAuthStore::kAccessTokenKey));
}

// A keychain file the app will not read (others may write it, a link to a link, another user's) or
// cannot read (damaged: not JSON) leaves no account that only looks bound: share settings shows every
// account unbound and says once why, naming the file it set aside. A refused file is kept as it is
// and takes nothing: a log-in is refused before anything is sent, so that every account comes back
// once the file is mended. A damaged one is set aside whole when first read, and binding again
// writes a new private file.
enum class Refusal { WritableByOthers, Link, AnotherUsers, Damaged };

class ShareSettingsRefusedKeychainTest : public ShareViewControllerTest, public testing::WithParamInterface<Refusal> {
 protected:
  static std::filesystem::path keychainFile() { return kit::Paths::preferences() / "keychain.json"; }
  static std::filesystem::path elsewhere() { return kit::Paths::preferences() / "elsewhere.json"; }
  static std::filesystem::path hop() { return kit::Paths::preferences() / "hop.json"; }
  static bool refuse(Refusal refusal) {
    const auto file = keychainFile();
    switch (refusal) {
      case Refusal::WritableByOthers:
        return ::chmod(file.c_str(), 0664) == 0;
      case Refusal::Link:
        // Through a second link: what it reaches could be changed without the first.
        return kit::files::move(file, elsewhere()).has_value() && ::symlink(elsewhere().c_str(), hop().c_str()) == 0 &&
               ::symlink(hop().c_str(), file.c_str()) == 0;
      case Refusal::AnotherUsers:
        return ::chown(file.c_str(), 4242, 4242) == 0;
      case Refusal::Damaged:
        return kit::files::writeAtomically(file, kDamagedText, 0600).has_value();
    }
    return false;
  }
  // What the user does as the alert says.
  static bool mend(Refusal refusal) {
    const auto file = keychainFile();
    switch (refusal) {
      case Refusal::WritableByOthers:
        return ::chmod(file.c_str(), 0600) == 0;
      case Refusal::Link:
        return kit::files::remove(file).has_value() && kit::files::move(elsewhere(), file).has_value();
      case Refusal::AnotherUsers:
        return ::chown(file.c_str(), ::geteuid(), ::getegid()) == 0;
      case Refusal::Damaged:
        return true;
    }
    return false;
  }
  static std::string alertsShown() {
    std::string titles;
    for (const auto& alert : kit::AlertView::shownLog()) titles += "[" + alert.title + "] ";
    return titles;
  }
  // The community's log-in through the quick composer the VANU row opens.
  void logInToTheCommunity() {
    ASSERT_TRUE(tapRow(ShareScreen::kVanuRow));
    BlogQuickSendViewController* composer = screen_->quickComposer();
    ASSERT_TRUE(composer);
    composer->nameField()->setText(standins::recipe::kSampleName);
    composer->passwordField()->setText(standins::recipe::kSamplePassword);
    kit::View* button = composer->vanuSignInView()->viewWithTag(BlogQuickSendViewController::kLoginButtonTag);
    ASSERT_TRUE(button && kit::simulate::tap(*button));
  }
  // Cut short in the middle of a secret: what the keychain must not log.
  static constexpr const char* kDamagedText = "{\"lumora.share_info.token\\nsina\": \"sina-tok";
  static std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }
};

TEST_P(ShareSettingsRefusedKeychainTest, ShowsEveryAccountUnboundNamesTheFileAndLosesNoAccount) {
  if (GetParam() == Refusal::AnotherUsers && ::geteuid() != 0)
    GTEST_SKIP() << "only the superuser can give the keychain file to another user";
  const bool damaged = GetParam() == Refusal::Damaged;
  recipe_.emplace();
  // Three accounts bound as the app stores them: flags in the database, tokens in the keychain file.
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "sina-token", "", "oauth", "1902547361", true, true}));
  ASSERT_TRUE(ShareInfoDao().insert({"qzone", "qzone-token", "open-id", "oauth", "open-id", true, true}));
  ASSERT_TRUE(VanuUtils::saveUserId("3001", "old-password", "cook", ""));
  ASSERT_TRUE(ShareInfoDao().insert({"vanu", "3001", "3001", "xauth", "3001", true, true}));
  const std::string secrets = kit::files::readAll(keychainFile()).value_or("");
  ASSERT_NE(secrets.find("sina-token"), std::string::npos);
  ASSERT_TRUE(refuse(GetParam()));
  struct stat refused {};
  ASSERT_EQ(::lstat(keychainFile().c_str(), &refused), 0);

  testsupport::LogCapture log;
  kit::AlertView::clearShownLog();
  open();
  const std::string tree = screen_->view().dumpTree();
  EXPECT_EQ(occurrences(tree, "已绑定"), 0u) << tree;
  EXPECT_EQ(occurrences(tree, "未绑定"), 4u) << tree;
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, share::kAccountsCannotShareNowTitle);
  const std::string told = kit::AlertView::shownLog()[0].message;
  if (damaged) {
    EXPECT_EQ(told,
              "钥匙串文件 keychain.json 已损坏，已另存为 keychain.json.damaged，VANU微博、新浪微博、QQ空间"
              "暂时无法分享；把完好的文件放回为 keychain.json 后无需重新绑定");
  } else {
    // The file named (by its path where the fault is the file's own), with the fix this user can make.
    if (GetParam() != Refusal::Link) {
      EXPECT_NE(told.find(keychainFile().string()), std::string::npos) << told;
    }
    EXPECT_NE(told.find("VANU微博、新浪微博、QQ空间暂时无法分享"), std::string::npos) << told;
    const char* fix = GetParam() == Refusal::AnotherUsers ? "sudo chown"
                      : GetParam() == Refusal::Link       ? "改为只有你可以读写的普通文件"
                                                          : "chmod 600";
    EXPECT_NE(told.find(fix), std::string::npos) << told;
    if (GetParam() == Refusal::AnotherUsers) {
      EXPECT_EQ(told.find("chmod"), std::string::npos) << told;
    }
  }
  ASSERT_TRUE(tapAlertButton("确定"));

  // Left and opened again: the same rows, no second alert.
  open();
  EXPECT_EQ(shownState(ShareScreen::kSinaRow), "未绑定");
  EXPECT_EQ(kit::AlertView::shownLog().size(), 1u);

  if (!damaged) {
    // A partner's binding is refused before its page opens: its outcome could not be kept while the
    // file is refused, and nothing reaches the partner.
    ASSERT_TRUE(tapRow(ShareScreen::kSinaRow));
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::shownLog().size() == 2u; })) << "alerts: " << alertsShown();
    EXPECT_EQ(kit::AlertView::shownLog()[1].title, share::kLogInNotKeptTitle);
    EXPECT_NE(kit::AlertView::shownLog()[1].message.find("keychain.json"), std::string::npos)
        << kit::AlertView::shownLog()[1].message;
    EXPECT_TRUE(sinaStandin_->requests().all().empty());
    EXPECT_FALSE(PartnerAccounts::loggingIn(PartnerAccount::Sina));
    ASSERT_TRUE(tapAlertButton("确定"));
  }
  const auto logInsSent = [&] { return recipe_->requests().withPathEnding("login_md5.php").size(); };
  ASSERT_NO_FATAL_FAILURE(logInToTheCommunity());
  if (!damaged) {
    // The community's log-in alike: nothing is sent.
    ASSERT_TRUE(spinUntil([] { return kit::AlertView::shownLog().size() == 3u; })) << "alerts: " << alertsShown();
    EXPECT_EQ(kit::AlertView::shownLog()[2].title, share::kLogInNotKeptTitle);
    EXPECT_EQ(logInsSent(), 0u) << "a log-in that could not be kept went out";
    ASSERT_TRUE(tapAlertButton("确定"));
    struct stat after {};
    ASSERT_EQ(::lstat(keychainFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, refused.st_mode) << "left as it was";
    EXPECT_EQ(after.st_uid, refused.st_uid);
    EXPECT_EQ(kit::files::readAll(keychainFile()).value_or(""), secrets);
    EXPECT_FALSE(kit::files::exists(kit::Paths::preferences() / "keychain.json.refused")) << "never set aside";

    // Mended as the alert says: every account is back, with no log-in.
    ASSERT_TRUE(mend(GetParam()));
    open();
    EXPECT_EQ(shownState(ShareScreen::kSinaRow), "已绑定");
    EXPECT_EQ(shownState(ShareScreen::kQZoneRow), "已绑定");
    EXPECT_EQ(shownState(ShareScreen::kVanuRow), "已绑定");
    EXPECT_EQ(VanuUtils::password(), "old-password");
    EXPECT_EQ(log.count("refused, not read"), 1u) << log.text();
  } else {
    // Bound again at once into a new private file; the damaged one stays aside for inspection.
    ASSERT_TRUE(spinUntil([&] { return !screen_->quickComposer(); }));
    EXPECT_EQ(logInsSent(), 1u);
    EXPECT_EQ(shownState(ShareScreen::kVanuRow), "已绑定");
    EXPECT_EQ(VanuUtils::password(), standins::recipe::kSamplePassword);
    EXPECT_EQ(shownState(ShareScreen::kSinaRow), "未绑定") << "its token went with the damaged file";
    struct stat info {};
    ASSERT_EQ(::lstat(keychainFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(kit::files::readAll(kit::Paths::preferences() / "keychain.json.damaged").value_or(""), kDamagedText);
    EXPECT_EQ(log.count("keychain file is damaged"), 1u) << log.text();
  }
  EXPECT_EQ(kit::AlertView::shownLog().size(), damaged ? 1u : 3u);
  // Nothing was written on the word of the refusal: the rows stay as the user bound them.
  const auto bound = ShareInfoDao().executeQuery("select provider from share_info where shareOn='1' order by provider");
  ASSERT_TRUE(bound);
  EXPECT_EQ(*bound,
            (std::vector<ShareInfoDao::Row>{{{"provider", "qzone"}}, {{"provider", "sina"}}, {{"provider", "vanu"}}}));
  EXPECT_FALSE(log.contains("share_info: ")) << "the refusal is not logged again by its readers";
  EXPECT_FALSE(log.contains("sina-tok")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Refusals, ShareSettingsRefusedKeychainTest,
                         testing::Values(Refusal::WritableByOthers, Refusal::Link, Refusal::AnotherUsers,
                                         Refusal::Damaged),
                         [](const testing::TestParamInfo<Refusal>& refusal) -> std::string {
                           switch (refusal.param) {
                             case Refusal::WritableByOthers:
                               return "WritableByOthers";
                             case Refusal::Link:
                               return "Link";
                             case Refusal::AnotherUsers:
                               return "AnotherUsers";
                             case Refusal::Damaged:
                               return "Damaged";
                           }
                           return "Unknown";
                         });

}  // namespace

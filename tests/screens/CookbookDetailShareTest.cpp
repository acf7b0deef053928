// The recipe detail screen's share button on the phone, against the recipe, Sina Weibo, Tencent
// Weibo and QQ Connect stand-ins: the chooser over the recipe, the offline alert, a post with the
// recipe's text and picture, presses during a post, the partner log-ins the composer hands over
// (each ending in one share to that network) and the WeChat message. Delays run on a test clock.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <functional>
#include <optional>

#include "support/ColourContrast.h"
#include "DetailFixture.h"
#include "kit/Clock.h"
#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Pasteboard.h"
#include "kit/Settings.h"
#include "kit/SharedFolder.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "net/VanuUtils.h"
#include "net/Reporting.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TCWebViewController.h"
#include "partners/qq-connect/TCLoginViewKit.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/WXApi.h"
#include "recipe/Community.h"
#include "share/ShareInfoDao.h"
#include "share/VanuSignIn.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/QZoneAccountBinding.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareExpiry.h"
#include "store/DiskCache.h"
#include "kit/UrlSchemes.h"
#include "support/ChildProcess.h"
#include "support/PageScript.h"
#include "support/PartnerAccountSetUp.h"
#include "support/PastDoubleClick.h"
#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "support/TencentStandin.h"
#include "ui/CustomStatusBar.h"

namespace screentest {
namespace {

using std::chrono::milliseconds;
using testsupport::seen;
using testsupport::spinUntil;
using Composer = BlogQuickSendViewController;
using Detail = CookbookDetailViewController;

constexpr auto kPageWait = std::chrono::seconds(60);
constexpr const char* kWeChatId = "wx3e9d07b1c54a28f6";

std::string evaluate(kit::WebView& web, const std::string& script) {
  return testsupport::evaluatePage(web, script, kPageWait);
}

// Fills a partner's log-in form with the stand-ins' sample account and presses "allow".
void allow(kit::WebView& web) { testsupport::submitPartnerLogIn(web, "allow", kPageWait); }

int eventsQueued(int eventId) {
  const std::string mark = "event_id=" + std::to_string(eventId) + "&";
  int count = 0;
  for (const auto& file : Reporting::sharedInstance().getReportingFiles()) {
    const std::string text = kit::files::readAll(file).value_or("");
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
  }
  return count;
}

class CookbookDetailShareTest : public DetailTest {
 protected:
  void SetUp() override {
    DetailTest::SetUp();
    kit::Clock::install(&clock_);
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    kit::Settings::setOverride("tencentweibo.redirect_uri", "http://lumora.invalid/tcwb/redirect");
    WBDataManager::resetLoginState();
    sina_.emplace();
    tencent_.emplace();
    sinaClient_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                              sina::settings::redirectUri.string());
    ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
    PartnerAccounts::installPartnerBindings(sinaClient_.get());
  }
  void TearDown() override {
    closeStack();
    for (auto account : {PartnerAccount::Sina, PartnerAccount::TencentWeibo, PartnerAccount::QZone})
      PartnerAccounts::setBinding(account, nullptr);
    ShareClients::shared().sinaweibo = nullptr;
    sinaClient_.reset();
    tencent_.reset();
    sina_.reset();
    WBDataManager::resetLoginState();
    for (const char* key : {"sina.multitasking", "tencentweibo.redirect_uri"}) kit::Settings::clearOverride(key);
    ShareInfoDao::setUserDb(nullptr);
    kit::Clock::install(nullptr);
    DetailTest::TearDown();
  }

  // A detail screen of a sample recipe whose middle picture is in the picture cache.
  Detail& openRecipe() {
    item_ = recipe(recipeWithSteps(4));
    Detail& detail = openDetail(item_);
    EXPECT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(md5(item_.cbMiddlePic)); }));
    return detail;
  }
  static kit::View* shareButton(Detail& detail) { return screentest::shareButtonOf(detail); }
  Composer* composerShown() { return screentest::composerShown(window()); }
  static kit::View* chooserOf(Composer& composer) { return screentest::chooserOf(composer); }
  // The share button, then the chooser once it has slid up and takes presses (past the double-click
  // interval, as after a user's single click).
  Composer* openChooser(Detail& detail) {
    if (!shareButton(detail) || !kit::simulate::tap(*shareButton(detail))) return nullptr;
    Composer* composer = composerShown();
    kit::View* chooser = composer ? chooserOf(*composer) : nullptr;
    if (!chooser) return nullptr;
    testsupport::stepPastDoubleClick(clock_);
    return slidUp(*composer) ? composer : nullptr;
  }
  bool slidUp(Composer& composer) {
    const double up = composer.view().bounds().height() - Composer::kChooserHeight;
    return spinUntil([&] { return seen(chooserOf(composer)->frame().y()) == up; });
  }
  void choose(Composer& composer, int tag) {
    kit::View* chooser = chooserOf(composer);
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(kit::simulate::tap(*chooser->viewWithTag(tag)));
  }
  // Moves the test clock on and waits until every timer polling it has looked at it, which a check
  // that something has not happened yet needs; what must happen after a step is waited for.
  void step(milliseconds by) {
    clock_.advance(by);
    ASSERT_TRUE(testsupport::timersTurned());
  }
  // The composer opened again for `type` after a log-in, and its post.
  bool reopenedFor(int type) {
    return spinUntil([&] { return composerShown() && composerShown()->sendType() == type; }, kPageWait);
  }
  void expectNoticeThenRemoval() {
    ASSERT_TRUE(spinUntil([] { return hudFinishedWith(Composer::kSucceeded); }));
    kit::ProgressHud::clearFinishedLog();  // a later post waits for a notice of its own
    step(milliseconds(510));
    ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
  }

  // The QQ log-in in the web page (no QQ Zone app), against a QQ Connect stand-in of its own.
  struct QQWebLogIn {
    QQWebLogIn() {
      standin.pointSettingsHere();
      OpenApi::reset();
      ConfigManager::reset();
      MTA::reset();
      standin.pointOpenApiHere();
      standin.pointLogInPageHere();
      for (const char* scheme : {"mqzoneopensdkapi", "mqzoneopensdk"}) (void)kit::UrlSchemes::unregisterHandler(scheme);
      TcApiTool::setAppInfo(
          {{"CFBundleDisplayName", "菜谱"},
           {"CFBundleURLTypes", kit::Array{kit::Dictionary{{"CFBundleURLSchemes", kit::Array{"tencent108527364"}}}}}});
    }
    ~QQWebLogIn() {
      kit::Application::shared()->unregisterUrlScheme("http");
      TcApiTool::setAppInfo({});
      MTA::reset();
      ConfigManager::reset();
      OpenApi::reset();
    }
    testsupport::QQConnectStandin standin;
  };

  // The QQ log-in in progress or done, if any: the QQ Zone binding's (every screen's road).
  static TencentOAuth* qzoneLogIn() {
    auto binding = std::dynamic_pointer_cast<QZoneAccountBinding>(PartnerAccounts::binding(PartnerAccount::QZone));
    return binding ? binding->oauth() : nullptr;
  }
  // The Sina Weibo page once its form has loaded.
  SinaWeiboAuthorizeView* sinaPage() {
    SinaWeiboAuthorizeView* page = nullptr;
    const bool shown = spinUntil(
        [&] {
          page = uitest::findView<SinaWeiboAuthorizeView>(window());
          return page && page->webView().title() == "授权" && !page->webView().isLoading();
        },
        kPageWait);
    return shown ? page : nullptr;
  }
  std::size_t sinaExchanges() { return sina_->requests().withPathEnding("/2/oauth2/access_token").size(); }

  // QQ Zone chosen while unbound: the QQ web log-in, filled in and allowed, until the account is bound.
  void logInToQQFromTheChooser(Detail& detail) {
    Composer* composer = openChooser(detail);
    ASSERT_NE(composer, nullptr);
    choose(*composer, Composer::kItemQZone);
    step(milliseconds(210));
    ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
    ASSERT_NE(detail.shareSignInStarted(), nullptr);
    TencentOAuth* oauth = qzoneLogIn();
    ASSERT_NE(oauth, nullptr);
    kit::WebView* web = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
          TCWebViewController* page = oauth->loginViewKit() ? oauth->loginViewKit()->webViewController() : nullptr;
          web = page ? page->webview() : nullptr;
          return web && !web->isLoading() && web->title() == "QQ登录";
        },
        kPageWait));
    evaluate(*web, "document.getElementById('account').value='" +
                       std::string(standins::qqconnect::QQConnectService::kTestAccount) +
                       "';document.getElementById('password').value='" +
                       standins::qqconnect::QQConnectService::kTestPassword +
                       "';document.getElementById('choice').value='allow';"
                       "document.getElementById('login').submit();'ok'");
    ASSERT_TRUE(spinUntil([] { return ShareInfoDao().autoLoadShareInfo("qzone").on; }, kPageWait));
  }

  // WeChat registered with the app and installed: the addresses it is opened with are kept.
  void installWeChat() {
    WXApi::reset();
    ASSERT_TRUE(WXApi::registerApp(kWeChatId));
    auto& app = *kit::Application::shared();
    app.registerUrlScheme("weixin", [this](const std::string& url) {
      weChatOpened_.push_back(url);
      return true;
    });
    app.registerUrlScheme("wechat", [](const std::string&) { return true; });
  }
  static void uninstallWeChat() {
    kit::Application::shared()->unregisterUrlScheme("weixin");
    kit::Application::shared()->unregisterUrlScheme("wechat");
  }

  kit::TestClock clock_;
  CookItem item_;
  std::vector<std::string> weChatOpened_;
  std::optional<testsupport::SinaStandin> sina_;
  std::optional<testsupport::TencentStandin> tencent_;
  std::unique_ptr<SinaWeibo> sinaClient_;
};

TEST_F(CookbookDetailShareTest, TheShareButtonOpensTheChooserOverTheRecipe) {
  Detail& detail = openRecipe();
  ASSERT_NE(shareButton(detail), nullptr) << "the dock holds the share button";
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->view().superview(), &window()) << "over the app window, not inside the screen";
  EXPECT_EQ(composer->sendType(), Composer::kChooser);
  EXPECT_EQ(composer->content(), "最近学做了一道" + item_.cbName + "，味道好极了，我猜你肯定也会喜欢，看一看吧。" +
                                     Detail::recipeLink(item_));
  EXPECT_TRUE(Detail::recipeLink(item_).ends_with("/book/" + item_.cbId + ".html"));
  EXPECT_EQ(composer->linkString(), item_.cbMiddlePic);
  EXPECT_EQ(kit::files::readAll(composer->imagePath()).value_or("<none>"),
            DiskCache::sharedCache().dataForKey(md5(item_.cbMiddlePic)).value_or("<none>"));
  EXPECT_EQ(kit::simulate::compareWithFile(composer->view().dumpTree(),
                                           expectedPath("screens/expected/detail_share_chooser.txt")),
            "");
  kit::Screen::snapshot(outputPath("share-chooser.png"));

  // Cancel: the composer goes once the chooser is down.
  choose(*composer, Composer::kItemCancel);
  step(milliseconds(310));
  ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
}

// Every label of the chooser reads on its ground, bound network or not: in each item's label band
// (the lower quarter; the whole button for "取消") the text's darkest pixel and the ground's lightest
// stand at least 4.5 : 1 apart, as the screen draws them.
TEST_F(CookbookDetailShareTest, TheChoosersLabelsReadOnItsGround) {
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "t", "", "oauth", "9", true, true}));  // one item in colour
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  const kit::Image shot = window().renderImage();
  const double scale = shot.width() / window().bounds().width();
  for (int tag = Composer::kItemVanu; tag <= Composer::kItemCancel; ++tag) {
    kit::View* item = chooserOf(*composer)->viewWithTag(tag);
    ASSERT_NE(item, nullptr) << tag;
    kit::Rect band = item->convertRectTo(item->bounds(), nullptr);
    if (tag != Composer::kItemCancel)
      band = {band.x(), band.y() + band.height() * 0.72, band.width(), band.height() * 0.26};
    EXPECT_GE(testsupport::contrastWithin(shot, scale, band), 4.5) << "item " << tag;
  }
  choose(*composer, Composer::kItemCancel);
  step(milliseconds(310));
  ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
}

// A double click on the share button opens the chooser once and chooses nothing: its second click,
// once the chooser has slid up, lands on 取消, which closes nothing. A click on QQ空间 after the
// desktop's double-click interval shares the recipe to QQ Zone.
TEST_F(CookbookDetailShareTest, ADoubleClickOnTheShareButtonChoosesNothing) {
  QQWebLogIn qqLogIn;
  ASSERT_TRUE(testsupport::bindQZone(qqLogIn.standin));
  auto shares = [&] { return qqLogIn.standin.requests().withPathEnding("share/add_share").size(); };
  Detail& detail = openRecipe();
  const kit::Point shareAt = shareButton(detail)->convertRectTo(shareButton(detail)->bounds(), nullptr).center();

  kit::simulate::tapScreen(shareAt);
  Composer* composer = composerShown();
  ASSERT_NE(composer, nullptr);
  clock_.advance(milliseconds(110));
  ASSERT_TRUE(slidUp(*composer));
  kit::View* cancel = chooserOf(*composer)->viewWithTag(Composer::kItemCancel);
  ASSERT_TRUE(cancel->convertRectTo(cancel->bounds(), nullptr).contains(shareAt)) << "取消 lies under the pointer";
  kit::simulate::tapScreen(shareAt);
  testsupport::stepPastDoubleClick(clock_);
  step(milliseconds(310));  // past the chooser's closing, had the click closed it
  ASSERT_EQ(composerShown(), composer);
  EXPECT_EQ(composer->sendType(), Composer::kChooser);
  EXPECT_EQ(chooserOf(*composer)->frame().y(), composer->view().bounds().height() - Composer::kChooserHeight);

  choose(*composer, Composer::kItemQZone);
  ASSERT_TRUE(spinUntil([&] { return seen(shares()) == 1; }));
  expectNoticeThenRemoval();
  EXPECT_EQ(shares(), 1u);
}

TEST_F(CookbookDetailShareTest, OfflineTheShareButtonOnlyAlerts) {
  Detail& detail = openRecipe();
  setNetwork("none");
  ASSERT_TRUE(kit::simulate::tap(*shareButton(detail)));
  EXPECT_EQ(composerShown(), nullptr);
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, Detail::kOfflineAlert);
  EXPECT_EQ(kit::AlertView::shownLog()[0].buttons, std::vector<std::string>{"确定"});
}

// The community without a log-in: the panel over the recipe, then the post of the recipe's text
// with its picture's address, the notice and the removal.
TEST_F(CookbookDetailShareTest, TheCommunityLogsInThenPostsTheRecipe) {
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemVanu);
  ASSERT_NE(composer->vanuSignInView(), nullptr);
  EXPECT_EQ(kit::simulate::compareWithFile(composer->view().dumpTree(),
                                           expectedPath("screens/expected/detail_share_login.txt")),
            "");
  // The panel's title reads on its light grey as drawn (at least 4.5 : 1).
  kit::View* title = composer->vanuSignInView()->viewWithTag(Composer::kTitleTag);
  ASSERT_NE(title, nullptr);
  const kit::Image shot = window().renderImage();
  EXPECT_GE(testsupport::contrastWithin(shot, shot.width() / window().bounds().width(),
                                        title->convertRectTo(title->bounds(), nullptr)),
            4.5);
  composer->nameField()->setText(standins::recipe::kSampleName);
  composer->passwordField()->setText(standins::recipe::kSamplePassword);
  ASSERT_TRUE(kit::simulate::tap(*composer->vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
  ASSERT_TRUE(spinUntil([&] { return !standin().requests().withPathEnding("weibo_post.php").empty(); }));
  const auto post = standin().requests().withPathEnding("weibo_post.php").front();
  EXPECT_EQ(post.param("content"), Detail::shareText(item_));
  EXPECT_EQ(post.param("file_url"), item_.cbMiddlePic);
  expectNoticeThenRemoval();
  EXPECT_EQ(eventsQueued(Composer::kEventVanu), 1);
}

// One press on a network posts once. While the community's post is held at the stand-in, and while
// its result shows, further taps where its button was and on the share button under the composer,
// at short spacings, post nothing more.
TEST_F(CookbookDetailShareTest, PressesDuringAPostPostNothingMore) {
  ASSERT_TRUE(share::signInToVanu(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword,
                                  standins::recipe::kSampleName, "userName"));
  Detail& detail = openRecipe();
  const kit::Point shareAt = shareButton(detail)->convertRectTo(shareButton(detail)->bounds(), nullptr).center();
  auto posts = [&] { return standin().requests().withPathEnding("weibo_post.php").size(); };
  for (const milliseconds spacing : {milliseconds(80), milliseconds(250), milliseconds(450)}) {
    SCOPED_TRACE(spacing.count());
    const std::size_t before = posts();
    standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "weibo_post.php"});
    Composer* composer = openChooser(detail);
    ASSERT_NE(composer, nullptr);
    kit::View* vanu = chooserOf(*composer)->viewWithTag(Composer::kItemVanu);
    const kit::Point vanuAt = vanu->convertRectTo(vanu->bounds(), nullptr).center();
    ASSERT_TRUE(kit::simulate::tap(*vanu));
    ASSERT_TRUE(spinUntil([&] { return seen(posts()) == before + 1; }));
    for (int press = 0; press < 3; ++press) {
      step(spacing);
      kit::simulate::tapScreen(vanuAt);
      kit::simulate::tapScreen(shareAt);
    }
    standin().misbehaviour().releaseAll();
    ASSERT_TRUE(spinUntil([] { return hudFinishedWith(Composer::kSucceeded); }));
    kit::ProgressHud::clearFinishedLog();
    kit::simulate::tapScreen(vanuAt);
    kit::simulate::tapScreen(shareAt);
    step(milliseconds(510));
    ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
    EXPECT_EQ(posts(), before + 1);
  }
}

// Sina Weibo unbound: the composer goes 0.2 s after the choice, the client's page logs in, the
// account is stored and the composer opens again for Sina Weibo, which posts at once.
TEST_F(CookbookDetailShareTest, ASinaLogInEndsInASinaShare) {
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemSina);
  step(milliseconds(210));
  ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
  SinaWeiboAuthorizeView* page = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        page = uitest::findView<SinaWeiboAuthorizeView>(window());
        return page && page->webView().title() == "授权" && !page->webView().isLoading();
      },
      kPageWait));
  allow(page->webView());
  ASSERT_TRUE(reopenedFor(Composer::kSina));
  const ShareInfo account = ShareInfoDao().autoLoadShareInfo("sina");
  EXPECT_TRUE(account.on);
  EXPECT_EQ(account.uid, std::to_string(standins::sina::kTestUid));
  EXPECT_TRUE(kit::UserDefaults::standard().hasValue("sina-weibo-oauth-expireTime"));
  ASSERT_TRUE(spinUntil([&] { return seen(sina_->service().statuses().size()) == 1; }, kPageWait));
  EXPECT_FALSE(sina_->service().statuses()[0].picture.empty()) << "Sina Weibo gets the picture's data";
  expectNoticeThenRemoval();
}

// A Sina Weibo log-in from the chooser outlives the recipe screen: its token exchange, held while
// the user presses 返回, still binds the account once answered and is told over whatever is up,
// naming the network; nothing is shared from a recipe no longer shown.
TEST_F(CookbookDetailShareTest, ASinaLogInWhoseRecipeWasLeftIsKeptAndTold) {
  kit::AlertView::clearShownLog();
  CustomStatusBar::sharedInstance().clearShownLog();
  sina_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/2/oauth2/access_token"});
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemSina);
  step(milliseconds(210));
  ASSERT_TRUE(spinUntil([&] { return composerShown() == nullptr; }));
  SinaWeiboAuthorizeView* page = sinaPage();
  ASSERT_NE(page, nullptr);
  allow(page->webView());
  ASSERT_TRUE(spinUntil([&] { return sinaExchanges() == 1; }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return uitest::findView<SinaWeiboAuthorizeView>(window()) == nullptr; }, kPageWait));

  const kit::LifeToken left = detail.lifeGuard().token();
  kit::BarButtonItem* back = detail.navigationItem().leftBarButtonItem();
  ASSERT_TRUE(back && back->customView() && kit::simulate::tap(*back->customView()));
  for (int i = 0; i < 10 && left.alive(); ++i) step(milliseconds(100));
  ASSERT_FALSE(left.alive()) << "the recipe screen was not left";

  sina_->misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([] { return ShareInfoDao().autoLoadShareInfo("sina").on; }, kPageWait));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina").uid, std::to_string(standins::sina::kTestUid));
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), std::vector<std::string>{"已绑定新浪微博"});
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  EXPECT_EQ(composerShown(), nullptr);
  EXPECT_TRUE(sina_->service().statuses().empty());
  EXPECT_EQ(sinaExchanges(), 1u);
}

// Tencent Weibo unbound: the engine's page over the screen 0.1 s after the composer went; the
// account bound, the composer again for Tencent Weibo, the picture sent by its address.
TEST_F(CookbookDetailShareTest, ATencentWeiboLogInEndsInATencentWeiboShare) {
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemTencent);
  step(milliseconds(210));
  ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
  step(milliseconds(110));
  TCWBAuthorizeViewController* page = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        auto* pageNav = dynamic_cast<kit::NavigationController*>(detail.presentedViewController());
        if (!pageNav) pageNav = dynamic_cast<kit::NavigationController*>(nav().presentedViewController());
        page = pageNav ? dynamic_cast<TCWBAuthorizeViewController*>(pageNav->topViewController()) : nullptr;
        return page && page->webView() && !page->webView()->isLoading() &&
               page->webView()->currentUrl().find("/cgi-bin/oauth2/authorize/ios") != std::string::npos;
      },
      kPageWait));
  allow(*page->webView());
  ASSERT_TRUE(reopenedFor(Composer::kTencent));
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("qq"),
            (ShareInfo{"qq", "qq", "qq", "oauth", standins::tencent::kOpenId, true, true}));
  ASSERT_TRUE(spinUntil([&] { return !tencent_->requests().withPathEnding("t/add_pic_url").empty(); }, kPageWait));
  EXPECT_EQ(tencent_->requests().withPathEnding("t/add_pic_url")[0].param("pic_url"), item_.cbMiddlePic);
  expectNoticeThenRemoval();
}

// QQ Zone unbound: the QQ web log-in; its session stored (the token in the keychain), the account
// bound, and 0.5 s later the composer again for QQ Zone, which shares the recipe.
TEST_F(CookbookDetailShareTest, AQQLogInEndsInAQZoneShare) {
  QQWebLogIn qqLogIn;
  testsupport::QQConnectStandin& qq = qqLogIn.standin;

  Detail& detail = openRecipe();
  ASSERT_NO_FATAL_FAILURE(logInToQQFromTheChooser(detail));
  TencentOAuth stored(qqconnect::settings::appId.string(), nullptr);
  EXPECT_TRUE(TencentOAuthStore::restore(stored));
  EXPECT_FALSE(kit::UserDefaults::standard().hasValue(TencentOAuthStore::kAccessTokenKey))
      << "the token stays out of the defaults";
  step(milliseconds(450));
  EXPECT_EQ(composerShown(), nullptr) << "half a second after the log-in";
  clock_.advance(milliseconds(60));
  ASSERT_TRUE(reopenedFor(Composer::kQZone));
  ASSERT_TRUE(spinUntil([&] { return !qq.requests().withPathEnding("share/add_share").empty(); }, kPageWait));
  const auto share = qq.requests().withPathEnding("share/add_share")[0];
  EXPECT_EQ(share.param("title"), item_.cbName);
  EXPECT_EQ(share.param("summary"), Detail::shareText(item_));
  EXPECT_EQ(share.param("url"), Detail::recipeLink(item_));
  expectNoticeThenRemoval();

  detail.shareSignInStarted()->onSignedIn = nullptr;
}

// Half a second after a QQ log-in the composer opens for QQ Zone and posts. A post the user started
// from the chooser in that half second is the one post, whether it is still under way (held at the
// stand-in) or has its result: the opening leaves it alone and posts nothing.
TEST_F(CookbookDetailShareTest, AQZoneShareChosenBeforeTheLogInsOwnPostsOnce) {
  QQWebLogIn qqLogIn;
  testsupport::QQConnectStandin& qq = qqLogIn.standin;
  auto shares = [&] { return qq.requests().withPathEnding("share/add_share").size(); };
  Detail& detail = openRecipe();
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "under way" : "answered");
    share::expiry::unbindQZone();  // each round logs in anew
    const std::size_t before = shares();
    ASSERT_NO_FATAL_FAILURE(logInToQQFromTheChooser(detail));
    if (held) qq.misbehaviour().add({.fault = standins::Fault::Hold, .match = "share/add_share"});
    Composer* composer = openChooser(detail);
    ASSERT_NE(composer, nullptr);
    choose(*composer, Composer::kItemQZone);
    ASSERT_TRUE(spinUntil([&] { return seen(shares()) == before + 1; }));
    if (!held) {
      ASSERT_TRUE(spinUntil([] { return hudFinishedWith(Composer::kSucceeded); }));
    }
    step(milliseconds(400));  // past the log-in's half second
    EXPECT_EQ(composerShown(), composer) << "the post's composer stays";
    qq.misbehaviour().releaseAll();
    expectNoticeThenRemoval();
    EXPECT_EQ(shares(), before + 1);
  }
  detail.shareSignInStarted()->onSignedIn = nullptr;
}

// Each partner's log-in page, opened from the chooser and closed by its own button, over and over:
// in a real window each shows its native page and ends with it (ten rounds there; offscreen two).
TEST_F(CookbookDetailShareTest, EachPartnerLogInPageOpensAndClosesOverAndOver) {
  QQWebLogIn qqLogIn;
  const int rounds = kit::ui::platformIsOffscreen() ? 2 : 10;
  const bool desktop = !kit::ui::platformIsOffscreen();
  Detail& detail = openRecipe();
  // The page's web view once it has loaded, and the button that closes it.
  struct Network {
    const char* name;
    int item;
    std::function<kit::WebView*()> page;
    std::function<kit::Button*()> close;
  };
  auto buttonInAnyWindow = [](const std::string& title) -> kit::Button* {
    for (kit::Window* w : kit::Window::windows())
      if (kit::Button* b = w->isHidden() ? nullptr : uitest::findButton(*w, title)) return b;
    return nullptr;
  };
  auto sinaPage = [&] { return uitest::findView<SinaWeiboAuthorizeView>(window()); };
  auto tencentPage = [&]() -> TCWBAuthorizeViewController* {
    auto* pageNav = dynamic_cast<kit::NavigationController*>(detail.presentedViewController());
    if (!pageNav) pageNav = dynamic_cast<kit::NavigationController*>(nav().presentedViewController());
    return pageNav ? dynamic_cast<TCWBAuthorizeViewController*>(pageNav->topViewController()) : nullptr;
  };
  auto qqPage = [&]() -> kit::WebView* {
    TencentOAuth* oauth = qzoneLogIn();
    TCLoginViewKit* loginKit = oauth ? oauth->loginViewKit() : nullptr;
    TCWebViewController* page = loginKit && loginKit->window() ? loginKit->webViewController() : nullptr;
    return page ? page->webview() : nullptr;
  };
  const std::vector<Network> networks = {
      {"Sina Weibo", Composer::kItemSina, [&] { return sinaPage() ? &sinaPage()->webView() : nullptr; },
       [&] { return sinaPage() ? &sinaPage()->closeButton() : nullptr; }},
      {"Tencent Weibo", Composer::kItemTencent, [&] { return tencentPage() ? tencentPage()->webView() : nullptr; },
       [&] { return tencentPage() ? buttonInAnyWindow("取消") : nullptr; }},
      {"QQ", Composer::kItemQZone, qqPage, [&] { return qqPage() ? buttonInAnyWindow("关闭") : nullptr; }},
  };
  for (const Network& network : networks) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(std::string(network.name) + " round " + std::to_string(round));
      Composer* composer = openChooser(detail);
      ASSERT_NE(composer, nullptr);
      choose(*composer, network.item);
      step(milliseconds(210));
      ASSERT_TRUE(spinUntil([&] { return seen(composerShown()) == nullptr; }));
      step(milliseconds(110));
      kit::WebView* web = nullptr;
      ASSERT_TRUE(spinUntil(
          [&] {
            web = network.page();
            return web && !web->isLoading() && !web->currentUrl().empty() && web->window();
          },
          kPageWait));
      if (desktop) {
        ASSERT_TRUE(spinUntil([&] { return web->showsNativePage(); }, kPageWait));
      }
      kit::Button* close = network.close();
      ASSERT_NE(close, nullptr);
      ASSERT_TRUE(kit::simulate::tap(*close));
      step(milliseconds(510));
      ASSERT_TRUE(spinUntil([&] { return seen(network.page()) == nullptr; }, kPageWait));
      ASSERT_TRUE(spinUntil([&] { return seen(kit::Window::keyWindow()) == &window(); }, kPageWait));
    }
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty()) << "a closed page is no failure";
}

// WeChat present: the composer goes, WeChat gets the recipe as a web page, the event is counted.
// Absent: the alert that says so.
TEST_F(CookbookDetailShareTest, WeChatGetsTheRecipeAsAWebPage) {
  ASSERT_NO_FATAL_FAILURE(installWeChat());
  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemWeixin);
  EXPECT_EQ(composerShown(), nullptr);
  EXPECT_EQ(weChatOpened_, std::vector<std::string>{std::string("weixin://app/") + kWeChatId + "/"});
  auto board = kit::Pasteboard::withName("wechat_data", false);
  ASSERT_TRUE(board);
  auto list = wechat::plist::read((*board)->dataForType("content").value_or(""));
  ASSERT_TRUE(list && list->asDictionary());
  const kit::Value& record = list->asDictionary()->at(kWeChatId);
  EXPECT_EQ(*record.find("title")->asString(), item_.cbName);
  EXPECT_EQ(*record.find("description")->asString(), Detail::shareText(item_));
  EXPECT_EQ(*record.find("scene")->asString(), "1");
  EXPECT_EQ(eventsQueued(RecipeShareSignIn::kWeixinEvent), 1);

  uninstallWeChat();
  composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemWeixin);
  EXPECT_EQ(kit::AlertView::shownLog().back().message, "还没有安装微信，需要安装后才能分享");
  EXPECT_EQ(eventsQueued(RecipeShareSignIn::kWeixinEvent), 1);
  WXApi::reset();
}

// WeChat's board locked by another program (a shell that keeps its lock): WeChat is not opened,
// the share screen's alert says the message could not go, and no share is counted. Once the lock
// is let go the same choice goes through.
TEST_F(CookbookDetailShareTest, AWeChatBoardHeldByAnotherProgramIsToldAndNotCounted) {
  ASSERT_NO_FATAL_FAILURE(installWeChat());
  const auto folder = kit::SharedFolder::path();
  ASSERT_TRUE(folder);
  const std::filesystem::path lock = *folder / "wechat_data.lock";
  auto lockedElsewhere = [&] { return !kit::FileDescriptor::lock(lock, LOCK_EX, milliseconds(0)); };
  ASSERT_FALSE(lockedElsewhere()) << "the lock file made as the app makes it";
  auto holder = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "exec 9>>\"$0\" && flock -x 9 && exec sleep 600", lock.string()});
  ASSERT_TRUE(holder->started());
  ASSERT_TRUE(spinUntil(lockedElsewhere));

  Detail& detail = openRecipe();
  Composer* composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemWeixin);
  std::vector<std::string> alerts;
  for (const auto& shown : kit::AlertView::shownLog()) alerts.push_back(shown.message);
  EXPECT_EQ(alerts, std::vector<std::string>{RecipeShareSignIn::kWeixinRefusedMessage});
  EXPECT_TRUE(weChatOpened_.empty()) << "WeChat is opened only with the message on its board";
  EXPECT_EQ(eventsQueued(RecipeShareSignIn::kWeixinEvent), 0);
  EXPECT_EQ(composerShown(), nullptr);

  kit::simulate::pressEscape();  // the alert's button
  ASSERT_TRUE(spinUntil([] { return kit::AlertView::visibleAlerts().empty(); }));
  holder.reset();  // killed: its lock goes with it
  ASSERT_TRUE(spinUntil([&] { return !lockedElsewhere(); }));
  kit::AlertView::clearShownLog();
  composer = openChooser(detail);
  ASSERT_NE(composer, nullptr);
  choose(*composer, Composer::kItemWeixin);
  EXPECT_EQ(weChatOpened_.size(), 1u);
  EXPECT_EQ(eventsQueued(RecipeShareSignIn::kWeixinEvent), 1);
  EXPECT_TRUE(kit::AlertView::shownLog().empty());
  uninstallWeChat();
  WXApi::reset();
}

}  // namespace
}  // namespace screentest

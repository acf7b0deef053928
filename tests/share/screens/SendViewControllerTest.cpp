// The share screen opened from the phone shopping list's footer, offscreen, against the community
// and QQ Connect stand-ins: the refusals in their order, the bare "Lumora" made to differ over six
// shares, the mention rule, the network strip, and the WeChat hand-off (answered, refused, alone)
// with WeChat played in-process on its boards; a burst of clicks on the Sina Weibo log-in page's close
// button, through the desktop window's mouse.

#include "share/screens/SendViewController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/Paths.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/Utf8.h"
#include "kit/qt/ui/ScreenHost.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/Internal.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PlatformMouse.h"
#include "kit/ui/Popover.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TextView.h"
#include "kit/ui/UiFixture.h"
#include "model/StringHelper.h"
#include "partners/qq-connect/ConfigManager.h"
#include "partners/qq-connect/OpenApi.h"
#include "partners/qq-connect/QQConnectSettings.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/WXApi.h"
#include "recipe/Community.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "share/ShareInfoDao.h"
#include "share/ShareJobBuilder.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"
#include "share/WeiboShared.h"
#include "share/screens/ShareScreens.h"
#include "share/screens/WeixinAnswerWait.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/SendBlogOperationQueue.h"
#include "share/send/ShareClients.h"
#include "store/CookbookDBTools.h"
#include "store/DiskCache.h"
#include "support/PageStoodStill.h"
#include "support/QQConnectStandin.h"
#include "support/RecipeStandin.h"
#include "support/SinaStandin.h"
#include "support/InstalledTestClock.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/PartnerAccountSetUp.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "WeixinAnswers.h"
#include "ui/CustomStatusBar.h"
#include "ui/RequestUIViewController.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Screen = SendViewController;
constexpr const char* kWeixinId = "wx3e9d07b1c54a28f6";

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The screen with friends to mention, as the mention picker leaves them.
class MentioningScreen : public SendViewController {
 public:
  void mention(std::vector<kit::Value> vanu) { vanuFriends_ = std::move(vanu); }
};

class SendViewControllerTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerShareScreens();
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
    recipe_.emplace();
    WXApi::reset();
    kit::AlertView::clearShownLog();
  }
  void TearDown() override {
    dismissOverlays();
    window().setRootViewController(nullptr);
    nav_.reset();
    list_.reset();
    share::WeixinAnswerWait::endAll();  // a screen closed while WeChat had its message
    SendBlogOperationQueue::sharedInstance().reset();
    ShareClients::shared().sinaweibo = nullptr;
    PartnerAccounts::setBinding(PartnerAccount::Sina, nullptr);
    kit::Settings::clearOverride("sina.multitasking");
    sinaClient_.reset();
    sina_.reset();
    for (const char* scheme : {"weixin", "wechat"}) app().unregisterUrlScheme(scheme);
    WXApi::reset();
    if (qq_) {
      qq_.reset();
      MTA::reset();
      ConfigManager::reset();
      OpenApi::reset();
    }
    recipe_.reset();
    setNetwork("wifi");
    ShareInfoDao::setUserDb(nullptr);
    app().setOptions({});  // a tablet test leaves the phone behind it
    UiTest::TearDown();
  }
  // "wifi" or "none", as the connectivity monitor sees it at once.
  static void setNetwork(const std::string& kind) {
    kit::Settings::setOverride("network.kind", kind);
    kit::Reachability::shared().refresh();
  }
  static kit::Application& app() { return *kit::Application::shared(); }

  // The shopping list with one recipe, its middle picture cached, as the fourth tab shows it.
  void openList() {
    CookItem item;
    item.cbId = "12";
    item.cbName = "红烧肉";
    item.cbMiddlePic = "http://127.0.0.1:9/pics/12_m.jpg";
    item.preparesList = {"五花肉:500克"};
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    const auto picture = kit::imageNamed("Icon@2x.png").encodeJpeg(90);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(DiskCache::sharedCache().setData(md5(item.cbMiddlePic), *picture));
    list_ = std::make_shared<ListViewController>();
    nav_ = std::make_shared<kit::NavigationController>(list_);
    window().setRootViewController(nav_);
    kit::simulate::layoutAll();
  }
  // Taps the footer's button; the share screen is presented in its navigation controller, and takes
  // presses once the double-click interval has passed, as after a user's single click.
  Screen& openShareScreen() { return justOpenedShareScreen(true); }
  Screen& justOpenedShareScreen(bool pastDoubleClick = false) {
    kit::Button* button = footerButton();
    EXPECT_TRUE(button && kit::simulate::tap(*button));
    if (pastDoubleClick) {
      EXPECT_TRUE(testsupport::pastDoubleClick());
    }
    kit::simulate::layoutAll();
    auto* presented = dynamic_cast<kit::NavigationController*>(list_->presentedViewController());
    EXPECT_TRUE(presented);
    screen_ = presented ? dynamic_cast<Screen*>(presented->topViewController()) : nullptr;
    EXPECT_TRUE(screen_);
    screen_->view().layoutIfNeeded();
    return *screen_;
  }
  kit::Button* footerButton() {
    if (!list_) openList();
    auto* footer = list_->tableView().tableFooterView();
    EXPECT_TRUE(footer);
    return footer ? uitest::findView<kit::Button>(*footer) : nullptr;
  }
  void type(const std::string& text) { screen_->textView().setText(text); }
  void tapSend() { ASSERT_TRUE(kit::simulate::tap(screen_->sendButton())); }
  std::vector<std::string> alertTitles() const {
    std::vector<std::string> out;
    for (const auto& shown : kit::AlertView::shownLog()) out.push_back(shown.title + "|" + shown.message);
    return out;
  }
  // Sina Weibo bound through the app's client against a stand-in whose post answers "repeat
  // content" (an error that is no expiry).
  void bindSinaRefusingPosts() {
    sina_.emplace();
    sinaClient_ = testsupport::sinaClientLoggedIn(*sina_);
    ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
    ASSERT_TRUE(ShareInfoDao().insert({"sina", "token", "", "oauth", "uid", true, true}));
    sina_->misbehaviour().add({.fault = standins::Fault::Status,
                               .match = "statuses/update.json",
                               .status = 400,
                               .body = R"({"error":"repeat content!","error_code":20019})"});
  }
  static constexpr const char* kSinaRefusal =
      "发送失败|新浪微博发送失败.\n新浪微博：错误码:20019 \n信息:repeat content!\n";
  void logInToVanu() {
    auto& defaults = kit::UserDefaults::standard();
    defaults.set("vanu_uid", kit::Value(std::string(standins::recipe::kSampleVanuId)));
    defaults.set("vanu_password", kit::Value(md5(standins::recipe::kSamplePassword)));
    ASSERT_TRUE(ShareInfoDao().insert({"vanu", standins::recipe::kSampleVanuId, standins::recipe::kSampleVanuId,
                                       "xauth", standins::recipe::kSampleVanuId, true, true}));
  }
  std::vector<std::string> vanuPosts() {
    std::vector<std::string> out;
    for (const auto& r : recipe_->requests().withPathEnding("weibo_post.php")) out.push_back(r.param("content"));
    return out;
  }
  // WeChat installed: its schemes answer, and this app is registered with it. `answer` plays the
  // WeChat app when the app opens it: false refuses the hand-off.
  void installWeixin(std::function<bool()> answer) {
    ASSERT_TRUE(WXApi::registerApp(kWeixinId));
    app().registerUrlScheme("wechat", [](const std::string&) { return true; });
    app().registerUrlScheme("weixin", [this, answer = std::move(answer)](const std::string& url) {
      weixinOpened_.push_back(url);
      return answer();
    });
  }
  // WeChat's side of a message it took: the record it leaves for us, and our app opened with it.
  bool weixinAnswers() {
    kit::runOnMain(guard_, [this] {
      auto bytes =
          wechat::plist::write(kit::Dictionary{{kWeixinId, kit::Dictionary{{"command", "2020"}, {"result", "0"}}}});
      (void)(*kit::Pasteboard::withName("wechat_data", true))->setData("content", *bytes);
      (void)WXApi::handleOpenURL(std::string(kWeixinId) + "://platformId=wechat", &answers_);
    });
    return true;
  }
  kit::Dictionary weixinMessage() {
    auto board = kit::Pasteboard::withName("wechat_data", false);
    auto list = wechat::plist::read(board ? (*board)->dataForType("content").value_or("") : "");
    const kit::Value* record = list ? list->find(kWeixinId) : nullptr;
    return record && record->asDictionary() ? *record->asDictionary() : kit::Dictionary{};
  }
  static std::string field(const kit::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it != d.end() && it->second.asString() ? *it->second.asString() : "<none>";
  }

  void logInToQZone() {
    qq_.emplace();
    qq_->pointOpenApiHere();
    OpenApi::reset();
    ConfigManager::reset();
    MTA::reset();
    constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";
    TencentOAuth oauth(qqconnect::settings::appId.string(), nullptr);
    oauth.setAccessToken(qq_->service().issueToken(kOpenId));
    oauth.setExpirationDate(kit::Date{kit::secondsSince1970() + 3600});
    oauth.setOpenId(std::string(kOpenId));
    ASSERT_TRUE(TencentOAuthStore::save(oauth));
    ASSERT_TRUE(ShareInfoDao().insert({"qzone", *oauth.accessToken(), kOpenId, "oauth", kOpenId, true, true}));
  }
  // Sina Weibo unbound, logged in through its web page (not the partner's app), and a desktop window
  // to show the page: offscreen there is none but the one returned, which lives while it is held.
  std::unique_ptr<kit::ui::ScreenHost> useSinaLogInPage() {
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    sina_.emplace();
    sinaClient_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                              sina::settings::redirectUri.string());
    PartnerAccounts::installPartnerBindings(sinaClient_.get());
    std::unique_ptr<kit::ui::ScreenHost> ownHost;  // offscreen there is no desktop window but this one
    if (!kit::ui::ScreenHost::instance()) ownHost = std::make_unique<kit::ui::ScreenHost>();
    return ownHost;
  }
  // Whether the Sina log-in page's load ended loaded, `page` the page on the window.
  ::testing::AssertionResult sinaPageLoaded(SinaWeiboAuthorizeView*& page) {
    return testsupport::pageLoaded([&]() -> kit::WebView* {
      page = uitest::findView<SinaWeiboAuthorizeView>(window());
      return page ? &page->webView() : nullptr;
    });
  }
  // Waits for the queue's result and for the screen to go after a success.
  bool sentAndClosed() {
    return spinUntil([&] { return !list_->presentedViewController(); });
  }

  std::optional<testsupport::RecipeStandin> recipe_;
  std::optional<testsupport::SinaStandin> sina_;
  std::unique_ptr<SinaWeibo> sinaClient_;
  std::optional<testsupport::QQConnectStandin> qq_;
  std::shared_ptr<ListViewController> list_;
  std::shared_ptr<kit::NavigationController> nav_;
  Screen* screen_ = nullptr;
  std::vector<std::string> weixinOpened_;
  sharetest::WeixinAnswers answers_;
  kit::LifeGuard guard_;
};

TEST_F(SendViewControllerTest, TheFooterPresentsTheScreenWithTheNewestRecipesWeixinPictureAndAddress) {
  Screen& screen = openShareScreen();
  EXPECT_FALSE(screen.cookItem()) << "the list shares no recipe of its own";
  EXPECT_TRUE(screen.originalImage().isNull());
  EXPECT_FALSE(screen.weixinImage().isNull());
  EXPECT_EQ(screen.weixinUrl(), "http://127.0.0.1:9/pics/12_m.jpg");
  EXPECT_EQ(screen.textView().text(), Screen::kDefaultText);
  EXPECT_EQ(kit::simulate::compareWithFile(list_->presentedViewController()->view().dumpTree(),
                                           expectedPath("share/screens/expected/share_screen_phone.txt")),
            "");
  // The close button takes the screen away.
  ASSERT_TRUE(list_->presentedViewController());
  screen.popToRootView();
  ASSERT_TRUE(spinUntil([&] { return !list_->presentedViewController(); }));
}

TEST_F(SendViewControllerTest, RefusalsComeInTheirOrderAndLeaveTheScreenAsItWas) {
  logInToVanu();
  openShareScreen();
  const struct {
    const char* network;
    std::string text;
    const char* refusal;
  } cases[] = {
      {"none", "", "您的网络好像出问题了!请检查网络!"},  // offline comes before everything
      {"wifi", "", "文字不能为空!"},
      {"wifi", "   ", "文字不能全为空格!"},
      {"wifi", repeat("字", 141) + "   ", "发送文字不能多于140字!"},
      {"wifi", repeat("字", 140) + "   ", "未选定分享选项!"},  // trailing blanks do not count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    setNetwork(c.network);
    if (std::string(c.refusal) == "未选定分享选项!") {
      ASSERT_TRUE(kit::simulate::tap(screen_->networkButton(Screen::kVanu)));
    }
    kit::AlertView::clearShownLog();
    type(c.text);
    tapSend();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{std::string(c.refusal) + "|"});
    EXPECT_FALSE(kit::ProgressHud::isVisible());
    EXPECT_TRUE(screen_->navigationItem().leftBarButtonItem()->isEnabled());
    EXPECT_TRUE(SendBlogOperationQueue::sharedInstance().sendBlogInfos().empty());
    dismissOverlays();
  }
  EXPECT_TRUE(vanuPosts().empty());
  EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("vanu").sharing, false) << "the strip's tap is stored at once";
}

TEST_F(SendViewControllerTest, TheBareNameDiffersFromItsLastShareOverSixShares) {
  logInToVanu();
  openList();
  for (int share = 0; share < 6; ++share) {
    openShareScreen();
    type("Lumora");
    tapSend();
    EXPECT_EQ(screen_->sendCounts(), 1);
    ASSERT_TRUE(sentAndClosed()) << share;
  }
  EXPECT_EQ(vanuPosts(), (std::vector<std::string>{"Lumora 。", "Lumora  。", "Lumora   。", "Lumora    。",
                                                   "Lumora     。", "Lumora。"}));
  EXPECT_TRUE(alertTitles().empty());
}

TEST_F(SendViewControllerTest, MentionsTakeTheirRoomFromTheTextOfTheirNetworkOnly) {
  logInToVanu();
  logInToQZone();
  kit::ScreenFactory::add(Screen::kNibName, [](const std::string&) { return std::make_shared<MentioningScreen>(); });
  auto& screen = dynamic_cast<MentioningScreen&>(openShareScreen());
  screen.mention({kit::Value("a"), kit::Value(kit::Dictionary{{"name", kit::Value("b")}}), kit::Value(7)});
  const std::string text = repeat("字", 139);
  type(text);
  tapSend();
  EXPECT_EQ(screen.sendCounts(), 2);
  ASSERT_TRUE(sentAndClosed());
  EXPECT_EQ(vanuPosts(), std::vector<std::string>{repeat("字", 136) + "@a@b"});
  const auto shares = qq_->requests().withPathEnding("share/add_share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].param("summary"), text);
}

TEST_F(SendViewControllerTest, TheStripShowsEachNetworksStateAndATapOnABoundOneFlipsIt) {
  logInToVanu();
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "sina-token", "", "oauth", "42", true, false}));
  Screen& screen = openShareScreen();
  const auto shows = [&](int index) {
    return kit::imageName(screen.networkButton(index).imageForState(kit::ControlState::Normal));
  };
  EXPECT_EQ(shows(Screen::kVanu), "icon-vanu_yb.png");
  EXPECT_EQ(shows(Screen::kSina), "icon-sina_close.png");
  EXPECT_EQ(shows(Screen::kTencent), "icon-tencent_b.png");
  EXPECT_EQ(shows(Screen::kQZone), "icon-qzone_b.png");
  EXPECT_EQ(shows(Screen::kWeixin), "icon-weixin_close.png");
  for (int tap = 0; tap < 2; ++tap) ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kSina)));
  EXPECT_EQ(shows(Screen::kSina), "icon-sina_close.png");
  ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kSina)));
  EXPECT_EQ(shows(Screen::kSina), "icon-sina_yb.png");
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("sina").sharing);
  // An unbound network logs in; with no client to log in with, it says so and stays unpicked.
  ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kTencent)));
  EXPECT_EQ(shows(Screen::kTencent), "icon-tencent_b.png") << "an unbound network is not picked";
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"登录失败|腾讯微博暂时无法登录"});
  dismissOverlays();
  kit::AlertView::clearShownLog();
  // WeChat, absent, says so; the strip's second page holds it.
  screen.shareStrip().setContentOffset({screen.shareStrip().frame().width(), 0});
  ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kWeixin)));
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"|还没有安装微信，需要安装后才能分享"});
}

// The screen a press on the list's footer opened takes no press on its strip for the desktop's
// double-click interval (a double click's second click lands there), then takes one.
TEST_F(SendViewControllerTest, TheStripTakesNoPressForTheDoubleClickIntervalAfterTheScreenOpens) {
  logInToVanu();
  testsupport::InstalledTestClock clock;
  Screen& screen = justOpenedShareScreen();
  kit::Button& vanu = screen.networkButton(Screen::kVanu);
  const bool picked = screen.shareInfo()[Screen::kVanu].sharing;
  ASSERT_TRUE(kit::simulate::tap(vanu));
  EXPECT_EQ(screen.shareInfo()[Screen::kVanu].sharing, picked) << "within the interval";
  testsupport::stepPastDoubleClick(clock);
  ASSERT_TRUE(kit::simulate::tap(vanu));
  EXPECT_EQ(screen.shareInfo()[Screen::kVanu].sharing, !picked);
}

// A tap on the page control's dots turns the strip to that page, as a swipe does; a swipe moves the
// dot.
TEST_F(SendViewControllerTest, TheDotsTurnTheStripAndASwipeMovesTheDot) {
  Screen& screen = openShareScreen();
  kit::ScrollView& strip = screen.shareStrip();
  kit::PageControl& dots = screen.pageControl();
  const double page = strip.frame().width();
  const kit::Rect all = dots.bounds();
  ASSERT_TRUE(kit::simulate::tapAt(dots, {all.midX() + 30, all.midY()}));
  EXPECT_EQ(dots.currentPage(), 1);
  EXPECT_EQ(strip.contentOffset().x, page);
  ASSERT_TRUE(kit::simulate::tapAt(dots, {all.midX() - 30, all.midY()}));
  EXPECT_EQ(dots.currentPage(), 0);
  EXPECT_EQ(strip.contentOffset().x, 0);
  ASSERT_TRUE(kit::simulate::dragView(strip, -page * 0.7, 0, 8, 0.3));
  ASSERT_TRUE(spinUntil([&] { return seen(strip.contentOffset().x) == page; }));
  EXPECT_EQ(dots.currentPage(), 1);
}

TEST_F(SendViewControllerTest, WeixinIsHandedItsMessageFirstThenTheOtherNetworksGo) {
  const struct {
    const char* name;
    bool vanu;   // the community picked beside WeChat
    bool takes;  // WeChat takes the hand-off
    std::vector<std::string> alerts;
    std::size_t posts;
  } cases[] = {
      {"answered", true, true, {}, 1},
      {"refused", true, false, {"|微信发送异常，请稍候发送"}, 1},
      {"alone", false, true, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recipe_->requests().clear();
    kit::AlertView::clearShownLog();
    weixinOpened_.clear();
    answers_.count = 0;
    if (c.vanu)
      logInToVanu();
    else
      ASSERT_TRUE(ShareInfoDao().insert({"vanu", "", "", "", "", false, false}));
    installWeixin([this, takes = c.takes] { return takes && weixinAnswers(); });
    Screen& screen = openShareScreen();
    screen.shareStrip().setContentOffset({screen.shareStrip().frame().width(), 0});
    if (!screen.shareInfo()[Screen::kWeixin].sharing) {
      ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kWeixin)));
    }
    EXPECT_EQ(kit::imageName(screen.networkButton(Screen::kWeixin).imageForState(kit::ControlState::Normal)),
              "icon-weixin_yb.png");
    type("今晚吃红烧肉");
    tapSend();
    ASSERT_EQ(weixinOpened_.size(), 1u);
    const kit::Dictionary message = weixinMessage();
    EXPECT_EQ(field(message, "title"), Screen::kWeixinTitle);
    EXPECT_EQ(field(message, "description"), "今晚吃红烧肉");
    EXPECT_EQ(field(message, "mediaUrl"), "http://127.0.0.1:9/pics/12_m.jpg");
    if (c.posts) {
      ASSERT_TRUE(sentAndClosed());
      EXPECT_EQ(vanuPosts(), std::vector<std::string>{"今晚吃红烧肉"});
    } else {
      // WeChat's answer is all: no job, no overlay, the screen stays.
      ASSERT_TRUE(spinUntil([&] { return seen(answers_.count) == 1; }));
      EXPECT_EQ(screen.sendCounts(), 0);
      EXPECT_FALSE(kit::ProgressHud::isVisible());
      EXPECT_TRUE(list_->presentedViewController());
      EXPECT_TRUE(vanuPosts().empty());
    }
    EXPECT_EQ(alertTitles(), c.alerts);
    dismissOverlays();
    if (list_->presentedViewController()) list_->dismissViewController(false);
    for (const char* scheme : {"weixin", "wechat"}) app().unregisterUrlScheme(scheme);
    WXApi::reset();
  }
}

// WeChat keeps nothing in the keychain: a keychain file refused this launch (others may write it)
// neither refuses its pick nor its unpick, and no alert speaks of an account not saved.
TEST_F(SendViewControllerTest, WeixinIsPickedAndUnpickedWhileTheKeychainFileIsRefused) {
  ASSERT_TRUE(kit::Keychain::setSecret("lumora.test", "kept", "a secret"));  // the file is there
  const auto keychain = kit::Paths::preferences() / "keychain.json";
  ASSERT_EQ(::chmod(keychain.c_str(), 0664), 0);
  installWeixin([] { return true; });
  Screen& screen = openShareScreen();
  screen.shareStrip().setContentOffset({screen.shareStrip().frame().width(), 0});
  const auto shows = [&] {
    return kit::imageName(screen.networkButton(Screen::kWeixin).imageForState(kit::ControlState::Normal));
  };
  for (const bool picked : {true, false}) {
    SCOPED_TRACE(picked ? "picked" : "unpicked");
    ASSERT_TRUE(kit::simulate::tap(screen.networkButton(Screen::kWeixin)));
    EXPECT_EQ(shows(), picked ? "icon-weixin_yb.png" : "icon-weixin_close.png");
    EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("weixin").sharing, picked);
    EXPECT_TRUE(alertTitles().empty());
    ASSERT_TRUE(testsupport::pastDoubleClick());
  }
}

TEST_F(SendViewControllerTest, AFailedShareShowsTheNoteAndKeepsTheScreen) {
  logInToVanu();
  recipe_->misbehaviour().add({.fault = standins::Fault::Status, .match = "weibo_post.php"});
  openShareScreen();
  type("今晚吃红烧肉");
  tapSend();
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  EXPECT_TRUE(screen_->navigationItem().leftBarButtonItem()->isEnabled()) << "the close button is the way out";
  ASSERT_TRUE(spinUntil([&] { return !alertTitles().empty(); }));
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, Screen::kFailedTitle);
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "VANU微博发送失败.\nVANU微博：服务器暂时无法响应，请稍后重试\n");
  EXPECT_TRUE(list_->presentedViewController());
  EXPECT_TRUE(screen_->navigationItem().leftBarButtonItem()->isEnabled());
}

// A partner's error is told once, in the screen's failure alert: the note, then what the network
// said, so that the user knows what to change before a resend. No "API调用失败" alert on top of it.
TEST_F(SendViewControllerTest, APartnerErrorIsToldInTheOneFailureAlert) {
  bindSinaRefusingPosts();
  openShareScreen();
  type("今晚吃红烧肉");
  tapSend();
  ASSERT_TRUE(spinUntil([&] { return !alertTitles().empty(); }));
  EXPECT_EQ(alertTitles(), std::vector<std::string>{kSinaRefusal});
  EXPECT_EQ(sina_->requests().withPathEnding("statuses/update.json").size(), 1u);
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("sina").on) << "an error that is no expiry keeps the account";
  EXPECT_TRUE(list_->presentedViewController()) << "the screen stays for a resend";
}

// Offline, the share's failure list and another screen's "网络请求失败!" come at once: one alert is
// drawn at a time, readable, and the other follows when it goes.
TEST_F(SendViewControllerTest, TwoFailuresAtOnceShowOneAlertAtATime) {
  logInToVanu();
  recipe_->misbehaviour().add({.fault = standins::Fault::Status, .match = "weibo_post.php"});
  openShareScreen();
  type("今晚吃红烧肉");
  tapSend();
  ASSERT_TRUE(spinUntil([&] { return !alertTitles().empty(); }));
  RequestUIViewController behind;
  behind.showAlertWhenFail();
  const auto alerts = kit::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]->title(), Screen::kFailedTitle);
  EXPECT_TRUE(alerts[0]->isHidden()) << "the failure list waits under the newer alert";
  EXPECT_FALSE(alerts[1]->isHidden());
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*alerts[1], "确定")));
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  EXPECT_FALSE(alerts[0]->isHidden());
  EXPECT_EQ(alerts[0]->message(), "VANU微博发送失败.\nVANU微博：服务器暂时无法响应，请稍后重试\n");
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*alerts[0], "确定")));
  EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

TEST_F(SendViewControllerTest, TypingPastTheLimitIsCutAndTheReturnKeyEndsEditing) {
  Screen& screen = openShareScreen();
  ASSERT_TRUE(kit::simulate::tap(screen.textView()));
  screen.textView().setText(repeat("字", 139));
  kit::simulate::typeText("😀");
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"发送文字不能多于140字!|"});
  EXPECT_EQ(screen.textView().text(), repeat("字", 139)) << "half an emoji is never kept";
  // Keys go to the alert while it is up: the user closes it, then ends editing.
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  kit::simulate::pressReturn();
  EXPECT_FALSE(screen.textView().isEditing());
  EXPECT_EQ(screen.textView().text(), repeat("字", 139));
  EXPECT_EQ(WeiboShared::sharedData().content(), repeat("字", 139));
}

// Every part of the text box as drawn takes a click, the band below the text included (where the
// mention line and the @ button sit: the button keeps its own area): the box takes the focus, and
// the letter typed next lands in the text. On the phone's 320 x 480 window the box is drawn from y
// 74 to 228.
TEST_F(SendViewControllerTest, AClickAnywhereOnTheTextBoxTakesWhatIsTypedNext) {
  Screen& screen = openShareScreen();
  kit::TextView& box = screen.textView();
  const struct {
    const char* where;
    kit::Point at;  // in the window
    int clicks;
  } clicks[] = {
      {"the band's left", {40, 210}, 1},     {"the band's middle, double-clicked", {160, 200}, 2},
      {"the band's foot", {240, 220}, 1},    {"the box's top edge", {160, 76}, 1},
      {"the box's left edge", {12, 120}, 1}, {"the text itself", {100, 100}, 1},
  };
  for (const auto& c : clicks) {
    box.resignFirstResponder();
    const std::size_t before = kit::utf8Length(box.text());
    ASSERT_TRUE(kit::simulate::clicksAt(screen.view(), screen.view().convertPointFrom(c.at, nullptr), c.clicks))
        << c.where;
    EXPECT_TRUE(box.isEditing()) << c.where;
    kit::simulate::typeText("X");
    EXPECT_NE(box.text().find('X'), std::string::npos) << c.where;
    EXPECT_LE(kit::utf8Length(box.text()), before + 1) << c.where;
    box.setText(std::string(Screen::kDefaultText));
  }
  box.resignFirstResponder();
  ASSERT_TRUE(kit::simulate::tap(screen.atFriendsButton()));
  EXPECT_FALSE(box.isEditing()) << "the @ button is a control of its own";
}

// What was typed on the share screen is there at its next opening, whichever way the screen was left
// (Escape, the mouse's back button, its ×), until it is posted; Return then Backspace, with the
// caret gone from the text, leaves the screen as it was.
TEST_F(SendViewControllerTest, TheTypedTextIsThereAtTheNextOpeningUntilItIsPosted) {
  logInToVanu();
  const struct {
    const char* name;
    std::function<void(Screen&)> leave;
  } ways[] = {
      {"Escape", [](Screen&) { kit::simulate::pressEscape(); }},
      {"the back button", [](Screen&) { kit::simulate::pressBack(); }},
      {"its ×",
       [](Screen& s) { EXPECT_TRUE(kit::simulate::tap(*s.navigationItem().leftBarButtonItem()->customView())); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    kit::drafts::forget(Screen::kDraftName);
    Screen& screen = openShareScreen();
    ASSERT_TRUE(kit::simulate::tap(screen.textView()));
    kit::simulate::typeText("今晚吃红烧肉");
    const std::string typed = screen.textView().text();
    ASSERT_EQ(typed, std::string(Screen::kDefaultText) + "今晚吃红烧肉");
    kit::simulate::pressReturn();
    ASSERT_FALSE(screen.textView().isEditing());
    const kit::ViewController* shown = list_->presentedViewController();
    kit::simulate::pressBackspace();
    kit::processEvents();
    ASSERT_EQ(list_->presentedViewController(), shown) << "Backspace closed the screen";
    EXPECT_EQ(screen.textView().text(), typed);
    way.leave(screen);
    ASSERT_TRUE(spinUntil([&] { return !list_->presentedViewController(); }));
    EXPECT_EQ(openShareScreen().textView().text(), typed);
    list_->dismissViewController(false);
  }
  // Posted: the next opening starts afresh.
  Screen& screen = openShareScreen();
  EXPECT_NE(screen.textView().text(), Screen::kDefaultText);
  tapSend();
  ASSERT_TRUE(sentAndClosed());
  EXPECT_EQ(vanuPosts().size(), 1u);
  EXPECT_EQ(openShareScreen().textView().text(), Screen::kDefaultText);
}

// On the tablet's panel too: what was typed is there at the panel's next opening, whichever way it
// was closed (Escape, the back button, its ×, a tap beside it).
TEST_F(SendViewControllerTest, OnTheTabletTheTypedTextIsThereAtThePanelsNextOpening) {
  app().setOptions({.idiom = kit::Idiom::Tablet});
  auto tablet = std::make_shared<kit::Window>();  // a window of the tablet's size
  tablet->makeKeyAndVisible();
  openList();
  window().setRootViewController(nullptr);
  tablet->setRootViewController(nav_);
  kit::simulate::layoutAll();
  const auto openPanel = [&]() -> Screen* {
    kit::Button* button = footerButton();
    if (!button || !kit::simulate::tap(*button) || !testsupport::pastDoubleClick()) return nullptr;
    kit::simulate::layoutAll();
    kit::Popover* popover = list_->sharePopover();
    auto* panel = popover ? dynamic_cast<kit::NavigationController*>(&popover->contentViewController()) : nullptr;
    return panel ? dynamic_cast<Screen*>(panel->topViewController()) : nullptr;
  };
  const auto tapBeside = [&] {
    const kit::Rect frame = list_->sharePopover()->popoverFrame();
    kit::simulate::tapScreen({frame.x() / 2, frame.maxY() + 20});
  };
  const struct {
    const char* name;
    std::function<void(Screen&)> close;
  } ways[] = {
      {"Escape", [](Screen&) { kit::simulate::pressEscape(); }},
      {"the back button", [](Screen&) { kit::simulate::pressBack(); }},
      {"its ×",
       [](Screen& s) { EXPECT_TRUE(kit::simulate::tap(*s.navigationItem().leftBarButtonItem()->customView())); }},
      {"a tap beside it", [&](Screen&) { tapBeside(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    kit::drafts::forget(Screen::kDraftName);
    Screen* screen = openPanel();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(kit::simulate::tap(screen->textView()));
    kit::simulate::typeText("今晚吃红烧肉");
    const std::string typed = screen->textView().text();
    way.close(*screen);
    ASSERT_TRUE(spinUntil([&] { return list_->sharePopover() == nullptr; }));
    Screen* again = openPanel();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textView().text(), typed);
    tapBeside();
    ASSERT_TRUE(spinUntil([&] { return list_->sharePopover() == nullptr; }));
  }
  tablet->setRootViewController(nullptr);
}

// Keys past the limit while its alert is up raise no second alert over it: one at a time, and the
// text never holds more than 140.
TEST_F(SendViewControllerTest, KeysPastTheLimitRaiseOneAlertAtATime) {
  Screen& screen = openShareScreen();
  ASSERT_TRUE(kit::simulate::tap(screen.textView()));
  screen.textView().setText(repeat("字", 140));
  for (int key = 0; key < 9; ++key) kit::simulate::typeText("多");
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"发送文字不能多于140字!|"});
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  EXPECT_LE(share::utf16Length(screen.textView().text()), 140u);
  // Its button takes it away; the next key past the limit says it again, once.
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
  kit::simulate::typeText("多");
  EXPECT_EQ(alertTitles().size(), 2u);
  EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
}

// The queue serves every share screen: a screen closed while its job ran leaves the job's end to
// the queue, which tells the failure in the one alert, reason included, and names what was shared;
// the next screen takes nothing of it.
TEST_F(SendViewControllerTest, AScreenShowsTheEndOfItsOwnJobsOnly) {
  bindSinaRefusingPosts();
  openShareScreen();
  type("今晚吃红烧肉");
  tapSend();
  ASSERT_EQ(SendBlogOperationQueue::sharedInstance().operationCount(), 1);
  // Closed while the post is on its way (the tablet's popover can be), and a new screen opened.
  list_->dismissViewController(false);
  kit::ProgressHud::dismiss();
  Screen& later = openShareScreen();
  ASSERT_TRUE(spinUntil([] { return seen(SendBlogOperationQueue::sharedInstance().operationCount()) == 0; }));
  EXPECT_EQ(sina_->requests().withPathEnding("statuses/update.json").size(), 1u);
  // Nobody's job ends unseen, and it is told once, naming what was shared (no screen shows it).
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"发送失败|分享「今晚吃红烧肉」：\n" +
                                                    std::string(kSinaRefusal).substr(std::string("发送失败|").size())});
  EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(list_->presentedViewController(), later.navigationController());
  EXPECT_TRUE(later.navigationItem().leftBarButtonItem()->isEnabled()) << "the later screen took nothing of it";
}

// On the tablet a tap beside the share panel closes it, but not while its post is on its way: the
// overlay takes that tap, the panel stays and tells the failure once, and then a tap beside closes it.
TEST_F(SendViewControllerTest, OnTheTabletATapBesideTheSendingPanelIsTakenUntilTheFailureIsTold) {
  app().setOptions({.idiom = kit::Idiom::Tablet});
  auto tablet = std::make_shared<kit::Window>();  // a window of the tablet's size
  tablet->makeKeyAndVisible();
  bindSinaRefusingPosts();
  openList();
  window().setRootViewController(nullptr);
  tablet->setRootViewController(nav_);
  kit::simulate::layoutAll();
  auto* footer = list_->tableView().tableFooterView();
  ASSERT_TRUE(footer);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findView<kit::Button>(*footer)));
  ASSERT_TRUE(testsupport::pastDoubleClick());  // the panel just shown takes no press before
  kit::simulate::layoutAll();
  kit::Popover* popover = list_->sharePopover();
  ASSERT_TRUE(popover);
  auto* panel = dynamic_cast<kit::NavigationController*>(&popover->contentViewController());
  ASSERT_TRUE(panel);
  screen_ = dynamic_cast<Screen*>(panel->topViewController());
  ASSERT_TRUE(screen_);
  type("今晚吃红烧肉");
  tapSend();
  const kit::Rect frame = popover->popoverFrame();
  const kit::Point beside{frame.x() / 2, frame.maxY() + 20};
  kit::simulate::tapScreen(beside);
  ASSERT_EQ(SendBlogOperationQueue::sharedInstance().operationCount(), 1) << "tapped before the reply";
  EXPECT_EQ(list_->sharePopover(), popover);
  ASSERT_TRUE(spinUntil([&] { return !alertTitles().empty(); }));
  // The post's job ended and every request and worker it set going reported: a second alert would be
  // up by now.
  ASSERT_TRUE(spinUntil([] { return seen(SendBlogOperationQueue::sharedInstance().operationCount()) == 0; }));
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(alertTitles(), std::vector<std::string>{kSinaRefusal});
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  kit::simulate::tapScreen(beside);
  EXPECT_EQ(list_->sharePopover(), nullptr);
  tablet->setRootViewController(nullptr);
}

// The Sina Weibo log-in page lies straight on the window, its × over the share screen's own close
// button. A burst of clicks on the × closes the page alone: the rest of the burst acts on nothing, and
// the share screen stays with the text typed in it.
TEST_F(SendViewControllerTest, ABurstOnTheSinaLogInPagesCloseLeavesTheScreenAndItsText) {
  auto ownHost = useSinaLogInPage();
  kit::ui::ScreenHost& host = *kit::ui::ScreenHost::instance();
  openShareScreen();
  type("今晚吃红烧肉");
  unsigned long ms = uitest::windowClockStart();  // the window system's milliseconds
  const std::pair<int, unsigned long> bursts[] = {{2, 100}, {2, 380}, {3, 150}};
  for (const auto& [clicks, gapMs] : bursts) {
    SCOPED_TRACE(std::to_string(clicks) + " clicks " + std::to_string(gapMs) + " ms apart");
    ASSERT_TRUE(testsupport::pastDoubleClick());
    ASSERT_TRUE(kit::simulate::tap(screen_->networkButton(Screen::kSina)));
    SinaWeiboAuthorizeView* page = nullptr;
    ASSERT_TRUE(sinaPageLoaded(page));
    kit::simulate::layoutAll();
    const kit::Button& close = page->closeButton();
    const kit::Point centre = close.convertRectTo(close.bounds(), nullptr).center();
    const QPointF at{centre.x, centre.y};
    ms += 2000;
    for (int i = 0; i < clicks; ++i) {
      const unsigned long pressed = ms + gapMs * static_cast<unsigned long>(i);
      uitest::sendPlatformMouse(host, i % 2 == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, pressed);
      uitest::sendPlatformMouse(host, QEvent::MouseButtonRelease, at, pressed + 30);
      kit::processEvents();  // the page leaves the window once its ×'s call has returned
    }
    ASSERT_TRUE(spinUntil([&] { return !uitest::findView<SinaWeiboAuthorizeView>(window()); }));
    ASSERT_TRUE(list_->presentedViewController()) << "the burst closed the share screen too";
    EXPECT_EQ(screen_->textView().text(), "今晚吃红烧肉");
  }
}

// What every window shows, for a failure to say what lay on top.
std::string everyWindowsTree() {
  std::string trees;
  for (const kit::Window* shown : kit::Window::windows()) trees += shown->dumpTree() + "\n";
  return trees;
}

// Escape twice in quick succession over the Sina Weibo log-in page closes the page alone: the second
// press was aimed at the page, not at the share screen it uncovered, which stays with its text. So
// whether the page has the keyboard (the engine hands its Escape over) or the window has it.
TEST_F(SendViewControllerTest, TwoQuickEscapesOverTheSinaLogInPageCloseThePageAlone) {
  auto ownHost = useSinaLogInPage();
  openShareScreen();
  type("today");
  for (const bool pageHasTheKeys : {true, false}) {
    if (pageHasTheKeys && kit::ui::platformIsOffscreen()) continue;  // a page is a widget of its own in a real window
    for (const int gapMs : {100, 300}) {
      SCOPED_TRACE(std::string(pageHasTheKeys ? "the page" : "the window") + " has the keys, " + std::to_string(gapMs) +
                   " ms apart");
      ASSERT_TRUE(testsupport::pastDoubleClick());
      ASSERT_TRUE(kit::simulate::tap(screen_->networkButton(Screen::kSina)));
      SinaWeiboAuthorizeView* page = nullptr;
      ASSERT_TRUE(sinaPageLoaded(page));
      // The user presses once the page is in place: a key made while it still slides in does nothing,
      // and a loaded machine may end the page's load first.
      ASSERT_TRUE(spinUntil([] { return !kit::screenInTransition(); }));
      if (pageHasTheKeys) {
        ASSERT_TRUE(spinUntil([&] { return page->webView().showsNativePage(); }));
        // A click in the page's account field, which takes the keys.
        ASSERT_TRUE(testsupport::pageStoodStill(page->webView()));
        ASSERT_TRUE(kit::simulate::tapAt(page->webView(), testsupport::elementCentre(page->webView(), "account")));
        ASSERT_TRUE(spinUntil(
            [&] { return testsupport::evaluatePage(page->webView(), "document.activeElement.id") == "account"; }));
      }
      // From now the presses' time is the test's, starting past the interval of the last round's
      // presses: a warm page loads within it, and a press then would be the end of that burst.
      testsupport::InstalledTestClock clock(std::max<kit::Clock::TimePoint>(
          std::chrono::system_clock::now(), kit::keys::lastBackPress(kit::keys::Key::Escape) +
                                                kit::doubleClickInterval() + std::chrono::milliseconds(1)));
      kit::simulate::pressEscape();
      ASSERT_TRUE(spinUntil([&] { return !uitest::findView<SinaWeiboAuthorizeView>(window()); }))
          << "the first Escape left the page; on the screen:\n"
          << everyWindowsTree();
      clock.advance(std::chrono::milliseconds(gapMs));
      kit::simulate::pressEscape();
      kit::processEvents();
      ASSERT_TRUE(list_->presentedViewController()) << "the second Escape closed the share screen too";
      EXPECT_EQ(screen_->textView().text(), "today");
    }
  }
}

// A wrong password leaves the Sina Weibo page a step into its own history, its form shown again with
// "用户名或密码错误". Two quick presses of the mouse's back button step the page back to its first form
// and no further: the second was aimed at the page the first press left, so the page stays over the
// share screen, which keeps its text. A later press, a burst of its own, closes the page.
TEST_F(SendViewControllerTest, TwoQuickBackButtonPressesOnASteppedSinaPageGoNoFurtherThanItsForm) {
  if (kit::ui::platformIsOffscreen()) GTEST_SKIP() << "only a real display shows the page to click on";
  auto ownHost = useSinaLogInPage();
  openShareScreen();
  type("today");
  for (const int gapMs : {100, 300}) {
    SCOPED_TRACE(std::to_string(gapMs) + " ms apart");
    ASSERT_TRUE(testsupport::pastDoubleClick());
    ASSERT_TRUE(kit::simulate::tap(screen_->networkButton(Screen::kSina)));
    SinaWeiboAuthorizeView* page = nullptr;
    ASSERT_TRUE(sinaPageLoaded(page));
    ASSERT_TRUE(spinUntil([&] { return !kit::screenInTransition() && page->webView().showsNativePage(); }));
    kit::WebView& web = page->webView();
    // The user logs in with a wrong password: the page answers with its form again.
    ASSERT_TRUE(kit::simulate::tapAt(web, testsupport::elementCentre(web, "account")));
    kit::simulate::typeText("nobody");
    ASSERT_TRUE(kit::simulate::tapAt(web, testsupport::elementCentre(web, "password")));
    kit::simulate::typeText("wrong");
    ASSERT_TRUE(kit::simulate::tapAt(web, testsupport::elementCentre(web, "allow")));
    const auto notice = [&] { return testsupport::evaluatePage(web, "document.getElementById('notice').textContent"); };
    ASSERT_TRUE(spinUntil([&] { return seen(notice()) == "用户名或密码错误" && web.canGoBack() && !web.isLoading(); }));

    // From now the presses' time is the test's, past the interval of the last round's presses.
    testsupport::InstalledTestClock clock(std::max<kit::Clock::TimePoint>(
        std::chrono::system_clock::now(),
        kit::keys::lastBackPress(kit::keys::Key::Back) + kit::doubleClickInterval() + std::chrono::milliseconds(1)));
    ASSERT_TRUE(kit::simulate::clickBackButton(web));
    ASSERT_TRUE(spinUntil([&] { return !web.canGoBack() && !web.isLoading() && seen(notice()) == ""; }))
        << "the first press stepped the page back to its form";
    const kit::Clock::TimePoint firstPress = kit::keys::lastBackPress(kit::keys::Key::Back);
    clock.advance(std::chrono::milliseconds(gapMs));
    ASSERT_TRUE(kit::simulate::clickBackButton(web));
    // The page, with no history left, hands the press to the window, which counts it in the back
    // key's burst whether it acts or not; what it set going has had a turn of the loop.
    ASSERT_TRUE(spinUntil([&] { return kit::keys::lastBackPress(kit::keys::Key::Back) != firstPress; }))
        << "the second press never reached the window";
    kit::processEvents();
    ASSERT_EQ(uitest::findView<SinaWeiboAuthorizeView>(window()), page) << "the second press closed the page";
    ASSERT_FALSE(kit::screenInTransition()) << "the second press is closing the page";
    ASSERT_TRUE(list_->presentedViewController()) << "the second press closed the share screen";

    testsupport::stepPastDoubleClick(clock);
    ASSERT_TRUE(kit::simulate::clickBackButton(web));
    ASSERT_TRUE(spinUntil([&] { return !uitest::findView<SinaWeiboAuthorizeView>(window()); }))
        << "a later press closes the page";
    ASSERT_TRUE(list_->presentedViewController());
    EXPECT_EQ(screen_->textView().text(), "today");
  }
}

// The recipe's link goes on after the 140-character check and is never cut: the user's text makes
// room for it, cut the way the network cuts ("...").
TEST_F(SendViewControllerTest, TheRecipeLinkIsNeverCut) {
  logInToVanu();
  CookItem item;
  item.cbId = "12";
  kit::ScreenFactory::add(Screen::kNibName, [item](const std::string&) { return std::make_shared<Screen>(item); });
  openShareScreen();
  type(repeat("字", 140));
  tapSend();
  ASSERT_TRUE(sentAndClosed());
  const std::string link = " " + share::settings::recipeSite.string() + "/book/12.html";
  const std::size_t linkUnits = share::utf16Length(link);
  EXPECT_EQ(vanuPosts(), std::vector<std::string>{repeat("字", 140 - linkUnits - 3) + "..." + link});
}

// An opener that knows only a picture's address: the download becomes the shared picture and is
// cached, so the next screen takes it from the cache without a request.
TEST_F(SendViewControllerTest, APictureByAddressIsDownloadedOnceThenTakenFromTheCache) {
  const std::string url = recipe_->url("pics/cb10001_m.jpg");
  for (int screenNumber = 0; screenNumber < 2; ++screenNumber) {
    auto screen = std::make_shared<Screen>();
    screen->view().layoutIfNeeded();
    screen->setDefaultImage(url);
    ASSERT_TRUE(spinUntil([&] { return !screen->originalImage().isNull(); }));
  }
  EXPECT_EQ(recipe_->requests().withPathEnding("cb10001_m.jpg").size(), 1u);
  EXPECT_TRUE(DiskCache::sharedCache().dataForKey(md5(url)));
}

// A recipe screen that laid the share screen over the app on a cover: once the post has gone, both
// leave the window and the recipe is shown again.
TEST_F(SendViewControllerTest, ASentShareLeavesTheRecipeScreenThatLaidItOver) {
  logInToVanu();
  CookItem item;
  item.cbId = "12";
  item.cbName = "红烧肉";
  auto detail = std::make_shared<CookbookDetailViewController>();
  detail->setupViewWithCookItem(item);
  nav_ = std::make_shared<kit::NavigationController>(detail);
  window().setRootViewController(nav_);
  auto cover = std::make_shared<kit::View>(window().bounds());
  cover->setBackgroundColor(kit::Color::black());
  cover->setAlpha(0.5);
  window().addSubview(cover);
  auto share = std::make_shared<Screen>(item, kit::Image());
  auto panel = std::make_shared<kit::NavigationController>(share);
  panel->view().setFrame(window().bounds());
  window().addSubview(panel->viewPtr());
  share->setDelegate(detail.get());
  screen_ = share.get();
  kit::simulate::layoutAll();
  type("Lumora");
  tapSend();
  ASSERT_TRUE(spinUntil([&] { return !panel->view().superview() && !cover->superview(); }));
  EXPECT_EQ(vanuPosts().size(), 1u);
  EXPECT_EQ(nav_->view().superview(), &window());
  EXPECT_EQ(nav_->topViewController(), detail.get());
}

// The tablet's popover panel: its layout, and its close button asking the opener to close it.
TEST_F(SendViewControllerTest, OnTheTabletItIsAPanelItsOpenerCloses) {
  struct Opener : SendViewDelegate {
    void sendViewClose() override { ++closes; }
    const kit::LifeGuard& lifeGuard() const { return guard; }
    int closes = 0;
    kit::LifeGuard guard;
  } opener;
  app().setOptions({.idiom = kit::Idiom::Tablet});
  auto screen = std::make_shared<Screen>();
  screen->setDelegate(&opener);
  EXPECT_EQ(kit::simulate::compareWithFile(screen->view().dumpTree(),
                                           expectedPath("share/screens/expected/share_screen_tablet.txt")),
            "");
  EXPECT_EQ(kit::imageName(screen->networkButton(Screen::kVanu).imageForState(kit::ControlState::Normal)),
            "icon-vanu_b_ipad.png");
  screen->popToRootView();
  EXPECT_EQ(opener.closes, 1);
}

// On the tablet's panel, text typed past the limit is cut to 140 characters in a box of five lines:
// the caret stands right after the last character, on a line drawn in the box, not on an empty line
// below the text.
TEST_F(SendViewControllerTest, OnTheTabletTheCaretStandsAfterTheCutText) {
  app().setOptions({.idiom = kit::Idiom::Tablet});
  auto screen = std::make_shared<Screen>();
  nav_ = std::make_shared<kit::NavigationController>(screen);
  window().setRootViewController(nav_);
  kit::simulate::layoutAll();
  kit::TextView& box = screen->textView();
  ASSERT_TRUE(kit::simulate::tap(box));
  kit::simulate::typeText(repeat("字", 150));  // after the text the panel starts with
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  ASSERT_EQ(share::utf16Length(box.text()), 140u);
  const kit::Rect inner = box.convertRectTo(box.bounds().insetBy(8, 8), nullptr);
  const auto starts = kit::wrappedLineStarts(box.text(), box.font(), inner.width());
  ASSERT_GT(static_cast<double>(starts.size()) * box.font().lineHeight(), inner.height()) << "the text overflows";
  const kit::Rect caret = box.caretRect();
  EXPECT_LE(caret.maxY(), inner.maxY());
  EXPECT_EQ(caret.x(),
            inner.x() + kit::measureText(std::string_view(box.text()).substr(starts.back()), box.font()).width);
}

}  // namespace

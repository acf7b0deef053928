// The share screen's send button against every network it posts to (the community, Sina Weibo,
// Tencent Weibo and QQ Zone stand-ins, every account bound and picked; WeChat played in-process on
// its boards): one press posts once whatever comes before its share has ended, a retry goes only
// where the share failed, and an account an expiry unbinds meanwhile shows unbound at once. Posts
// are counted at the stand-ins' request logs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/NotificationCenter.h"
#include "kit/Pasteboard.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "partners/wechat/BinaryPropertyList.h"
#include "partners/wechat/WXApi.h"
#include "share/ShareInfoDao.h"
#include "share/screens/SendViewController.h"
#include "share/send/SendBlogOperationQueue.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "WeixinAnswers.h"
#include "../send/ShareNetworksFixture.h"

namespace {

using testsupport::spinUntil;
using Screen = SendViewController;
constexpr const char* kSendingWeixinId = "wx3e9d07b1c54a28f6";

// What each network has received so far.
struct Posts {
  std::size_t vanu, sina, tencent, qzone, weixin;
  bool operator==(const Posts&) const = default;
};
void PrintTo(const Posts& p, std::ostream* out) {
  *out << "vanu " << p.vanu << ", sina " << p.sina << ", tencent " << p.tencent << ", qzone " << p.qzone << ", weixin "
       << p.weixin;
}

class SendViewSendingTest : public sharetest::ShareNetworksTest {
 protected:
  void SetUp() override {
    ShareNetworksTest::SetUp();
    ASSERT_TRUE(ShareInfoDao().insert({"vanu", standins::recipe::kSampleVanuId, standins::recipe::kSampleVanuId,
                                       "xauth", standins::recipe::kSampleVanuId, true, true}));
    WXApi::reset();
    kit::ProgressHud::clearFinishedLog();
  }
  void TearDown() override {
    dismissOverlays();
    window().setRootViewController(nullptr);
    nav_.reset();
    SendBlogOperationQueue::sharedInstance().reset();
    uninstallWeixin();
    ShareNetworksTest::TearDown();
  }

  Screen& open() {
    auto screen = std::make_shared<Screen>();
    screen->setWeixinUrl("http://127.0.0.1:9/pics/12_m.jpg");  // WeChat takes a picture message by its address
    nav_ = std::make_shared<kit::NavigationController>(screen);
    window().setRootViewController(nav_);
    kit::simulate::layoutAll();
    screen_ = screen.get();
    return *screen_;
  }
  // WeChat installed, answering every message it is handed, and picked on the screen (its button
  // is on the strip's second page).
  void pickWeixin() {
    ASSERT_TRUE(WXApi::registerApp(kSendingWeixinId));
    auto& app = *kit::Application::shared();
    app.registerUrlScheme("wechat", [](const std::string&) { return true; });
    app.registerUrlScheme("weixin", [this](const std::string&) {
      ++weixinOpened_;
      kit::runOnMain(guard_, [this] {
        auto bytes = wechat::plist::write(
            kit::Dictionary{{kSendingWeixinId, kit::Dictionary{{"command", "2020"}, {"result", "0"}}}});
        (void)(*kit::Pasteboard::withName("wechat_data", true))->setData("content", *bytes);
        (void)WXApi::handleOpenURL(std::string(kSendingWeixinId) + "://platformId=wechat", &relay_);
      });
      return true;
    });
    kit::ScrollView& strip = screen_->shareStrip();
    strip.setContentOffset({strip.frame().width(), 0}, false);
    kit::simulate::layoutAll();
    if (!screen_->shareInfo()[Screen::kWeixin].sharing) {
      ASSERT_TRUE(kit::simulate::tap(screen_->networkButton(Screen::kWeixin)));
    }
    strip.setContentOffset({0, 0}, false);
    kit::simulate::layoutAll();
  }
  static void uninstallWeixin() {
    for (const char* scheme : {"weixin", "wechat"}) kit::Application::shared()->unregisterUrlScheme(scheme);
    WXApi::reset();
  }
  std::string picture(int index) {
    return kit::imageName(screen_->networkButton(index).imageForState(kit::ControlState::Normal));
  }
  Posts posts() { return {vanuPosts(), sinaPosts(), tencentPosts(), qzonePosts(), weixinOpened_}; }
  // A press where the send button is, whatever lies over it.
  void pressWhereTheSendButtonIs() {
    kit::Button& button = screen_->sendButton();
    kit::simulate::tapScreen(button.convertRectTo(button.bounds(), nullptr).center());
  }
  static bool sent() {
    return SendBlogOperationQueue::sharedInstance().operationCount() == 0 &&
           kit::ProgressHud::finishedLog().size() > 0 && kit::ProgressHud::finishedLog().back() == Screen::kSentText;
  }
  std::vector<std::string> alerts() const {
    std::vector<std::string> out;
    for (const auto& shown : kit::AlertView::shownLog()) out.push_back(shown.title + "|" + shown.message);
    return out;
  }
  void closeAlert() {
    ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    ASSERT_TRUE(kit::simulate::tap(*uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定")));
  }

  std::shared_ptr<kit::NavigationController> nav_;
  Screen* screen_ = nullptr;
  sharetest::WeixinAnswers relay_;
  std::size_t weixinOpened_ = 0;
  kit::LifeGuard guard_;
};

// Two presses 80, 250 or 450 ms apart (on the stepped clock): the second comes while WeChat has the
// message, while the job waits its 0.3 s, or while it is under way (the community's reply held
// back), and adds nothing; while the overlay shows, it and a press on a network button land on the
// cover.
TEST_F(SendViewSendingTest, TwoPressesPostOnceWhereverTheFirstShareIs) {
  const struct {
    bool weixin;
    int apartMs;
  } cases[] = {{true, 80}, {true, 250}, {true, 450}, {false, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.weixin ? "with WeChat, " : "") + std::to_string(c.apartMs) + " ms apart");
    testsupport::InstalledTestClock clock;
    kit::ProgressHud::clearFinishedLog();
    const Posts before = posts();
    Screen& screen = open();
    if (c.weixin) pickWeixin();
    recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "weibo_post.php", .times = -1});

    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    if (c.weixin) {
      ASSERT_TRUE(spinUntil([&] { return relay_.count == static_cast<int>(before.weixin) + 1; }));
    }
    clock.advance(std::chrono::milliseconds(c.apartMs));
    const bool queued = !c.weixin || c.apartMs > Screen::kQueueDelay.count();
    if (queued) {
      ASSERT_TRUE(spinUntil([&] { return recipe_->requests().withPathEnding("weibo_post.php").size() > before.vanu; }));
      EXPECT_TRUE(kit::ProgressHud::isVisible());
      EXPECT_FALSE(kit::simulate::canTouch(screen.sendButton(), {1, 1})) << "the cover takes the press";
      const std::string sina = picture(Screen::kSina);
      kit::Button& sinaButton = screen.networkButton(Screen::kSina);
      kit::simulate::tapScreen(sinaButton.convertRectTo(sinaButton.bounds(), nullptr).center());
      EXPECT_EQ(picture(Screen::kSina), sina) << "a network button under the overlay does nothing";
    }
    pressWhereTheSendButtonIs();
    kit::processEvents();
    clock.advance(std::chrono::seconds(1));                // past the 0.3 s of a second job, were one scheduled
    testsupport::spinFor(std::chrono::milliseconds(200));  // room for a second job to start
    recipe_->misbehaviour().clear();
    ASSERT_TRUE(spinUntil([] { return sent(); }));
    testsupport::spinFor(std::chrono::milliseconds(200));  // room for a late second post to arrive
    const Posts after = posts();
    EXPECT_EQ(after, (Posts{before.vanu + 1, before.sina + 1, before.tencent + 1, before.qzone + 1,
                            before.weixin + (c.weixin ? 1 : 0)}));
    EXPECT_TRUE(alerts().empty());
    window().setRootViewController(nullptr);
    nav_.reset();
    kit::ProgressHud::dismiss();
    uninstallWeixin();
  }
}

// After "VANU微博发送成功. 新浪微博发送失败. …" the networks that posted (WeChat too) are no longer
// picked on the screen, while the stored choice stays for later shares; the retry reaches Sina
// Weibo alone.
TEST_F(SendViewSendingTest, ARetryGoesOnlyWhereTheShareFailed) {
  Screen& screen = open();
  pickWeixin();
  sina_->misbehaviour().add({.fault = standins::Fault::Status,
                             .match = "statuses/update.json",
                             .status = 400,
                             .body = R"({"error":"repeat content!","error_code":20019})"});
  ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
  ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); }));
  EXPECT_EQ(alerts(), std::vector<std::string>{
                          "发送失败|VANU微博发送成功.\n新浪微博发送失败.\n腾讯微博发送成功.\nQQ空间发送成功.\n"
                          "新浪微博：错误码:20019 \n信息:repeat content!\n"});
  EXPECT_EQ(posts(), (Posts{1, 1, 1, 1, 1}));
  EXPECT_EQ(picture(Screen::kSina), "icon-sina_yb.png");
  for (int index : {Screen::kVanu, Screen::kTencent, Screen::kQZone, Screen::kWeixin}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(picture(index).ends_with("_close.png")) << picture(index);
    EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo(ShareInfoDao::providers()[index]).sharing);
  }
  EXPECT_FALSE(screen.sendUnderWay());

  closeAlert();
  ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
  ASSERT_TRUE(spinUntil([] { return sent(); }));
  EXPECT_EQ(posts(), (Posts{1, 2, 1, 1, 1}));
  EXPECT_EQ(alerts().size(), 1u);
}

// An expiry reply unbinds its network behind the screen: the screen shows it unbound as the share
// ends, offers no unbinding press on it, and the next press sends nothing there.
TEST_F(SendViewSendingTest, AnAccountThatExpiresDuringTheSendShowsUnboundAtOnce) {
  const struct {
    const char* provider;
    int index;
    std::function<void()> expire;
    std::function<std::size_t()> postsThere;
  } expiries[] = {
      {"qq", Screen::kTencent, [&] { tencent_->service().setTokensRejected(true); }, [&] { return tencentPosts(); }},
      {"sina", Screen::kSina, [&] { sina_->service().setTokensExpired(true); }, [&] { return sinaPosts(); }},
      {"qzone", Screen::kQZone, [&] { qq_->service().expireTokens(); }, [&] { return qzonePosts(); }},
      {"vanu", Screen::kVanu, [&] { kit::UserDefaults::standard().set("vanu_password", kit::Value(md5("wrong"))); },
       [&] { return vanuPosts(); }},
  };
  for (const auto& expiry : expiries) {
    SCOPED_TRACE(expiry.provider);
    kit::AlertView::clearShownLog();
    Screen& screen = open();
    ASSERT_TRUE(picture(expiry.index).ends_with("_yb.png")) << picture(expiry.index);
    expiry.expire();
    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); }));
    EXPECT_TRUE(picture(expiry.index).ends_with("_b.png")) << picture(expiry.index);
    EXPECT_FALSE(screen.shareInfo()[expiry.index].on);
    EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo(expiry.provider).on);
    for (const auto& recogniser : screen.networkButton(expiry.index).gestureRecognizers())
      EXPECT_FALSE(dynamic_cast<kit::LongPressGestureRecognizer*>(recogniser.get())) << "nothing left to unbind";

    // Every other network posted and is left out too: nothing is left to send.
    const std::size_t there = expiry.postsThere();
    closeAlert();
    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    EXPECT_EQ(alerts().back(), "未选定分享选项!|");
    EXPECT_EQ(expiry.postsThere(), there);
    closeAlert();
  }
}

}  // namespace

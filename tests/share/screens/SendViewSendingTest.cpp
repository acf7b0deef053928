// The share screen's send button against every network it posts to (the community, Sina Weibo,
// Tencent Weibo and QQ Zone stand-ins, every account bound and picked; WeChat played in-process on
// its boards): one press posts once whatever comes before its share has ended, a retry goes only
// where the share failed, an account an expiry unbinds meanwhile shows unbound at once, and a
// share outlives the screen closed before it ended. Posts are counted at the stand-ins' request
// logs.

#include <gtest/gtest.h>

#include <memory>
#include <set>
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
#include "partners/wechat/WeChatSettings.h"
#include "share/ShareInfoDao.h"
#include "share/screens/SendViewController.h"
#include "share/screens/WeixinAnswerWait.h"
#include "share/send/SendBlogOperationQueue.h"
#include "support/InstalledTestClock.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "share/send/ShareFailureReasons.h"
#include "ui/CustomStatusBar.h"
#include "WeixinAnswers.h"
#include "../send/ShareNetworksFixture.h"

namespace {

using testsupport::seen;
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
    opener_.reset();
    share::WeixinAnswerWait::endAll();  // a screen closed while WeChat had its message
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
  // The screen presented over another, as the phone's lists present it: its close button dismisses it.
  Screen& present() {
    open();
    window().setRootViewController(nullptr);
    opener_ = std::make_shared<kit::ViewController>();
    window().setRootViewController(opener_);
    opener_->presentViewController(nav_, false);
    kit::simulate::layoutAll();
    return *screen_;
  }
  bool left() const { return opener_ && !opener_->presentedViewController(); }
  void tapClose() { ASSERT_TRUE(kit::simulate::tap(*screen_->navigationItem().leftBarButtonItem()->customView())); }
  // WeChat installed, answering every message it is handed (unless it never answers), and picked
  // on the screen (its button is on the strip's second page).
  void pickWeixin(bool answers = true) {
    ASSERT_TRUE(WXApi::registerApp(kSendingWeixinId));
    auto& app = *kit::Application::shared();
    app.registerUrlScheme("wechat", [](const std::string&) { return true; });
    app.registerUrlScheme("weixin", [this, answers](const std::string&) {
      ++weixinOpened_;
      if (!answers) return true;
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
  std::shared_ptr<kit::ViewController> opener_;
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
      ASSERT_TRUE(
          spinUntil([&] { return seen(recipe_->requests().withPathEnding("weibo_post.php").size()) > before.vanu; }));
      EXPECT_TRUE(kit::ProgressHud::isVisible());
      EXPECT_FALSE(kit::simulate::canTouch(screen.sendButton(), {1, 1})) << "the cover takes the press";
      const std::string sina = picture(Screen::kSina);
      kit::Button& sinaButton = screen.networkButton(Screen::kSina);
      kit::simulate::tapScreen(sinaButton.convertRectTo(sinaButton.bounds(), nullptr).center());
      EXPECT_EQ(picture(Screen::kSina), sina) << "a network button under the overlay does nothing";
    }
    pressWhereTheSendButtonIs();
    kit::processEvents();
    clock.advance(std::chrono::seconds(1));  // past the 0.3 s of a second job, were one scheduled
    recipe_->misbehaviour().clear();
    ASSERT_TRUE(spinUntil([] { return sent(); }));
    // A second job, were one scheduled, has run its course and posted by the time the app settles.
    ASSERT_TRUE(spinUntil(testsupport::appSettled));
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

// WeChat installed but never answering: after wechat.answer_wait_seconds on the kit clock the screen
// says "微信发送异常，请稍候发送", as when WeChat refuses a message, and the other picked networks go
// on; with WeChat alone, 分享 works again and each press hands the message over once.
TEST_F(SendViewSendingTest, AWeixinThatNeverAnswersIsGivenUpAfterItsWait) {
  const auto wait = std::chrono::seconds(wechat::settings::answerWaitSeconds.positiveInteger());
  const std::string notice = std::string("|") + Screen::kWeixinRefusedMessage;
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "WeChat alone" : "with the other networks");
    for (int index : {Screen::kSina, Screen::kTencent, Screen::kQZone, Screen::kVanu}) {
      const std::string& provider = ShareInfoDao::providers()[static_cast<std::size_t>(index)];
      ASSERT_TRUE(!alone || ShareInfoDao().switchOff(provider)) << provider;
    }
    testsupport::InstalledTestClock clock;
    kit::AlertView::clearShownLog();
    kit::ProgressHud::clearFinishedLog();
    weixinOpened_ = 0;
    const Posts before = posts();
    Screen& screen = open();
    pickWeixin(/*answers=*/false);

    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    ASSERT_TRUE(spinUntil([&] { return seen(weixinOpened_) == 1; }));
    clock.advance(wait - std::chrono::seconds(1));
    ASSERT_TRUE(testsupport::timersTurned());  // an early end of the wait would have come
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(screen.sendUnderWay());
    EXPECT_EQ(posts(), (Posts{before.vanu, before.sina, before.tencent, before.qzone, 1}));

    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{notice});
    if (alone) {
      EXPECT_FALSE(screen.sendUnderWay());
      closeAlert();
      ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
      ASSERT_TRUE(spinUntil([&] { return seen(weixinOpened_) == 2; })) << "a second press hands the message over again";
      kit::processEvents();
      EXPECT_EQ(weixinOpened_, 2u);
      EXPECT_EQ(posts(), (Posts{before.vanu, before.sina, before.tencent, before.qzone, 2}));
    } else {
      clock.advance(Screen::kQueueDelay);
      ASSERT_TRUE(spinUntil([] { return sent(); }));
      EXPECT_EQ(posts(), (Posts{before.vanu + 1, before.sina + 1, before.tencent + 1, before.qzone + 1, 1}));
    }
    dismissOverlays();
    window().setRootViewController(nullptr);
    nav_.reset();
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

// A network that took the post whole and never answered soundly (its connection reset after it,
// its answer held past the post's time-out, an answer larger than the post's reply bound, cut off
// there, half an answer and a close, or an answer trickled past the post's deadline) may have
// posted: the alert says so, naming it, and the
// screen leaves it out of a retry as it does the networks that posted, so that no press posts it
// twice without the user picking it again. Each service has the post once.
TEST_F(SendViewSendingTest, APostSentWholeAndUnansweredIsLeftOutOfARetry) {
  const struct {
    const char* name;
    const char* key;
    int index;
    const char* path;
  } networks[] = {{"VANU微博", "vanu", Screen::kVanu, "weibo_post.php"},
                  {"新浪微博", "sina", Screen::kSina, "statuses/update.json"},
                  {"腾讯微博", "tencent", Screen::kTencent, "t/add"},
                  {"QQ空间", "qzone", Screen::kQZone, "share/add_share"}};
  testsupport::SteppedTimeouts timeouts;
  for (const auto& network : networks) {
    for (const standins::Fault fault : {standins::Fault::Swallow, standins::Fault::Hold, standins::Fault::Huge,
                                        standins::Fault::CloseEarly, standins::Fault::Trickle}) {
      SCOPED_TRACE(std::string(network.name) + (fault == standins::Fault::Hold         ? ", held"
                                                : fault == standins::Fault::Huge       ? ", past its reply bound"
                                                : fault == standins::Fault::CloseEarly ? ", closed mid-reply"
                                                : fault == standins::Fault::Trickle    ? ", trickled"
                                                                                       : ", reset"));
      const bool outlasts = fault == standins::Fault::Hold || fault == standins::Fault::Trickle;
      kit::AlertView::clearShownLog();
      logInToQZone();
      auto& switches = network.index == Screen::kVanu      ? recipe_->misbehaviour()
                       : network.index == Screen::kSina    ? sina_->misbehaviour()
                       : network.index == Screen::kTencent ? tencent_->misbehaviour()
                                                           : qq_->misbehaviour();
      // Larger than any post's reply bound (the partners' 2 MiB, the shared 16 MiB).
      standins::Misbehaviour misbehaviour{.fault = fault, .match = network.path, .times = -1, .partBytes = 32l << 20};
      if (fault == standins::Fault::Trickle) {
        misbehaviour.delay = std::chrono::seconds(1);
        misbehaviour.partBytes = standins::kOutlastingTrickleBytes;
      }
      switches.add(misbehaviour);
      Screen& screen = open();
      const Posts before = posts();
      std::set<std::string> earlierJobs;  // kept for a resend by the cases before
      for (const auto& job : SendBlogOperationQueue::sharedInstance().sendBlogInfos()) earlierJobs.insert(job.first);
      ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
      // Held (or trickled): every service has the post and the other three networks have answered;
      // then the time-out and the deadline run out.
      if (outlasts) {
        ASSERT_TRUE(spinUntil([&] {
          const Posts now = posts();
          const bool allHaveIt = now.vanu + now.sina + now.tencent + now.qzone ==
                                 before.vanu + before.sina + before.tencent + before.qzone + 4;
          const auto& jobs = SendBlogOperationQueue::sharedInstance().sendBlogInfos();
          return allHaveIt && std::any_of(jobs.begin(), jobs.end(), [&](const auto& job) {
                   if (earlierJobs.contains(job.first)) return false;
                   const auto& sent = job.second->toSendItems;
                   return std::count_if(sent.begin(), sent.end(), [&](const auto& item) {
                            return item.first != network.key && item.second;
                          }) == 3;
                 });
        })) << testing::PrintToString(posts());
        timeouts.clock().advance(std::chrono::hours(1));  // past its deadline
      }
      ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); }));
      ASSERT_EQ(alerts().size(), 1u);
      EXPECT_TRUE(alerts()[0].starts_with(std::string(SendBlogOperationQueue::kUnknownTitle) + "|")) << alerts()[0];
      EXPECT_NE(alerts()[0].find(std::string(network.name) + "可能已发出."), std::string::npos) << alerts()[0];
      EXPECT_NE(alerts()[0].find(std::string(network.name) + "：" + share::reasons::kMayHavePosted), std::string::npos)
          << alerts()[0];
      EXPECT_EQ(alerts()[0].find("发送失败"), std::string::npos) << alerts()[0];
      EXPECT_TRUE(picture(network.index).ends_with("_close.png")) << "left picked for a retry";
      switches.clear();

      closeAlert();
      ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
      EXPECT_EQ(alerts().back(), "未选定分享选项!|");
      closeAlert();
      const Posts after = posts();
      EXPECT_EQ(after, (Posts{before.vanu + 1, before.sina + 1, before.tencent + 1, before.qzone + 1, 0}));
    }
  }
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

// The note of a job that posted everywhere, as the status-bar notice says it with no screen left to
// show it: named by what was shared (the screen's own text, cut).
constexpr const char* kSharedSubject = "分享「食材准备好了，我开始Lu...」：\n";
std::string postedEverywhere() {
  return kSharedSubject +
         SendBlogOperation::resultNote({{"vanu", true}, {"sina", true}, {"tencent", true}, {"qzone", true}});
}

// With Tencent Weibo silent (its reply held, or hanging until it gives up with a server error) the
// screen shows "发送中..."; its close button or Escape leaves it meanwhile. The job goes on without
// the screen and the queue tells its end: a success in the status-bar notice, a failure in the
// "发送失败" alert. Each network gets the one post.
TEST_F(SendViewSendingTest, TheScreenCanBeLeftWhileItsShareIsSent) {
  const struct {
    const char* name;
    bool byEscape;
    standins::Fault tencent;
    std::vector<std::string> alerts;
    std::vector<std::string> notices;
  } cases[] = {
      {"close button, Tencent held", false, standins::Fault::Hold, {}, {postedEverywhere()}},
      {"Escape, Tencent failing",
       true,
       standins::Fault::Hang,
       {std::string("发送失败|") + kSharedSubject +
        "VANU微博发送成功.\n新浪微博发送成功.\n腾讯微博发送失败.\nQQ空间发送成功.\n"
        "腾讯微博：服务器暂时无法响应，请稍后重试\n"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    const Posts before = posts();
    tencent_->misbehaviour().add({.fault = c.tencent, .match = "t/add", .times = -1});
    Screen& screen = present();
    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    ASSERT_TRUE(spinUntil([&] { return seen(tencentPosts()) == before.tencent + 1; }));
    EXPECT_EQ(kit::ProgressHud::currentStatus(), Screen::kSendingStatus);

    if (c.byEscape)
      kit::simulate::pressEscape();
    else
      tapClose();
    ASSERT_TRUE(spinUntil([&] { return left(); })) << "the screen is left while its share is sent";
    EXPECT_FALSE(kit::ProgressHud::isVisible());
    tencent_->misbehaviour().clear();  // Tencent Weibo answers now
    ASSERT_TRUE(spinUntil([] { return seen(SendBlogOperationQueue::sharedInstance().operationCount()) == 0; }));
    ASSERT_TRUE(
        spinUntil([&] { return seen(alerts().size() + CustomStatusBar::sharedInstance().shownLog().size()) > 0; }));
    EXPECT_EQ(alerts(), c.alerts);
    EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), c.notices);
    EXPECT_EQ(posts(), (Posts{before.vanu + 1, before.sina + 1, before.tencent + 1, before.qzone + 1, 0}));
    dismissOverlays();
    window().setRootViewController(nullptr);
    opener_.reset();
    nav_.reset();
  }
}

// The screen left while WeChat has the message and never answers: the other networks are posted at
// once, their end told in the status-bar notice, and WeChat's silence is still told at the end of
// its wait. One press, one post each.
TEST_F(SendViewSendingTest, AShareLeftWhileWeixinHasItsMessageIsStillPosted) {
  const auto wait = std::chrono::seconds(wechat::settings::answerWaitSeconds.positiveInteger());
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "close button");
    testsupport::InstalledTestClock clock;
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    weixinOpened_ = 0;
    const Posts before = posts();
    Screen& screen = present();
    pickWeixin(/*answers=*/false);
    ASSERT_TRUE(kit::simulate::tap(screen.sendButton()));
    ASSERT_TRUE(spinUntil([&] { return seen(weixinOpened_) == 1; }));
    clock.advance(std::chrono::seconds(5));

    if (byEscape)
      kit::simulate::pressEscape();
    else
      tapClose();
    ASSERT_TRUE(left());
    ASSERT_TRUE(spinUntil([&] { return !CustomStatusBar::sharedInstance().shownLog().empty(); }))
        << "the other networks' job ends without the screen";
    EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), std::vector<std::string>{postedEverywhere()});
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(share::WeixinAnswerWait::running(), 1u);

    clock.advance(wait - std::chrono::seconds(5));
    ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); })) << "WeChat's silence is told";
    EXPECT_EQ(alerts(), std::vector<std::string>{std::string("|") + Screen::kWeixinRefusedMessage});
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil(testsupport::appSettled));  // a second post, were one coming, has landed
    EXPECT_EQ(posts(), (Posts{before.vanu + 1, before.sina + 1, before.tencent + 1, before.qzone + 1, 1}));
    EXPECT_EQ(share::WeixinAnswerWait::running(), 0u);
    dismissOverlays();
    window().setRootViewController(nullptr);
    opener_.reset();
    nav_.reset();
    uninstallWeixin();
  }
}

}  // namespace

// The send queue and its operation against the community, Sina Weibo, Tencent Weibo and QQ Connect
// stand-ins:
// posts in order with their cuts, the result note, the one failure alert with the networks' reasons,
// expiry replies that unbind, resends, the bound on failed jobs and results that arrive inside
// send(). No screen watches these jobs, so the queue itself tells their failures.

#include "share/send/SendBlogOperationQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/NotificationCenter.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "model/StringHelper.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/sina/SinaWeiboAuthStore.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "recipe/Community.h"
#include "share/ShareInfoDao.h"
#include "share/ShareJobBuilder.h"
#include "share/ShareSettings.h"
#include "share/ShareText.h"
#include "share/send/ShareClients.h"
#include "share/send/ShareFailureReasons.h"
#include "speech/engine/LoopbackPeer.h"
#include "support/RecordingListener.h"
#include "support/Spin.h"
#include "ui/CustomStatusBar.h"
#include "ShareNetworksFixture.h"

namespace {

using sharetest::repeat;
using testsupport::seen;
using testsupport::spinUntil;
constexpr auto kWait = std::chrono::seconds(30);

class SendBlogOperationQueueTest : public sharetest::ShareNetworksTest {
 protected:
  void SetUp() override {
    ShareNetworksTest::SetUp();
    kit::NotificationCenter::defaultCenter().addObserver(guard_, SendBlogOperationQueue::kResultNotification,
                                                         [this](const kit::Notification& n) {
                                                           if (const auto* r = n.objectAs<SendBlogQueueResult>())
                                                             results_.push_back(*r);
                                                         });
  }
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObservers(guard_);
    queue().reset();
    kit::Settings::clearOverride("share.max_failed_jobs");
    ShareNetworksTest::TearDown();
  }

  static SendBlogOperationQueue& queue() { return SendBlogOperationQueue::sharedInstance(); }

  // A job for the given networks, every one with `text`, with a picture file when asked.
  std::shared_ptr<SendBlogInfo> job(const std::string& uuid, std::initializer_list<const char*> keys,
                                    const std::string& text, bool picture = false) {
    auto info = std::make_shared<SendBlogInfo>();
    info->uuid = uuid;
    for (const std::string key : keys) {
      info->contents[key] = text;
      info->toSendItems[key] = false;
      if (key == "vanu") info->sendToVanu = true;
      if (key == "sina") info->sendToSina = true;
      if (key == "tencent") info->sendToTencent = true;
      if (key == "qzone") info->sendToQQZone = true;
    }
    if (picture) {
      info->imagePath = scratchPath(uuid + ".jpg");
      auto jpeg = kit::Image::fromPremultipliedPixels(8, 6, std::vector<std::uint32_t>(48, 0xFF3366CCu)).encodeJpeg(90);
      std::ofstream(info->imagePath, std::ios::binary) << *jpeg;
    }
    return info;
  }
  void add(const std::shared_ptr<SendBlogInfo>& info) {
    queue().addOperation(std::make_shared<SendBlogOperation>(info->uuid, info));
  }
  bool waitForResults(std::size_t count) {
    return spinUntil([&] { return seen(results_.size()) >= count; }, kWait);
  }
  // The failure alert as the alert log has it: its title, then the message.
  static std::string failureAlert(const std::string& message) {
    return std::string(SendBlogOperationQueue::kFailedTitle) + "|" + message;
  }
  std::vector<SendBlogQueueResult> results_;
  kit::LifeGuard guard_;
};

TEST_F(SendBlogOperationQueueTest, OneJobWithAPictureReachesEveryNetworkCutToItsLimit) {
  const std::string text = repeat("菜", 141);
  auto info = job("job-1", {"tencent", "sina", "vanu", "qzone"}, text, true);
  add(info);
  EXPECT_EQ(queue().operationCount(), 1);
  EXPECT_EQ(queue().sendBlogInfos().count("job-1"), 1u);
  ASSERT_TRUE(waitForResults(1));

  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].result);
  EXPECT_EQ(results_[0].note, "VANU微博发送成功.\n新浪微博发送成功.\n腾讯微博发送成功.\nQQ空间发送成功.\n");
  EXPECT_EQ(queue().operationCount(), 0);
  EXPECT_EQ(queue().operationsHeld(), 0u);
  EXPECT_TRUE(queue().sendBlogInfos().empty());
  EXPECT_FALSE(std::filesystem::exists(info->imagePath)) << "the picture leaves with the job";
  EXPECT_TRUE(alertMessages().empty());

  const auto tweets = tencent_->requests().withPathEnding("t/add_pic");
  ASSERT_EQ(tweets.size(), 1u);
  EXPECT_EQ(tweets[0].param("content"), repeat("菜", 114) + "...");
  ASSERT_NE(tweets[0].part("pic"), nullptr);
  const auto statuses = sina_->service().statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].text, repeat("菜", 114) + "...");
  EXPECT_FALSE(statuses[0].picture.empty());
  const auto blog = recipe_->requests().withPathEnding("weibo_post.php");
  ASSERT_EQ(blog.size(), 1u);
  EXPECT_EQ(blog[0].param("content"), repeat("菜", 137) + "...");
  EXPECT_EQ(blog[0].param("uid"), standins::recipe::kSampleVanuId);
  EXPECT_EQ(blog[0].param("ctype"), "25");
  EXPECT_TRUE(blog[0].hasParam("gps"));
  EXPECT_EQ(blog[0].part("picture"), nullptr) << "the community post carries text only";
  const auto shares = qq_->requests().withPathEnding("share/add_share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].param("summary"), text) << "QQ Zone gets the whole text";
  EXPECT_EQ(shares[0].param("title"), "Lumora，只为最懂心意的人");
  EXPECT_EQ(shares[0].param("url").ends_with("/app/cook"), true);
  EXPECT_FALSE(shares[0].hasParam("images"));
}

// A share as the share screen builds it, for every length of text, with and without mentions and
// the recipe link: each network receives the mentions and the link whole, and the user's text gives
// way to them by that network's own cut (the partners' 114 and "...", the community's 140).
TEST_F(SendBlogOperationQueueTest, MentionsAndTheLinkArriveWholeWhateverTheTextsLength) {
  const std::string link = " " + share::settings::recipeSite.string() + "/book/8848.html";
  struct Network {
    const char* key;
    std::string mentions;  // as the network receives them
    std::size_t limit;     // the longest text the network's send step leaves whole
    bool cutWithEllipsis;  // without a link (with one, every network cuts with "...")
    std::function<std::string()> lastReceived;
  };
  const Network networks[] = {
      {"tencent", "@安琪", share::kWeiboCutFrom - 1, true,
       [&] {
         auto r = tencent_->requests().withPathEnding("t/add");
         return r.empty() ? "" : r.back().param("content");
       }},
      {"sina", "@吃货320", share::kWeiboCutFrom - 1, true,
       [&] {
         auto s = sina_->service().statuses();
         return s.empty() ? "" : s.back().text;
       }},
      {"vanu", "@a@b", share::kVanuCutFrom - 1, false,
       [&] {
         auto r = recipe_->requests().withPathEnding("weibo_post.php");
         return r.empty() ? "" : r.back().param("content");
       }},
  };
  std::size_t jobs = 0;
  for (std::size_t textUnits : {20u, 110u, 117u, 118u, 140u}) {
    for (bool mentioned : {false, true}) {
      for (bool linked : {false, true}) {
        SCOPED_TRACE(std::to_string(textUnits) + (mentioned ? " with mentions" : "") +
                     (linked ? " with the link" : ""));
        ShareJobInput input;
        input.text = repeat("菜", textUnits);
        input.tencent = input.sina = input.vanu = true;
        if (mentioned) {
          input.tencentMentions = {"安琪"};
          input.sinaMentions = {"吃货320"};
          input.vanuMentions = {"a", "b"};
        }
        if (linked) input.recipeId = "8848";
        auto built = ShareJobBuilder::build(input);
        ASSERT_NE(built.job, nullptr) << built.refusal;
        add(built.job);
        ASSERT_TRUE(waitForResults(++jobs));
        EXPECT_TRUE(results_.back().result) << results_.back().note;
        for (const auto& network : networks) {
          SCOPED_TRACE(network.key);
          const std::string tail = (linked ? link : "") + (mentioned ? network.mentions : "");
          const std::size_t room = network.limit - share::utf16Length(tail);
          const bool ellipsis = linked || network.cutWithEllipsis;
          const std::string expected = textUnits <= room ? input.text + tail
                                       : ellipsis        ? repeat("菜", room - 3) + "..." + tail
                                                         : repeat("菜", room) + tail;
          EXPECT_EQ(network.lastReceived(), expected);
        }
      }
    }
  }
  EXPECT_TRUE(alertMessages().empty());
}

TEST_F(SendBlogOperationQueueTest, ExpiryRepliesUnbindTheirNetworkAndAResendReachesOnlyIt) {
  struct Expiry {
    const char* network;
    std::function<void()> expire, renew;
    std::function<void()> expectUnbound;
    std::function<std::size_t()> postsSeen;
    const char* note;
    const char* reason;  // the failure alert's line after the note
  };
  const Expiry expiries[] = {
      {"sina", [&] { sina_->service().setTokensExpired(true); },
       [&] {
         sina_->service().setTokensExpired(false);
         logInToSina();
       },
       [&] {
         EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on);
         EXPECT_EQ(ShareInfoDao().autoLoadShareInfo("sina").authType, "oauth");
         EXPECT_FALSE(kit::UserDefaults::standard().hasValue("sina-weibo-oauth-expireTime"));
         EXPECT_FALSE(kit::UserDefaults::standard().hasValue(SinaWeiboAuthStore::kDefaultsKey));
         EXPECT_FALSE(sinaClient_->isLoggedIn());
       },
       [&] { return sinaPosts(); }, "VANU微博发送成功.\n新浪微博发送失败.\n腾讯微博发送成功.\nQQ空间发送成功.\n",
       "新浪微博：授权已过期，请重新授权！\n"},
      {"tencent", [&] { tencent_->service().setTokensRejected(true); },
       [&] {
         tencent_->service().setTokensRejected(false);
         logInToTencent();
       },
       [&] {
         EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("qq").on);
         EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qq-expireTime"));
         EXPECT_FALSE(tencentTokenStored()) << "the keychain items are gone";
       },
       [&] { return tencentPosts(); }, "VANU微博发送成功.\n新浪微博发送成功.\n腾讯微博发送失败.\nQQ空间发送成功.\n",
       "腾讯微博：未授权或授权已过期，请重新授权！\n"},
      {"vanu", [&] { kit::UserDefaults::standard().set("vanu_password", kit::Value(md5("wrong"))); },
       [&] { logInToVanu(); },
       [&] {
         EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), "");
         EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_password"), "");
       },
       [&] { return vanuPosts(); }, "VANU微博发送失败.\n新浪微博发送成功.\n腾讯微博发送成功.\nQQ空间发送成功.\n",
       "VANU微博：授权已过期，请重新授权！\n"},
      {"qzone", [&] { qq_->service().expireTokens(); },
       [&] {
         qq_->service().expireTokens(0);
         logInToQZone();
       },
       [&] {
         EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("qzone").on);
         EXPECT_FALSE(qzoneSessionStored());
         EXPECT_FALSE(kit::UserDefaults::standard().hasValue("qzone-expiration_date"));
       },
       [&] { return qzonePosts(); }, "VANU微博发送成功.\n新浪微博发送成功.\n腾讯微博发送成功.\nQQ空间发送失败.\n",
       "QQ空间：未授权或授权已过期，请重新授权！\n"},
  };
  int n = 0;
  for (const auto& expiry : expiries) {
    SCOPED_TRACE(expiry.network);
    results_.clear();
    kit::AlertView::clearShownLog();
    const std::string uuid = "expiry-" + std::to_string(++n);
    auto info = job(uuid, {"tencent", "sina", "vanu", "qzone"}, "今天的红烧肉", true);
    expiry.expire();
    add(info);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(results_[0].result);
    EXPECT_EQ(results_[0].note, expiry.note);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{failureAlert(std::string(expiry.note) + expiry.reason)})
        << "one alert, saying which account to bind again";
    expiry.expectUnbound();
    ASSERT_EQ(queue().sendBlogInfos().count(uuid), 1u) << "a failed job stays for a resend";
    EXPECT_TRUE(info->sendFailed);
    EXPECT_TRUE(std::filesystem::exists(info->imagePath));

    // Bound again, the same job is resent: only the network that failed is asked.
    expiry.renew();
    const std::size_t vanu = vanuPosts(), sina = sinaPosts(), tencent = tencentPosts(), qzone = qzonePosts(),
                      own = expiry.postsSeen();
    add(info);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_TRUE(results_[1].result);
    EXPECT_EQ(results_[1].note, "VANU微博发送成功.\n新浪微博发送成功.\n腾讯微博发送成功.\nQQ空间发送成功.\n");
    EXPECT_EQ(vanuPosts() + sinaPosts() + tencentPosts() + qzonePosts(), vanu + sina + tencent + qzone + 1);
    EXPECT_EQ(expiry.postsSeen(), own + 1);
    EXPECT_EQ(queue().sendBlogInfos().count(uuid), 0u);
    EXPECT_FALSE(std::filesystem::exists(info->imagePath));
    EXPECT_EQ(alertMessages().size(), 1u) << "a success adds no alert";
  }
}

TEST_F(SendBlogOperationQueueTest, ABrokenCommunityReplyFailsButKeepsTheLogIn) {
  const standins::Fault faults[] = {standins::Fault::Status, standins::Fault::EmptyBody, standins::Fault::NotXml,
                                    standins::Fault::ResultFail};
  for (auto fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    results_.clear();
    recipe_->misbehaviour().add({.fault = fault, .match = "weibo_post.php"});
    add(job("broken-" + std::to_string(static_cast<int>(fault)), {"vanu"}, "红烧肉"));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_FALSE(results_[0].result);
    EXPECT_EQ(results_[0].note, "VANU微博发送失败.\n");
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
  }
  // A broken reply is a failure of the server's, told in the app's words for it.
  EXPECT_EQ(alertMessages(),
            std::vector<std::string>(std::size(faults),
                                     failureAlert("VANU微博发送失败.\nVANU微博：服务器暂时无法响应，请稍后重试\n")));
}

// A network that cannot be reached, or whose server fails, has its line in the failure alert like
// one whose reply said why, in the words the app uses for that failure; nobody is unbound.
TEST_F(SendBlogOperationQueueTest, EveryFailedNetworkSaysWhyInItsLine) {
  constexpr const char* kNote = "VANU微博发送失败.\n新浪微博发送失败.\n腾讯微博发送失败.\nQQ空间发送失败.\n";
  const auto lines = [&](const char* why) {
    std::string out;
    for (const char* network : {"VANU微博", "新浪微博", "腾讯微博", "QQ空间"})
      out += std::string(network) + "：" + why + "\n";
    return failureAlert(kNote + out);
  };
  {
    SCOPED_TRACE("connection refused");
    engine_test::ClosedPort closed;
    const std::string host = "127.0.0.1:" + std::to_string(closed.port());
    kit::Settings::setOverride("vanu.blog_host", host);
    kit::Settings::setOverride("sina.open_platform_url", "http://" + host);
    kit::Settings::setOverride("tencentweibo.open_host", "http://" + host);
    kit::Settings::setOverride("qqconnect.open_api_base_url", "http://" + host + "/");
    add(job("refused", {"tencent", "sina", "vanu", "qzone"}, "红烧肉"));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{lines(share::reasons::kUnreachable)});
  }
  {
    SCOPED_TRACE("a failure status");
    kit::Settings::setOverride("vanu.blog_host", recipe_->wifiHost());
    kit::Settings::setOverride("sina.open_platform_url", sina_->baseUrl());
    kit::Settings::setOverride("tencentweibo.open_host", tencent_->baseUrl());
    qq_->pointOpenApiHere();
    kit::AlertView::clearShownLog();
    recipe_->misbehaviour().add({.fault = standins::Fault::Status, .match = "weibo_post.php", .status = 503});
    sina_->misbehaviour().add({.fault = standins::Fault::Status, .match = "statuses/update.json", .status = 503});
    tencent_->misbehaviour().add({.fault = standins::Fault::Status, .match = "t/add", .status = 503});
    qq_->misbehaviour().add({.fault = standins::Fault::Status, .match = "share/add_share", .status = 503});
    add(job("failing", {"tencent", "sina", "vanu", "qzone"}, "红烧肉"));
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{lines(share::reasons::kServerFailed)});
  }
  for (const char* provider : {"sina", "qq", "qzone"}) EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo(provider).on);
  EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), standins::recipe::kSampleVanuId);
}

// A partner's error is told in the one failure alert, each reason under its network and in the
// note's order, whatever order the replies came in; it keeps the binding.
TEST_F(SendBlogOperationQueueTest, PartnerErrorsAreToldInTheOneAlertWithoutUnbinding) {
  tencent_->service().setRawAnswer("t/add", R"({"ret":3,"errcode":40,"msg":"too often"})");
  sina_->misbehaviour().add({.fault = standins::Fault::Status,
                             .match = "statuses/update.json",
                             .status = 400,
                             .body = R"({"error":"repeat content!","error_code":20019})"});
  recipe_->misbehaviour().add({.fault = standins::Fault::Status, .match = "weibo_post.php"});
  add(job("plain-error", {"tencent", "sina", "vanu"}, "红烧肉"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(results_[0].note, "VANU微博发送失败.\n新浪微博发送失败.\n腾讯微博发送失败.\n");
  EXPECT_EQ(alertMessages(),
            std::vector<std::string>{failureAlert("VANU微博发送失败.\n新浪微博发送失败.\n腾讯微博发送失败.\n"
                                                  "VANU微博：服务器暂时无法响应，请稍后重试\n"
                                                  "新浪微博：错误码:20019 \n信息:repeat content!\n"
                                                  "腾讯微博：错误码:40 \n信息:too often\n")});
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("qq").on);
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("sina").on);
  EXPECT_TRUE(tencentTokenStored());
}

// Whoever is left tells a failed job: the screen that watches it (the queue then shows nothing), or
// the queue once that screen is gone. A success nobody watches goes to the status-bar notice.
TEST_F(SendBlogOperationQueueTest, TheQueueTellsTheEndOfAJobNoScreenWatches) {
  auto& statusBar = CustomStatusBar::sharedInstance();
  statusBar.hide();  // whatever an earlier case left there
  ASSERT_TRUE(spinUntil([&] { return statusBar.isHidden(); }));
  statusBar.clearShownLog();
  ShareClients::shared().sinaweibo = nullptr;  // every Sina post fails at once
  queue().watch("watched");
  add(job("watched", {"sina"}, "红烧肉"));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(alertMessages().empty()) << "the watching screen shows it";

  queue().watch("left");
  queue().unwatch("left");  // its screen closed while the job ran
  add(job("left", {"sina"}, "红烧肉"));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{failureAlert("新浪微博发送失败.\n新浪微博：暂时无法登录\n")});
  EXPECT_TRUE(statusBar.isHidden()) << "the alert is the one message";
  EXPECT_TRUE(statusBar.shownLog().empty());

  add(job("sent", {"vanu"}, "红烧肉"));
  // The log, not the label: an earlier case's notice may end in the same turn as this one shows.
  ASSERT_TRUE(spinUntil([&] { return !statusBar.shownLog().empty(); }));
  EXPECT_EQ(statusBar.shownLog(), std::vector<std::string>{"VANU微博发送成功.\n"});
  EXPECT_EQ(alertMessages().size(), 1u);
}

// Sina Weibo's reply counts as posted only as a 2xx reply carrying the new status's id.
TEST_F(SendBlogOperationQueueTest, ASinaPostIsPostedOnlyByA2xxReplyWithAnId) {
  const struct {
    int status;
    const char* body;
    bool posted;
  } replies[] = {
      {200, R"({"id":null})", false},
      {500, R"({"id":1,"error_code":0})", false},
      {503, R"({"id":1})", false},
      {200, R"({"idstr":"1"})", false},
      {200, R"({"id":1,"error_code":20019,"error":"repeated"})", false},
      {200, R"({"id":3617482561})", true},
      {201, R"({"id":"3617482561","error_code":0})", true},
  };
  int n = 0;
  for (const auto& reply : replies) {
    SCOPED_TRACE(std::to_string(reply.status) + " " + reply.body);
    results_.clear();
    sina_->misbehaviour().add({.fault = standins::Fault::Status,
                               .match = "statuses/update.json",
                               .status = reply.status,
                               .body = reply.body});
    add(job("sina-reply-" + std::to_string(++n), {"sina"}, "红烧肉"));
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(results_[0].result, reply.posted);
    EXPECT_EQ(results_[0].note, reply.posted ? "新浪微博发送成功.\n" : "新浪微博发送失败.\n");
  }
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("sina").on) << "no reply here says the token expired";
}

// A share host that answers the post with a redirect, to an address that answers a GET as the post's
// success would read (Sina Weibo: an id; the community: result 0000), has posted nothing: the job
// fails there and the new address is never fetched.
TEST_F(SendBlogOperationQueueTest, APostAnsweredWithARedirectIsAFailure) {
  testsupport::RecordingListener sinaPage(R"({"id":3617482561})");
  testsupport::RecordingListener vanuPage(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><result>0000</result><blog-id>77</blog-id></xml>\n");
  standins::Misbehaviour sinaRedirect{
      .fault = standins::Fault::Redirect, .match = "statuses/update.json", .status = 302};
  sinaRedirect.location = sinaPage.origin();
  sina_->misbehaviour().add(sinaRedirect);
  standins::Misbehaviour vanuRedirect{.fault = standins::Fault::Redirect, .match = "weibo_post.php", .status = 302};
  vanuRedirect.location = vanuPage.origin();
  recipe_->misbehaviour().add(vanuRedirect);

  add(job("redirected", {"sina", "vanu"}, "红烧肉"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_FALSE(results_[0].result);
  EXPECT_EQ(results_[0].note, "VANU微博发送失败.\n新浪微博发送失败.\n");
  EXPECT_EQ(sinaPosts(), 1u);
  EXPECT_EQ(vanuPosts(), 1u);
  EXPECT_EQ(sinaPage.requests().count(), 0u);
  EXPECT_EQ(vanuPage.requests().count(), 0u);
  const auto alerts = alertMessages();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].starts_with(failureAlert(results_[0].note))) << alerts[0];
}

TEST_F(SendBlogOperationQueueTest, AResultInsideSendEndsTheOperationOnceAfterEveryNetworkStarted) {
  // Without a Sina client the Sina step fails at once, before the community post has started.
  ShareClients::shared().sinaweibo = nullptr;
  add(job("inside", {"sina", "vanu"}, "红烧肉"));
  EXPECT_TRUE(results_.empty()) << "the community post is still running";
  EXPECT_EQ(queue().operationsHeld(), 1u);
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].note, "VANU微博发送成功.\n新浪微博发送失败.\n");
  EXPECT_EQ(vanuPosts(), 1u);
  EXPECT_EQ(queue().operationsHeld(), 0u);

  // Only networks answering inside send(): it ends right there, once.
  results_.clear();
  add(job("inside-only", {"sina"}, "红烧肉"));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].note, "新浪微博发送失败.\n");
  EXPECT_EQ(queue().operationCount(), 0);
  EXPECT_EQ(queue().operationsHeld(), 0u);
}

TEST_F(SendBlogOperationQueueTest, AQZoneCallRefusedInsideSendFailsWithItsReason) {
  TencentOAuthStore::clear();  // no stored session: the facade refuses the call at once
  add(job("refused", {"sina", "qzone"}, "红烧肉"));
  EXPECT_TRUE(results_.empty()) << "Sina Weibo is still running";
  EXPECT_TRUE(alertMessages().empty()) << "told once, when the job ends";
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{failureAlert("新浪微博发送成功.\nQQ空间发送失败.\n"
                                                                   "QQ空间：可能授权已过期，请重新获取\n")});
  EXPECT_EQ(results_[0].note, "新浪微博发送成功.\nQQ空间发送失败.\n");
  EXPECT_EQ(qzonePosts(), 0u);

  // A reply other than 0 that is no expiry is told with its code and keeps the binding.
  logInToQZone();
  results_.clear();
  kit::AlertView::clearShownLog();
  qq_->service().setAnswer("share/add_share", R"({"ret":100,"msg":"busy"})");
  add(job("other-ret", {"qzone"}, "红烧肉"));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(results_[0].note, "QQ空间发送失败.\n");
  EXPECT_EQ(alertMessages(),
            std::vector<std::string>{failureAlert("QQ空间发送失败.\nQQ空间：错误码:100 \n信息:busy\n")});
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("qzone").on);
}

TEST_F(SendBlogOperationQueueTest, AJobWithNothingLeftToSendEndsAtOnce) {
  auto info = job("done", {"sina"}, "红烧肉");
  info->toSendItems["sina"] = true;
  add(info);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].result);
  EXPECT_EQ(results_[0].note, "新浪微博发送成功.\n");
  EXPECT_EQ(sinaPosts(), 0u);
  EXPECT_TRUE(queue().sendBlogInfos().empty());
}

TEST_F(SendBlogOperationQueueTest, FailedJobsAreKeptUpToTheBoundOldestDroppedWithItsPicture) {
  kit::Settings::setOverride("share.max_failed_jobs", "2");
  ShareClients::shared().sinaweibo = nullptr;  // every Sina post fails at once
  std::vector<std::shared_ptr<SendBlogInfo>> jobs;
  for (int i = 0; i < 3; ++i) {
    jobs.push_back(job("failed-" + std::to_string(i), {"sina"}, "红烧肉", true));
    add(jobs.back());
  }
  ASSERT_EQ(results_.size(), 3u);
  EXPECT_EQ(queue().sendBlogInfos().count("failed-0"), 0u);
  EXPECT_FALSE(std::filesystem::exists(jobs[0]->imagePath));
  for (int i : {1, 2}) {
    EXPECT_EQ(queue().sendBlogInfos().count(jobs[i]->uuid), 1u);
    EXPECT_TRUE(std::filesystem::exists(jobs[i]->imagePath));
  }
  // A resend of a kept job counts it as the newest.
  add(jobs[1]);
  add(jobs.emplace_back(job("failed-3", {"sina"}, "红烧肉", true)));
  EXPECT_EQ(queue().sendBlogInfos().count("failed-2"), 0u);
  EXPECT_EQ(queue().sendBlogInfos().count("failed-1"), 1u);
  EXPECT_EQ(queue().sendBlogInfos().count("failed-3"), 1u);
}

TEST_F(SendBlogOperationQueueTest, TwoOperationsOfOneShareKeepOneEntryAndCountTwo) {
  // Both posts are held at the service until the counts have been read.
  recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "weibo_post.php", .times = 2});
  auto info = job("twice", {"vanu"}, "红烧肉");
  add(info);
  add(info);
  EXPECT_EQ(queue().operationCount(), 2);
  EXPECT_EQ(queue().sendBlogInfos().size(), 1u);
  recipe_->misbehaviour().clear();
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(queue().operationCount(), 0);
}

}  // namespace

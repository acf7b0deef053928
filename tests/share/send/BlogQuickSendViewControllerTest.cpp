// The quick share composer on the phone and the tablet, against the community, Sina Weibo, Tencent
// Weibo and QQ Connect stand-ins: the chooser, the inline community log-in (by id and by name, its
// refusals), the posts per network with their pictures and cuts, the sign-in hand-offs and the
// result notice followed by the removal, stepped on a test clock.

#include "share/send/BlogQuickSendViewController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "kit/WorkUnderway.h"
#include "kit/Clock.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Popover.h"
#include "kit/ui/Application.h"
#include "kit/ui/Drafts.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "recipe/Community.h"
#include "partners/qq-connect/TencentOAuthStore.h"
#include "share/ShareInfoDao.h"
#include "share/send/QuickSendPoster.h"
#include "share/send/ShareFailureReasons.h"
#include "share/UnreadableAccounts.h"
#include "support/KeychainFaults.h"
#include "support/LogCapture.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/CustomStatusBar.h"
#include "ShareNetworksFixture.h"

namespace {

using std::chrono::milliseconds;
using testsupport::seen;
using testsupport::spinUntil;
using Composer = BlogQuickSendViewController;

// The opener: records what the composer asks, and lets it go when told to, as the screens do.
struct Opener : BlogQuickSendViewDelegate {
  void removeBlogQuickSendView(Composer& composer) override {
    calls.push_back("remove");
    composer.setDelegate(nullptr);
    composer.removeView();
    held.reset();
  }
  void sinaOAuthSignInView(Composer&) override { calls.push_back("sina sign-in"); }
  void tencentSignInView(Composer&) override { calls.push_back("tencent sign-in"); }
  void qzoneSignInView(Composer&) override { calls.push_back("qzone sign-in"); }
  void shareToWeixin(Composer&) override { calls.push_back("weixin"); }
  void vanuDidLogin(const std::string& id) override { calls.push_back("logged in " + id); }
  const kit::LifeGuard& lifeGuard() const { return guard; }

  std::vector<std::string> calls;
  std::shared_ptr<Composer> held;
  kit::LifeGuard guard;
};

class BlogQuickSendViewControllerTest : public sharetest::ShareNetworksTest {
 protected:
  void SetUp() override {
    ShareNetworksTest::SetUp();
    kit::Clock::install(&clock_);
  }
  void TearDown() override {
    opener_.held.reset();
    kit::Clock::install(nullptr);
    ShareNetworksTest::TearDown();
  }

  // A composer shown over the test's window, as the phone's detail screen opens it.
  Composer& open(int type, const std::string& content = "红烧肉，味道好极了") {
    opener_.calls.clear();
    opener_.held = Composer::create(type, content, &opener_);
    opener_.held->showOver(window());
    return *opener_.held;
  }
  // The composer's chooser as the user sees it: the panel of network buttons on its ground picture,
  // or null.
  static kit::View* chooserOf(Composer& composer) {
    kit::ImageView* ground = uitest::findView<kit::ImageView>(
        composer.view(), [](kit::ImageView& v) { return kit::imageName(v.image()) == "shbg.png"; });
    return ground ? ground->superview() : nullptr;
  }
  // Moves the test clock on and waits until every timer polling it has looked at it: for a check
  // that the composer's delayed step has not run yet. One that must run is waited for (waitForCall).
  void step(milliseconds by) {
    clock_.advance(by);
    ASSERT_TRUE(testsupport::timersTurned());
  }
  bool waitForCall(const std::string& call) {
    return spinUntil(
        [&] { return std::find(opener_.calls.begin(), opener_.calls.end(), call) != opener_.calls.end(); });
  }
  // Types into the log-in panel and taps its button.
  void logIn(Composer& composer, const std::string& name, const std::string& password) {
    composer.nameField()->setText(name);
    composer.passwordField()->setText(password);
    kit::View* button = composer.vanuSignInView()->viewWithTag(Composer::kLoginButtonTag);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(kit::simulate::tap(*button));
  }
  std::size_t logInRequests() { return posts(recipe_->requests(), "login_md5.php"); }
  // A picture file of the given size, as the picture cache would hold it.
  std::string pictureFile(int width, int height) {
    const std::string path = scratchPath("picture-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xFF3366CCu);
    std::ofstream(path, std::ios::binary) << *kit::Image::fromPremultipliedPixels(width, height, pixels).encodeJpeg(90);
    return path;
  }
  static CookItem recipeItem() {
    CookItem item;
    item.cbId = "8123";
    item.cbName = "红烧肉";
    item.cbMiddlePic = "http://pictures.example/8123_m.jpg";
    return item;
  }
  // A composer for a recipe, with the picture file and (when given) its address, as the detail
  // screen opens it.
  Composer& openForRecipe(int type, const std::string& content, const std::string& picture, const std::string& link) {
    opener_.calls.clear();
    opener_.held = Composer::create(type, content, &opener_);
    opener_.held->setImagePath(picture);
    opener_.held->setLinkString(link);
    opener_.held->setItemInfo(recipeItem());
    opener_.held->showOver(window());
    return *opener_.held;
  }
  // The result notice, then the removal half a second later on the test clock.
  void expectResultThenRemoval(const std::string& notice) {
    ASSERT_TRUE(spinUntil([&] { return hudFinishedWith(notice); }));
    expectRemovalAfterHalfASecond();
  }
  // A failure told by its alert: the progress notice goes without a notice of its own drawn over
  // the alert, then the removal half a second later.
  void expectAlertAloneThenRemoval() {
    ASSERT_TRUE(spinUntil([&] { return !opener_.held->isSending(); }));
    EXPECT_FALSE(kit::ProgressHud::isVisible());
    EXPECT_FALSE(hudFinishedWith(Composer::kFailed));
    expectRemovalAfterHalfASecond();
  }
  void expectRemovalAfterHalfASecond() {
    kit::ProgressHud::clearFinishedLog();  // the next case waits for a notice of its own
    step(milliseconds(450));
    EXPECT_EQ(std::count(opener_.calls.begin(), opener_.calls.end(), "remove"), 0) << "removed before half a second";
    clock_.advance(milliseconds(60));
    ASSERT_TRUE(waitForCall("remove"));
    EXPECT_EQ(opener_.held, nullptr);
  }
  static kit::Size pictureSize(const std::string& bytes) {
    auto picture = kit::Image::decode(bytes);
    return picture ? kit::Size{double(picture->width()), double(picture->height())} : kit::Size{};
  }

  kit::TestClock clock_;
  Opener opener_;
};

TEST_F(BlogQuickSendViewControllerTest, TheLogInPanelOnThePhone) {
  Composer& composer = open(Composer::kVanuLogIn, "");
  EXPECT_EQ(composer.view().frame(), kit::Screen::bounds());
  EXPECT_EQ(kit::simulate::compareWithFile(composer.view().dumpTree(),
                                           expectedPath("share/send/expected/quick_login_phone.txt")),
            "");
  EXPECT_TRUE(composer.nameField()->isFirstResponder());
  // Return in the name field moves on; in the password field it logs in (here: refused, empty).
  kit::simulate::pressReturn();
  EXPECT_TRUE(composer.passwordField()->isFirstResponder());
  kit::simulate::pressReturn();
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"提示|无效用户名Email，或者VANUID!"});
}

TEST_F(BlogQuickSendViewControllerTest, EmptyFieldsAreRefusedBeforeAnyRequest) {
  struct Case {
    const char *name, *password, *alert;
  };
  const Case cases[] = {
      {"", "lumora-pass", "提示|无效用户名Email，或者VANUID!"},
      {"lumora-test", "", "请输入密码!|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    kit::AlertView::clearShownLog();
    Composer& composer = open(Composer::kVanuLogIn, "");
    logIn(composer, c.name, c.password);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{c.alert});
    EXPECT_NE(composer.vanuSignInView(), nullptr);
    ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    kit::AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
  }
  // Every request's outcome has reached the main thread: a log-in sent would have reached the stand-in.
  ASSERT_TRUE(spinUntil([] { return seen(kit::httpRequestsUnderway()) == 0; }));
  EXPECT_EQ(logInRequests(), 0u);
}

// Digits only log in by user id; a letter, "@", "." or "&" by name (escaped: "&" cannot add a field).
TEST_F(BlogQuickSendViewControllerTest, LogInByIdOrByNameStoresTheUserAndEndsTypeFour) {
  auto& community = recipe_->service().community();
  std::string refusal;
  community.setNextVanuId("12345");
  ASSERT_TRUE(community.createAccount("chef@lumora.example", "secret-1", "a", refusal));
  ASSERT_TRUE(community.createAccount("cook@lumora.example", "secret-2", "cook&co", refusal));
  struct Case {
    const char *typed, *password, *field, *id;
  };
  const Case cases[] = {
      {"12345", "secret-1", "uid", "12345"},
      {"a", "secret-1", "name", "12345"},
      {"chef@lumora.example", "secret-1", "name", "12345"},
      {"cook&co", "secret-2", "name", "2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    logOutOfVanu();
    Composer& composer = open(Composer::kVanuLogIn, "");
    logIn(composer, c.typed, c.password);
    ASSERT_TRUE(waitForCall("remove"));
    EXPECT_EQ(opener_.calls, (std::vector<std::string>{std::string("logged in ") + c.id, "remove"}));
    const auto request = recipe_->requests().withPathEnding("login_md5.php").back();
    EXPECT_EQ(request.param(c.field), c.typed);
    EXPECT_EQ(request.param("pass"), md5(c.password));
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), c.id);
    EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("vanu").on);
  }
  EXPECT_EQ(vanuPosts(), 0u) << "the log-in alone never posts";
  EXPECT_TRUE(alertMessages().empty());
}

// A failed log-in keeps the panel for another try, and its alert says why: the name or password
// only when the service refused them, else what went wrong in the words a failed share uses. A
// log-in the service took and never answered is no failure: its outcome is unknown. A redirect to
// another origin is not followed (the query holds the password's digest) and fails the log-in.
TEST_F(BlogQuickSendViewControllerTest, AFailedLogInKeepsThePanelAndSaysWhy) {
  logOutOfVanu();
  auto useHost = [](const std::string& wifi, const std::string& wwan) {
    kit::Settings::setOverride("recipe.host_wifi", wifi);
    kit::Settings::setOverride("recipe.host_wwan", wwan);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* password;
    std::string message;
    std::string title = "登录失败";
  };
  const auto redirectElsewhere = [&] {
    standins::Misbehaviour redirect{.fault = standins::Fault::Redirect, .match = "login_md5", .status = 302};
    redirect.location = "http://" + recipe_->wwanHost();
    recipe_->misbehaviour().add(redirect);
  };
  const Case cases[] = {
      {"wrong password", [] {}, "nope", "登录失败,请检查帐号密码是否正确"},
      {"two-character id", [&] { recipe_->service().community().setNextLoginId("42"); },
       standins::recipe::kSamplePassword, share::reasons::kServerFailed},
      {"status 500", [&] { recipe_->misbehaviour().add({.fault = standins::Fault::Status, .match = "login_md5"}); },
       standins::recipe::kSamplePassword, share::reasons::kServerFailed},
      {"garbage", [&] { recipe_->misbehaviour().add({.fault = standins::Fault::NotXml, .match = "login_md5"}); },
       standins::recipe::kSamplePassword, share::reasons::kServerFailed},
      {"taken, then reset",
       [&] { recipe_->misbehaviour().add({.fault = standins::Fault::Swallow, .match = "login_md5"}); },
       standins::recipe::kSamplePassword, "登录请求已发到社区，但没有收到回复，无法确定是否已登录", "登录结果未知"},
      {"redirected to another origin", redirectElsewhere, standins::recipe::kSamplePassword,
       share::reasons::kServerFailed},
      {"refused port", [&] { useHost("127.0.0.1:1", "127.0.0.1:1"); }, standins::recipe::kSamplePassword,
       share::reasons::kUnreachable},
  };
  Composer& composer = open(Composer::kVanuLogIn, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    c.arrange();
    logIn(composer, standins::recipe::kSampleName, c.password);
    ASSERT_TRUE(spinUntil([] { return !kit::AlertView::shownLog().empty(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{c.title + "|" + c.message});
    ASSERT_NE(composer.vanuSignInView(), nullptr);
    for (int tag : {Composer::kLoginButtonTag, Composer::kCloseButtonTag})
      EXPECT_TRUE(dynamic_cast<kit::Control*>(composer.vanuSignInView()->viewWithTag(tag))->isEnabled());
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("vanu_uid"), "");
    kit::AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
  }
  useHost(recipe_->wifiHost(), recipe_->wwanHost());
  EXPECT_TRUE(opener_.calls.empty());
}

// The log-in panel's name is there at its next opening, whichever way the panel was left (its ×,
// Escape, the mouse's back button), and its password never is; a log-in that went through starts
// the next panel afresh.
TEST_F(BlogQuickSendViewControllerTest, TheTypedNameIsThereAtTheNextOpeningButNeverThePassword) {
  logOutOfVanu();
  const std::string name = standins::recipe::kSampleName;
  const struct {
    const char* name;
    std::function<void(Composer&)> leave;
  } ways[] = {
      {"its ×",
       [](Composer& c) {
         EXPECT_TRUE(kit::simulate::tap(*c.vanuSignInView()->viewWithTag(Composer::kCloseButtonTag)));
       }},
      {"Escape", [](Composer&) { kit::simulate::pressEscape(); }},
      {"the back button", [](Composer&) { kit::simulate::pressBack(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    kit::drafts::forget(Composer::kNameDraft);
    Composer& composer = open(Composer::kVanuLogIn, "");
    testsupport::stepPastDoubleClick(clock_);
    ASSERT_TRUE(kit::simulate::tap(*composer.nameField()));
    kit::simulate::typeText(name + "\tsecret");
    ASSERT_EQ(composer.passwordField()->text(), "secret");
    testsupport::stepPastDoubleClick(clock_);
    way.leave(composer);
    clock_.advance(milliseconds(400));
    ASSERT_TRUE(waitForCall("remove"));
    Composer& again = open(Composer::kVanuLogIn, "");
    EXPECT_EQ(again.nameField()->text(), name);
    EXPECT_EQ(again.passwordField()->text(), "");
    again.removeView();
  }
  kit::drafts::forget(Composer::kNameDraft);
  Composer& composer = open(Composer::kVanuLogIn, "");
  testsupport::stepPastDoubleClick(clock_);
  ASSERT_TRUE(kit::simulate::tap(*composer.nameField()));
  kit::simulate::typeText(name + "\t" + standins::recipe::kSamplePassword + "\n");
  ASSERT_TRUE(waitForCall("remove"));
  ASSERT_NE(kit::UserDefaults::standard().stringForKey("vanu_uid"), "");
  EXPECT_EQ(open(Composer::kVanuLogIn, "").nameField()->text(), "");
}

TEST_F(BlogQuickSendViewControllerTest, TheCloseButtonRemovesThePanelOnTheClock) {
  Composer& composer = open(Composer::kVanuLogIn, "");
  ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kCloseButtonTag)));
  step(milliseconds(250));
  EXPECT_TRUE(opener_.calls.empty()) << "the chooser's way down takes 0.3 s";
  clock_.advance(milliseconds(60));
  ASSERT_TRUE(waitForCall("remove"));
  EXPECT_EQ(opener_.calls, std::vector<std::string>{"remove"});
  EXPECT_EQ(opener_.held, nullptr);
}

TEST_F(BlogQuickSendViewControllerTest, TheChooserSlidesUpAndItsCancelRemovesTheComposer) {
  Composer& composer = open(Composer::kChooser);
  const double height = composer.view().bounds().height();
  kit::View* chooser = chooserOf(composer);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->frame().y(), height);
  testsupport::stepPastDoubleClick(clock_);  // slid up, and taking presses
  ASSERT_TRUE(spinUntil([&] { return seen(chooser->frame().y()) == height - Composer::kChooserHeight; }));
  EXPECT_EQ(kit::simulate::compareWithFile(composer.view().dumpTree(),
                                           expectedPath("share/send/expected/quick_chooser_phone.txt")),
            "");
  // A tap beside the panel closes it like its cancel item.
  kit::simulate::tapScreen({160, 40});
  EXPECT_EQ(chooser->frame().y(), height);
  step(milliseconds(250));
  EXPECT_TRUE(opener_.calls.empty());
  clock_.advance(milliseconds(60));
  ASSERT_TRUE(waitForCall("remove"));
  EXPECT_EQ(vanuPosts() + sinaPosts() + tencentPosts() + qzonePosts(), 0u);
}

// Every network from the chooser: posted with its picture (the address where the network takes
// one, else the data scaled to 500 pixels), its cut, its statistics event; "分享成功", then the
// removal half a second later.
TEST_F(BlogQuickSendViewControllerTest, EachNetworkFromTheChooserPostsItsWay) {
  const std::string text = sharetest::repeat("菜", 141);
  const std::string link = "http://pictures.example/8123_m.jpg";
  struct Case {
    int tag;
    std::function<std::size_t()> posts;
    std::function<void()> expectPost;
  };
  const Case cases[] = {
      {Composer::kItemVanu, [&] { return vanuPosts(); },
       [&] {
         const auto post = recipe_->requests().withPathEnding("weibo_post.php").back();
         EXPECT_EQ(post.param("content"), sharetest::repeat("菜", 137) + "...");
         EXPECT_EQ(post.param("uid"), standins::recipe::kSampleVanuId);
         EXPECT_EQ(post.param("file_url"), link) << "the address, not the data";
         EXPECT_TRUE(post.param("file_name").starts_with("SI"));
         EXPECT_TRUE(post.param("file_name").ends_with("-00-000000"));
         EXPECT_EQ(post.part("picture"), nullptr);
       }},
      {Composer::kItemSina, [&] { return sinaPosts(); },
       [&] {
         // The stand-in logs a request as it arrives and keeps the status once it has handled it.
         ASSERT_TRUE(spinUntil([&] { return !sina_->service().statuses().empty(); }));
         const auto status = sina_->service().statuses().back();
         EXPECT_EQ(status.text, sharetest::repeat("菜", 114) + "...");
         EXPECT_EQ(pictureSize(status.picture), (kit::Size{500, 200})) << "Sina Weibo takes the data";
       }},
      {Composer::kItemTencent, [&] { return tencentPosts(); },
       [&] {
         const auto tweets = tencent_->requests().withPathEnding("t/add_pic_url");
         ASSERT_EQ(tweets.size(), 1u);
         EXPECT_EQ(tweets[0].param("pic_url"), link);
         EXPECT_EQ(tweets[0].param("content"), sharetest::repeat("菜", 114) + "...");
       }},
      {Composer::kItemQZone, [&] { return qzonePosts(); },
       [&] {
         const auto shares = qq_->requests().withPathEnding("share/add_share");
         ASSERT_EQ(shares.size(), 1u);
         EXPECT_EQ(shares[0].param("title"), "红烧肉");
         EXPECT_EQ(shares[0].param("summary"), text) << "QQ Zone gets the whole text";
         EXPECT_TRUE(shares[0].param("url").ends_with("/book/8123.html"));
         EXPECT_EQ(shares[0].param("images"), recipeItem().cbMiddlePic);
       }},
  };
  const std::string picture = pictureFile(1000, 400);
  testsupport::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Composer& composer = openForRecipe(Composer::kChooser, text, picture, link);
    testsupport::stepPastDoubleClick(clock_);  // slid up, and taking presses
    kit::View* chooser = chooserOf(composer);
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(spinUntil(
        [&] { return chooser->frame().y() == composer.view().bounds().height() - Composer::kChooserHeight; }));
    ASSERT_TRUE(kit::simulate::tap(*chooser->viewWithTag(c.tag)));
    EXPECT_EQ(chooserOf(composer), nullptr) << "the chooser goes at once";
    ASSERT_TRUE(spinUntil([&] { return seen(c.posts()) == 1; }));
    c.expectPost();
    expectResultThenRemoval(Composer::kSucceeded);
  }
  EXPECT_TRUE(alertMessages().empty());
  // Replies are logged by their status (and size), never their bodies.
  for (const char* line : {"vanu resRequestDidFinish: status 200, ", "successTCCallBack: ret 0, errcode 0",
                           "addShareResponse: retCode 0, ret 0"}) {
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();
  }
  for (const char* body : {"<result>", "\"ret\"", "\"errcode\""}) EXPECT_FALSE(log.contains(body)) << body;
}

// Without a picture address the community and Tencent Weibo get the data too; either way the
// longer side becomes 500 pixels.
TEST_F(BlogQuickSendViewControllerTest, PictureDataIsScaledToFiveHundredPixels) {
  const struct {
    int width, height;
    kit::Size sent;
  } sizes[] = {{1000, 400, {500, 200}}, {300, 300, {500, 500}}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    const std::string picture = pictureFile(size.width, size.height);
    openForRecipe(Composer::kVanu, "红烧肉", picture, "");
    ASSERT_TRUE(spinUntil([&] { return !recipe_->requests().withPathEnding("weibo_post.php").empty(); }));
    const auto post = recipe_->requests().withPathEnding("weibo_post.php").back();
    ASSERT_NE(post.part("picture"), nullptr);
    EXPECT_EQ(pictureSize(post.part("picture")->content), size.sent);
    EXPECT_FALSE(post.hasParam("file_url"));
    expectResultThenRemoval(Composer::kSucceeded);
    recipe_->requests().clear();

    openForRecipe(Composer::kTencent, "红烧肉", picture, "");
    ASSERT_TRUE(spinUntil([&] { return !tencent_->requests().withPathEnding("t/add_pic").empty(); }));
    const auto tweet = tencent_->requests().withPathEnding("t/add_pic").back();
    ASSERT_NE(tweet.part("pic"), nullptr);
    EXPECT_EQ(pictureSize(tweet.part("pic")->content), size.sent);
    expectResultThenRemoval(Composer::kSucceeded);
    tencent_->requests().clear();
  }
}

// An unbound network is handed to the opener to log in, 0.2 s after it was chosen: also one unbound
// while the chooser was up (as an expiry on the send queue's road unbinds it), never posted to then.
TEST_F(BlogQuickSendViewControllerTest, AnUnboundNetworkIsHandedOffForASignIn) {
  const struct {
    const char* provider;
    int type, item;
    const char* call;
  } cases[] = {{"sina", Composer::kSina, Composer::kItemSina, "sina sign-in"},
               {"qq", Composer::kTencent, Composer::kItemTencent, "tencent sign-in"},
               {"qzone", Composer::kQZone, Composer::kItemQZone, "qzone sign-in"}};
  for (const auto& c : cases) {
    for (const bool whileChoosing : {false, true}) {
      SCOPED_TRACE(std::string(c.provider) + (whileChoosing ? " unbound while choosing" : " unbound"));
      ASSERT_TRUE(ShareInfoDao().insert({c.provider, "t", "", "oauth", "9", true, true}));
      if (whileChoosing) {
        Composer& composer = open(Composer::kChooser);
        testsupport::stepPastDoubleClick(clock_);  // slid up, and taking presses
        ASSERT_TRUE(spinUntil([&] {
          return chooserOf(composer)->frame().y() == composer.view().bounds().height() - Composer::kChooserHeight;
        }));
        ASSERT_TRUE(ShareInfoDao().switchOff(c.provider));
        ASSERT_TRUE(kit::simulate::tap(*chooserOf(composer)->viewWithTag(c.item)));
      } else {
        ASSERT_TRUE(ShareInfoDao().switchOff(c.provider));
        open(c.type);
      }
      step(milliseconds(150));
      EXPECT_TRUE(opener_.calls.empty());
      clock_.advance(milliseconds(60));
      ASSERT_TRUE(waitForCall(c.call));
      EXPECT_EQ(opener_.calls, std::vector<std::string>{c.call});
      opener_.held.reset();
    }
  }
  EXPECT_EQ(sinaPosts() + tencentPosts() + qzonePosts(), 0u);
}

// A network bound in the store whose token the keychain no longer gives back (its file damaged, cut
// short, without the token, or gone) is asked a log-in for, as an unbound one is, never posted to.
// Each fault in a home of its own: what one launch lost must not stand for the next.
class BlogQuickSendLostTokenTest : public BlogQuickSendViewControllerTest,
                                   public testing::WithParamInterface<testsupport::KeychainFault> {};

TEST_P(BlogQuickSendLostTokenTest, ANetworkWhoseTokenIsLostAsksForALogIn) {
  ASSERT_TRUE(ShareInfoDao().insert({"sina", "sina-token", "", "oauth", "9", true, true}));
  testsupport::breakKeychain(GetParam());
  (void)ShareInfoDao().autoLoadAllShareInfoItems();  // as the launch's token check reads them
  kit::AlertView::clearShownLog();
  Composer& composer = open(Composer::kChooser);
  clock_.advance(milliseconds(110));
  ASSERT_TRUE(spinUntil([&] {
    return chooserOf(composer)->frame().y() == composer.view().bounds().height() - Composer::kChooserHeight;
  }));
  // Told first, in one alert, then the chooser.
  ASSERT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(kit::AlertView::visibleAlerts()[0]->title(), share::kAccountsCannotShareNowTitle);
  kit::simulate::layoutAll();
  kit::Button* ok = uitest::findButton(*kit::AlertView::visibleAlerts()[0], "确定");
  ASSERT_TRUE(ok && kit::simulate::tap(*ok));
  testsupport::stepPastDoubleClick(clock_);  // slid up, and taking presses
  ASSERT_TRUE(kit::simulate::tap(*chooserOf(composer)->viewWithTag(Composer::kItemSina)));
  clock_.advance(milliseconds(210));
  ASSERT_TRUE(waitForCall("sina sign-in"));
  EXPECT_EQ(opener_.calls, std::vector<std::string>{"sina sign-in"});
  EXPECT_FALSE(ShareInfoDao().loadShareInfo("sina")->on);
  EXPECT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(sinaPosts(), 0u);
}

INSTANTIATE_TEST_SUITE_P(KeychainFaults, BlogQuickSendLostTokenTest,
                         testing::ValuesIn(testsupport::kEveryKeychainFault),
                         [](const testing::TestParamInfo<testsupport::KeychainFault>& fault) {
                           return testsupport::name(fault.param);
                         });

TEST_F(BlogQuickSendViewControllerTest, TheCommunityWithoutALogInPostsRightAfterOne) {
  logOutOfVanu();
  Composer& composer = open(Composer::kVanu, "红烧肉");
  ASSERT_NE(composer.vanuSignInView(), nullptr);
  EXPECT_EQ(vanuPosts(), 0u);
  logIn(composer, standins::recipe::kSampleName, standins::recipe::kSamplePassword);
  ASSERT_TRUE(spinUntil([&] { return seen(vanuPosts()) == 1; }));
  EXPECT_EQ(composer.vanuSignInView(), nullptr);
  EXPECT_EQ(opener_.calls, std::vector<std::string>{std::string("logged in ") + standins::recipe::kSampleVanuId});
  EXPECT_EQ(recipe_->requests().withPathEnding("weibo_post.php").back().param("content"), "红烧肉");
  // The notice as it shows (it stays a second).
  ASSERT_TRUE(spinUntil([&] { return seen(kit::ProgressHud::currentStatus()) == Composer::kSucceeded; }));
  EXPECT_EQ(kit::simulate::compareWithFile(kit::ui::overlayWindow().dumpTree(),
                                           expectedPath("share/send/expected/quick_notice.txt")),
            "");
  expectResultThenRemoval(Composer::kSucceeded);
}

// The password field's Return is the log-in button's press: pressed again while the log-in runs (held
// at the stand-in), it neither starts another log-in nor leads to a second post.
TEST_F(BlogQuickSendViewControllerTest, ReturnPressedAgainDuringTheLogInPostsOnce) {
  logOutOfVanu();
  recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "login_md5"});
  Composer& composer = open(Composer::kVanu, "红烧肉");
  ASSERT_NE(composer.vanuSignInView(), nullptr);
  composer.nameField()->setText(standins::recipe::kSampleName);
  composer.passwordField()->setText(standins::recipe::kSamplePassword);
  kit::simulate::pressReturn();  // from the name field to the password field
  ASSERT_TRUE(composer.passwordField()->isFirstResponder());
  kit::simulate::pressReturn();
  ASSERT_TRUE(spinUntil([&] { return seen(logInRequests()) == 1; }));
  for (const milliseconds spacing : {milliseconds(80), milliseconds(250), milliseconds(450)}) {
    step(spacing);
    kit::simulate::pressReturn();
  }
  recipe_->misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([&] { return seen(vanuPosts()) == 1; }));
  expectResultThenRemoval(Composer::kSucceeded);
  EXPECT_EQ(logInRequests(), 1u);
  EXPECT_EQ(vanuPosts(), 1u);
}

// A failed post alerts as its network says, unbinds on an expiry reply, and ends in the failure
// notice and the removal.
// One failed post, one message: the alert that says why, or else the failure notice.
TEST_F(BlogQuickSendViewControllerTest, AFailedPostEndsInOneMessage) {
  const struct {
    const char* name;
    int type;
    std::function<void()> arrange;
    std::function<bool()> unbound;
    const char* alert;
  } cases[] = {
      {"community refusal", Composer::kVanu,
       [&] { kit::UserDefaults::standard().set("vanu_password", kit::Value(md5("wrong"))); },
       [] { return kit::UserDefaults::standard().stringForKey("vanu_uid").empty(); },
       "API调用失败|授权已过期，请重新授权！"},
      {"community broken reply", Composer::kVanu,
       [&] { recipe_->misbehaviour().add({.fault = standins::Fault::NotXml, .match = "weibo_post.php"}); },
       [] { return kit::UserDefaults::standard().stringForKey("vanu_uid").empty(); }, nullptr},
      {"sina expiry", Composer::kSina, [&] { sina_->service().setTokensExpired(true); },
       [] { return !ShareInfoDao().autoLoadShareInfo("sina").on; }, "API调用失败|授权已过期，请重新授权！"},
      {"tencent expiry", Composer::kTencent, [&] { tencent_->service().setTokensRejected(true); },
       [] { return !ShareInfoDao().autoLoadShareInfo("qq").on; }, "API调用失败|未授权或授权已过期，请重新授权！"},
      {"qzone expiry", Composer::kQZone, [&] { qq_->service().expireTokens(); },
       [] { return !ShareInfoDao().autoLoadShareInfo("qzone").on; }, "API调用失败|未授权或授权已过期，请重新授权！"},
      {"qzone other code", Composer::kQZone,
       [&] {
         qq_->service().expireTokens(0);
         logInToQZone();
         qq_->service().setAnswer("share/add_share", R"({"ret":100,"msg":"busy"})");
       },
       [] { return !ShareInfoDao().autoLoadShareInfo("qzone").on; }, "API调用失败|错误码:100 \n信息:busy"},
      {"sina repeated text", Composer::kSina,
       [&] {
         sina_->service().setTokensExpired(false);
         logInToSina();
         sina_->misbehaviour().add({.fault = standins::Fault::Status,
                                    .match = "statuses/update.json",
                                    .status = 400,
                                    .body = R"({"error":"repeat content!","error_code":20019})"});
       },
       [] { return !ShareInfoDao().autoLoadShareInfo("sina").on; }, "API调用失败|错误码:20019 \n信息:repeat content!"},
      {"sina failure status", Composer::kSina,
       [&] {
         sina_->misbehaviour().add({.fault = standins::Fault::Status,
                                    .match = "statuses/update.json",
                                    .status = 500,
                                    .body = R"({"id":1,"error_code":0})"});
       },
       [] { return !ShareInfoDao().autoLoadShareInfo("sina").on; }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    logInToVanu();
    logInToQZone();
    c.arrange();
    kit::ProgressHud::clearFinishedLog();
    open(c.type, "红烧肉");
    if (c.alert)
      expectAlertAloneThenRemoval();
    else
      expectResultThenRemoval(Composer::kFailed);
    EXPECT_EQ(alertMessages(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    const bool expiry =
        std::string(c.name).find("expiry") != std::string::npos || std::string(c.name) == "community refusal";
    EXPECT_EQ(c.unbound(), expiry);
  }
}

// A service (or a proxy before it) that took the post and then reset the connection, held its
// answer past the post's time-out, closed it mid-answer or trickled its answer past the post's
// deadline, may have posted it: the post goes on the wire once, and the
// composer says it may be there already (naming the recipe and the network), never that it failed.
// The first share of each network leaves a kept-alive connection to it, as the screens' requests
// before a share do.
TEST_F(BlogQuickSendViewControllerTest, APostSentWholeAndUnansweredMayHavePostedAndGoesOnce) {
  const struct {
    const char* name;
    int type;
    const char* path;
  } networks[] = {{"VANU微博", Composer::kVanu, "weibo_post.php"},
                  {"新浪微博", Composer::kSina, "statuses/update.json"},
                  {"腾讯微博", Composer::kTencent, "t/add"},
                  {"QQ空间", Composer::kQZone, "share/add_share"}};
  testsupport::SteppedTimeouts timeouts;
  for (const auto& network : networks) {
    for (const standins::Fault fault :
         {standins::Fault::Swallow, standins::Fault::Hold, standins::Fault::CloseEarly, standins::Fault::Trickle}) {
      SCOPED_TRACE(std::string(network.name) + (fault == standins::Fault::Hold         ? ", held"
                                                : fault == standins::Fault::CloseEarly ? ", closed mid-reply"
                                                : fault == standins::Fault::Trickle    ? ", trickled"
                                                                                       : ", reset"));
      logInToVanu();
      logInToQZone();
      auto count = [&] {
        return network.type == Composer::kVanu      ? vanuPosts()
               : network.type == Composer::kSina    ? sinaPosts()
               : network.type == Composer::kTencent ? tencentPosts()
                                                    : qzonePosts();
      };
      auto& switches = network.type == Composer::kVanu      ? recipe_->misbehaviour()
                       : network.type == Composer::kSina    ? sina_->misbehaviour()
                       : network.type == Composer::kTencent ? tencent_->misbehaviour()
                                                            : qq_->misbehaviour();
      openForRecipe(network.type, "红烧肉", "", "");
      expectResultThenRemoval(Composer::kSucceeded);
      kit::AlertView::clearShownLog();
      const std::size_t before = count();
      standins::Misbehaviour misbehaviour{.fault = fault, .match = network.path, .times = -1};
      if (fault == standins::Fault::Trickle) {
        misbehaviour.delay = std::chrono::seconds(1);
        misbehaviour.partBytes = standins::kOutlastingTrickleBytes;
      }
      switches.add(misbehaviour);
      openForRecipe(network.type, "红烧肉", "", "");
      ASSERT_TRUE(spinUntil([&] { return seen(count()) == before + 1; }));
      if (fault == standins::Fault::Hold || fault == standins::Fault::Trickle) {
        timeouts.clock().advance(std::chrono::hours(1));  // past its deadline
      }
      expectAlertAloneThenRemoval();
      EXPECT_EQ(alertMessages(),
                std::vector<std::string>{std::string(Composer::kMayHavePostedTitle) + "|" + network.name +
                                         "没有回复，「红烧肉」分享到" + network.name + "可能已经发出；请先去" +
                                         network.name + "看看，再决定是否重发"});
      switches.clear();
      EXPECT_EQ(count(), before + 1) << "the post was sent again";
    }
  }
}

// A post's outcome told after its composer is gone names the recipe and the network it belongs to,
// whatever the user does meanwhile (here: shares another recipe, which succeeds at once).
TEST_F(BlogQuickSendViewControllerTest, ALateOutcomeNamesItsRecipeAndNetwork) {
  const struct {
    const char* name;
    standins::Fault fault;
    std::vector<std::string> alerts;
    std::vector<std::string> notices;
  } cases[] = {
      {"answered late", standins::Fault::Hold, {}, {"「宫保鸡丁」分享到QQ空间：分享成功"}},
      {"failing late",
       standins::Fault::Hang,
       {std::string(Composer::kFailed) + "|「宫保鸡丁」分享到QQ空间没有成功"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logInToQZone();
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    const std::size_t before = qzonePosts();
    qq_->misbehaviour().add({.fault = c.fault, .match = "share/add_share", .times = 1});
    CookItem first = recipeItem();
    first.cbName = "宫保鸡丁";
    opener_.held = Composer::create(Composer::kQZone, "宫保鸡丁", &opener_);
    opener_.held->setItemInfo(first);
    opener_.held->showOver(window());
    ASSERT_TRUE(spinUntil([&] { return seen(qzonePosts()) == before + 1; }));
    kit::simulate::pressEscape();
    ASSERT_TRUE(waitForCall("remove"));

    CookItem second = recipeItem();
    second.cbName = "白切鸡";
    kit::ProgressHud::clearFinishedLog();
    opener_.calls.clear();
    opener_.held = Composer::create(Composer::kQZone, "白切鸡", &opener_);
    opener_.held->setItemInfo(second);
    opener_.held->showOver(window());
    expectResultThenRemoval(Composer::kSucceeded);

    qq_->misbehaviour().clear();  // the first share's answer comes now
    ASSERT_TRUE(spinUntil(
        [] { return !kit::AlertView::shownLog().empty() || !CustomStatusBar::sharedInstance().shownLog().empty(); }));
    EXPECT_EQ(alertMessages(), c.alerts);
    EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), c.notices);
    EXPECT_TRUE(spinUntil([] { return seen(QuickSendPoster::kept()) == 0; }));
    dismissOverlays();
  }
}

// A reply is a success only when it says so in its network's own form: a list, a bare number or a
// code that is no number ends in the failure notice, with no alert (there is no code to show) and
// the reply logged, a long one shortened.
TEST_F(BlogQuickSendViewControllerTest, RepliesThatAreNoAnswerEndInTheFailureNotice) {
  const std::string longReply = R"({"ret":"0x","msg":")" + std::string(5000, 'x') + R"("})";
  const struct {
    const char* network;
    int type;
    const char* path;
  } networks[] = {{"Sina Weibo", Composer::kSina, "statuses/update"},
                  {"Tencent Weibo", Composer::kTencent, "t/add"},
                  {"QQ Zone", Composer::kQZone, "share/add_share"}};
  const std::string replies[] = {"[]", "0", R"({"ret":"0x"})", R"({"ret":"","errcode":0})", longReply};
  for (const auto& network : networks) {
    for (const std::string& reply : replies) {
      SCOPED_TRACE(std::string(network.network) + " " + reply.substr(0, 40));
      kit::AlertView::clearShownLog();
      logInToQZone();
      auto& switches = network.type == Composer::kSina      ? sina_->misbehaviour()
                       : network.type == Composer::kTencent ? tencent_->misbehaviour()
                                                            : qq_->misbehaviour();
      switches.add({.fault = standins::Fault::Status, .match = network.path, .status = 200, .body = reply});
      testsupport::LogCapture logged;
      open(network.type, "红烧肉");
      expectResultThenRemoval(Composer::kFailed);
      EXPECT_EQ(alertMessages(), std::vector<std::string>{});
      // QQ Connect's facade itself refuses an answer that is no object, and says so.
      const bool facadeRefuses = network.type == Composer::kQZone && reply[0] != '{';
      const std::string line = facadeRefuses ? "网络异常，或服务器返回的数据格式不正确导致无法解析"
                                             : std::string(network.network) + " reply is no success: ";
      ASSERT_TRUE(spinUntil([&] { return logged.contains(line); })) << logged.text();
      if (reply == longReply) {
        EXPECT_TRUE(logged.contains(" (" + std::to_string(longReply.size()) + " bytes)")) << logged.text();
        EXPECT_FALSE(logged.contains(std::string(1000, 'x')));
      }
    }
  }
  // The same networks' successes still read as successes.
  for (const auto& network : networks) {
    SCOPED_TRACE(network.network);
    logInToQZone();
    open(network.type, "红烧肉");
    expectResultThenRemoval(Composer::kSucceeded);
  }
}

// An opener that lets go of the composer while its post runs takes the progress notice with it; the
// post's late reply reaches nobody but the status-bar notice that tells its end.
TEST_F(BlogQuickSendViewControllerTest, LettingGoWhileSendingEndsTheNotice) {
  CustomStatusBar::sharedInstance().clearShownLog();
  recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "weibo_post.php"});
  open(Composer::kVanu, "红烧肉");
  EXPECT_TRUE(opener_.held->isSending());
  EXPECT_TRUE(kit::ProgressHud::isVisible());
  // Let go only once the post has reached the service (its reply is held back): let go of earlier,
  // the request is cancelled before it is sent and no late reply could come at all.
  ASSERT_TRUE(spinUntil([&] { return seen(vanuPosts()) == 1; }));
  ASSERT_TRUE(opener_.held->isSending());
  opener_.held.reset();
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  recipe_->misbehaviour().releaseAll();
  // The released reply has reached the main thread and its end is told: nobody else heard of it.
  ASSERT_TRUE(spinUntil(
      [] { return seen(kit::httpRequestsUnderway()) == 0 && !CustomStatusBar::sharedInstance().shownLog().empty(); }));
  EXPECT_FALSE(kit::ProgressHud::isVisible());
  EXPECT_TRUE(opener_.calls.empty());
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(),
            std::vector<std::string>{std::string("VANU微博：") + Composer::kSucceeded});
}

// With Tencent Weibo silent (its reply held, or hanging until it gives up with a server error) the
// composer shows its progress notice. On the phone a tap on the screen's 返回 under its dimmed ground
// (which leaves the composer, not yet the screen) or Escape leaves it, on the tablet its close button
// or Escape. The post goes on
// without it and its end is told: a success in the status-bar notice, a failure in the
// "分享失败,请重试!" alert. It posts once.
TEST_F(BlogQuickSendViewControllerTest, TheComposerCanBeLeftWhileItsPostIsSent) {
  enum class Leave { TapOnBack, Escape, CloseButton };
  const struct {
    const char* name;
    bool tablet;
    Leave leave;
    standins::Fault tencent;
  } cases[] = {
      {"phone, 返回, Tencent held", false, Leave::TapOnBack, standins::Fault::Hold},
      {"phone, Escape, Tencent failing", false, Leave::Escape, standins::Fault::Hang},
      {"tablet, close button, Tencent failing", true, Leave::CloseButton, standins::Fault::Hang},
      {"tablet, Escape, Tencent held", true, Leave::Escape, standins::Fault::Hold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
    const std::size_t before = tencentPosts();
    tencent_->misbehaviour().add({.fault = c.tencent, .match = "t/add", .times = -1});
    std::optional<kit::Popover> popover;
    // A pushed screen under the composer, whose bar shows its way back.
    auto screens = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    screens->pushViewController(std::make_shared<kit::ViewController>(), false);
    if (c.tablet) {
      kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
      window().setFrame(kit::Screen::bounds());
      window().setRootViewController(std::make_shared<kit::ViewController>());
      opener_.calls.clear();
      opener_.held = Composer::create(Composer::kTencent, "红烧肉", &opener_);
      popover.emplace(std::make_shared<kit::NavigationController>(opener_.held));
      popover->setPopoverContentSize({Composer::kTabletWidth, Composer::kTabletHeight});
      popover->presentPopoverFromRect({500, 300, 10, 10}, window(), kit::PopoverArrowDirection::Any, false);
      kit::simulate::layoutAll();
      testsupport::stepPastDoubleClick(clock_);  // the popover just shown takes no press before
    } else {
      window().setRootViewController(screens);
      kit::simulate::layoutAll();
      open(Composer::kTencent, "红烧肉");
    }
    ASSERT_TRUE(spinUntil([&] { return seen(tencentPosts()) == before + 1; }));
    ASSERT_TRUE(opener_.held->isSending());
    EXPECT_TRUE(kit::ProgressHud::isVisible());

    switch (c.leave) {
      case Leave::TapOnBack: {
        kit::NavigationBar& bar = screens->navigationBar();
        const kit::Rect barFrame = bar.convertRectTo(bar.bounds(), nullptr);
        kit::simulate::tapScreen({barFrame.x() + 30, barFrame.center().y});
        break;
      }
      case Leave::Escape:
        kit::simulate::pressEscape();
        break;
      case Leave::CloseButton: {
        kit::BarButtonItem* close = opener_.held->navigationItem().rightBarButtonItem();
        ASSERT_NE(close, nullptr) << "the close button stays while the post runs";
        ASSERT_TRUE(kit::simulate::tap(*close->customView()));
        break;
      }
    }
    ASSERT_TRUE(waitForCall("remove")) << "the composer is left while its post runs";
    EXPECT_EQ(opener_.held, nullptr);
    EXPECT_FALSE(kit::ProgressHud::isVisible());
    EXPECT_EQ(screens->viewControllers().size(), 2u) << "one tap, one step back";

    tencent_->misbehaviour().clear();  // Tencent Weibo answers now
    ASSERT_TRUE(spinUntil([] {
      return !kit::AlertView::shownLog().empty() || !CustomStatusBar::sharedInstance().shownLog().empty();
    })) << "the post's end is told";
    const bool fails = c.tencent == standins::Fault::Hang;
    EXPECT_EQ(alertMessages(), fails ? std::vector<std::string>{std::string(Composer::kFailed) + "|腾讯微博没有成功"}
                                     : std::vector<std::string>{});
    EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(),
              fails ? std::vector<std::string>{}
                    : std::vector<std::string>{std::string("腾讯微博：") + Composer::kSucceeded});
    EXPECT_EQ(tencentPosts(), before + 1);
    EXPECT_TRUE(spinUntil([] { return seen(QuickSendPoster::kept()) == 0; }));
    dismissOverlays();
    if (popover) popover->dismissPopoverAnimated(false);
    window().setRootViewController(nullptr);
    kit::Application::shared()->setOptions({});
    window().setFrame(kit::Screen::bounds());
  }
}

TEST_F(BlogQuickSendViewControllerTest, AQZoneShareWithoutAStoredSessionIsRefusedAtOnce) {
  TencentOAuthStore::clear();
  open(Composer::kQZone, "红烧肉");
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"API调用失败|可能授权已过期，请重新获取"});
  EXPECT_EQ(kit::AlertView::shownLog().back().buttons, std::vector<std::string>{"OK"});
  expectAlertAloneThenRemoval();
  EXPECT_EQ(qzonePosts(), 0u);
}

// On the tablet: 540 x 404 in its popover's navigation controller, a close button on the right of
// the bar, the chooser covering the view, and the log-in panel without a close button of its own.
TEST_F(BlogQuickSendViewControllerTest, TheTabletLayouts) {
  kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
  window().setFrame(kit::Screen::bounds());
  struct Case {
    int type;
    const char *title, *expected;
  };
  const Case cases[] = {{Composer::kChooser, "分享", "share/send/expected/quick_chooser_tablet.txt"},
                        {Composer::kVanuLogIn, "登录VANU", "share/send/expected/quick_login_tablet.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    opener_.calls.clear();
    opener_.held = Composer::create(c.type, "", &opener_);
    Composer& composer = *opener_.held;
    EXPECT_EQ(composer.view().frame(), (kit::Rect{0, 0, 540, 404}));
    window().setRootViewController(std::make_shared<kit::ViewController>());
    kit::Popover popover(std::make_shared<kit::NavigationController>(opener_.held));
    popover.setPopoverContentSize({Composer::kTabletWidth, Composer::kTabletHeight});
    popover.presentPopoverFromRect({500, 300, 10, 10}, window(), kit::PopoverArrowDirection::Any, false);
    auto* title = dynamic_cast<kit::Label*>(composer.navigationItem().titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), c.title);
    kit::simulate::layoutAll();
    EXPECT_EQ(kit::simulate::compareWithFile(composer.view().dumpTree(), expectedPath(c.expected)), "");
    auto* close = composer.navigationItem().rightBarButtonItem();
    ASSERT_NE(close, nullptr);
    testsupport::stepPastDoubleClick(clock_);  // the popover just shown takes no press before
    ASSERT_TRUE(kit::simulate::tap(*close->customView()));
    EXPECT_EQ(opener_.calls, std::vector<std::string>{"remove"});
    popover.dismissPopoverAnimated(false);
    window().setRootViewController(nullptr);
  }
  kit::Application::shared()->setOptions({});
}

}  // namespace

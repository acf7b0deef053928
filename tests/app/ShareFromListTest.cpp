// The share screen from the running app's shopping list, with WeChat played by lumora-partner-app
// as another program: the message it reads off the boards, its answer handed back through the real
// `lumora`, and the community post that follows the answer; a WeChat that never answers, with the
// screen closed while it is awaited.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/Files.h"
#include "kit/SharedFolder.h"
#include "kit/UrlSchemes.h"
#include "kit/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "partners/wechat/WXApi.h"
#include "recipe/Community.h"
#include "screens/ListViewController.h"
#include "share/ShareInfoDao.h"
#include "share/screens/SendViewController.h"
#include "store/CookbookDBTools.h"
#include "partners/wechat/WeChatSettings.h"
#include "share/WeixinAlerts.h"
#include "share/send/SendBlogOperation.h"
#include "support/ChildProcess.h"
#include "support/InstalledTestClock.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "ui/CustomStatusBar.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;
constexpr const char* kAppId = "wx3e9d07b1c54a28f6";
constexpr const char* kPicture = "http://127.0.0.1:9/pics/12_m.jpg";

class ShareFromListTest : public AppTest {
 protected:
  // The shopping list with one recipe, the community logged in and WeChat picked, the app launched
  // and WeChat played by the partner app with `script`.
  void launchWithWeixin(const std::string& script) {
    kit::UserDefaults::standard().set("showGuideView", false);
    CookItem item;
    item.cbId = "12";
    item.cbName = "红烧肉";
    item.cbMiddlePic = kPicture;
    item.preparesList = {"五花肉:500克"};
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    auto& defaults = kit::UserDefaults::standard();
    defaults.set("vanu_uid", kit::Value(std::string(standins::recipe::kSampleVanuId)));
    defaults.set("vanu_password", kit::Value(md5(standins::recipe::kSamplePassword)));
    launch();
    ASSERT_TRUE(ShareInfoDao().insert({"vanu", standins::recipe::kSampleVanuId, standins::recipe::kSampleVanuId,
                                       "xauth", standins::recipe::kSampleVanuId, true, true}));
    ASSERT_TRUE(ShareInfoDao().insert({"weixin", "", "", "", "", false, true}));
    application().startUrlHandover();
    const std::string partner = testsupport::buildProgram("standins/lumora-partner-app").string();
    for (const char* scheme : {"weixin", "wechat"}) ASSERT_EQ(testsupport::runProgram({partner, "install", scheme}), 0);
    ASSERT_TRUE(kit::UrlSchemes::registerHandler(kAppId, {testsupport::buildProgram("src/app/lumora").string()}));
    ASSERT_TRUE(kit::files::writeAtomically(*kit::SharedFolder::path() / "partner-weixin.script", script));
  }
  // Opens the share screen from the list's footer, as a user's single click does.
  SendViewController* openShareScreen() {
    auto* tabs = rootAs<PTTabBarController>(*delegate);
    if (!tabs || !kit::simulate::tap(tabs->tabButton(3))) return nullptr;
    kit::simulate::layoutAll();
    auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
    list_ = nav ? dynamic_cast<ListViewController*>(nav->topViewController()) : nullptr;
    if (!list_ || !list_->tableView().tableFooterView()) return nullptr;
    kit::Button* footerButton = uitest::findView<kit::Button>(*list_->tableView().tableFooterView());
    if (!footerButton || !kit::simulate::tap(*footerButton)) return nullptr;
    auto* shown = dynamic_cast<kit::NavigationController*>(list_->presentedViewController());
    auto* screen = shown ? dynamic_cast<SendViewController*>(shown->topViewController()) : nullptr;
    if (screen && !testsupport::pastDoubleClick()) return nullptr;  // the screen just opened takes no press before
    return screen;
  }
  ListViewController* list_ = nullptr;

  void TearDown() override {
    application().stopUrlHandover();
    for (const char* scheme : {"weixin", "wechat"}) (void)kit::UrlSchemes::unregisterHandler(scheme);
    WXApi::reset();
    AppTest::TearDown();
  }
};

TEST_F(ShareFromListTest, WeixinAnswersThroughTheAppAndTheCommunityPostFollows) {
  launchWithWeixin(std::string("wechat-read\nwechat-registered\nwechat-write ") + kAppId +
                   " command=2020 result=0 returnFromApp=0 sdkver=1.2\nopen " + kAppId + "://platformId=wechat\n");
  SendViewController* screen = openShareScreen();
  ASSERT_TRUE(screen);
  screen->textView().setText("今晚吃红烧肉");
  ASSERT_TRUE(kit::simulate::tap(screen->sendButton()));

  // WeChat runs, answers through `lumora URL`, and the app is active again with the answer taken.
  ASSERT_TRUE(testsupport::spinUntil(
      [&] { return testsupport::seen(application().state()) == kit::ApplicationState::Active; }, 60s));
  ASSERT_TRUE(testsupport::spinUntil([&] { return !list_->presentedViewController(); }, 60s))
      << "the community post follows WeChat's answer and the screen closes";
  const auto posts = standin().requests().withPathEnding("weibo_post.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].param("content"), "今晚吃红烧肉");
  const std::string log = kit::files::readAll(*kit::SharedFolder::path() / "partner-weixin.log").value_or("");
  for (const std::string& line : {std::string("wechat ") + kAppId + " title Lumora，只为最懂心意的人",
                                  std::string("wechat ") + kAppId + " description 今晚吃红烧肉",
                                  std::string("wechat ") + kAppId + " mediaUrl " + kPicture})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// WeChat takes the message and never answers; the user closes the share screen while it is awaited.
// The community post still goes, its end is told in the status-bar notice, and WeChat's silence is
// told at the end of its wait.
TEST_F(ShareFromListTest, AShareClosedWhileWeixinNeverAnswersIsStillPosted) {
  launchWithWeixin("wechat-read\nwechat-registered\n");  // no answer
  SendViewController* screen = openShareScreen();
  ASSERT_TRUE(screen);
  testsupport::InstalledTestClock clock;
  CustomStatusBar::sharedInstance().clearShownLog();
  screen->textView().setText("今晚吃红烧肉");
  ASSERT_TRUE(kit::simulate::tap(screen->sendButton()));
  const auto partnerLog = [] {
    return kit::files::readAll(*kit::SharedFolder::path() / "partner-weixin.log").value_or("");
  };
  ASSERT_TRUE(testsupport::spinUntil([&] { return partnerLog().find("done") != std::string::npos; }, 60s))
      << "WeChat took the message";
  EXPECT_TRUE(standin().requests().withPathEnding("weibo_post.php").empty()) << "the post waits for WeChat";

  ASSERT_TRUE(kit::simulate::tap(*screen->navigationItem().leftBarButtonItem()->customView()));
  ASSERT_TRUE(testsupport::spinUntil([&] { return !list_->presentedViewController(); }));
  ASSERT_TRUE(testsupport::spinUntil([] { return !CustomStatusBar::sharedInstance().shownLog().empty(); }))
      << "the community post goes on without the screen and its end is told";
  // Told with no screen left, it names what was shared.
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(),
            std::vector<std::string>{"分享「今晚吃红烧肉」：\n" + SendBlogOperation::resultNote({{"vanu", true}})});
  const auto posts = standin().requests().withPathEnding("weibo_post.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].param("content"), "今晚吃红烧肉");

  kit::AlertView::clearShownLog();
  clock.advance(std::chrono::seconds(wechat::settings::answerWaitSeconds.positiveInteger()));
  ASSERT_TRUE(testsupport::spinUntil([] { return !kit::AlertView::shownLog().empty(); }));
  EXPECT_EQ(kit::AlertView::shownLog().back().message, share::kWeixinRefusedMessage);
  EXPECT_EQ(standin().requests().withPathEnding("weibo_post.php").size(), 1u);
}

}  // namespace
}  // namespace apptest

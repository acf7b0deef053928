// The shake screen against the recipe stand-in: the way in from the home's shake button, the
// desktop's shake (its key and the screen's button), the first batch at opening, the cache, the
// error overlays, the sound setting, the list, the cover and the reply parser.

#include <gtest/gtest.h>

#include "BrowseFixture.h"
#include "kit/Files.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/DesktopKeys.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "kit/ui/Simulate.h"
#include "net/Reporting.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ShakeViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "store/DiskCache.h"
#include "support/Spin.h"

namespace browsetest {
namespace {

using namespace std::chrono_literals;

class ShakeScreenTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    kit::SystemSound::clearPlayedLog();
  }
  ShakeViewController& openShake() {
    ShakeViewController& shake = show(std::make_shared<ShakeViewController>());
    EXPECT_TRUE(waitUntil([&] { return shake.cookbookList() != nullptr; }));
    return shake;
  }
  std::size_t randomRequests() { return requestsEnding("get_a_random_cookbook.php"); }
  static int rows(ShakeViewController& shake) { return shake.cookbookList()->numberOfRows(0); }
  // A random-recipe reply of whole records (id, name).
  static std::string batchReply(const std::vector<std::pair<std::string, std::string>>& recipes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><result>0000</result>";
    for (const auto& [id, name] : recipes)
      xml +=
          "<cookbook><cb-id>" + id + "</cb-id><cb-name>" + name +
          "</cb-name><cb-brief>家常做法。</cb-brief><cb-middle-pic>http://127.0.0.1:1/m.jpg</cb-middle-pic></cookbook>";
    return xml + "</xml>";
  }
};

int eventsQueued(int eventId) {
  const std::string mark = "event_id=" + std::to_string(eventId) + "&";
  int count = 0;
  for (const auto& file : Reporting::sharedInstance().getReportingFiles()) {
    const std::string text = kit::files::readAll(file).value_or("");
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
  }
  return count;
}

// The home's shake button opens the shake screen (event 112013). There the desktop shakes the
// device by its key and by the "摇一摇" button: each shake asks for a new batch, as a device's does.
TEST_F(ShakeScreenTest, TheHomeButtonOpensItAndTheDesktopShakesByKeyAndButton) {
  auto home = std::make_shared<MainViewController>();
  show(home);
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(home->shakeButton()));
  auto* shake = dynamic_cast<ShakeViewController*>(stack().topViewController());
  ASSERT_NE(shake, nullptr);
  EXPECT_EQ(eventsQueued(112013), 1);
  ASSERT_TRUE(waitUntil([&] { return shake->cookbookArray().size() == 7; }));
  ASSERT_EQ(randomRequests(), 1u);

  EXPECT_FALSE(kit::DesktopKeys::press("Ctrl+Y"));
  EXPECT_TRUE(kit::DesktopKeys::press(kit::DesktopKeys::kShake));
  EXPECT_DOUBLE_EQ(shake->coverView()->frame().y(), shake->view().bounds().height() - 34) << "down at once";
  ASSERT_TRUE(waitUntil([&] { return randomRequests() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return shake->coverView()->frame().y() == 0; }));

  // The cover is up over the button: the arrow lowers it first.
  ASSERT_TRUE(kit::simulate::tap(*shake->arrow()));
  ASSERT_TRUE(kit::simulate::tap(shake->shakeButton()));
  ASSERT_TRUE(waitUntil([&] { return randomRequests() == 3; }));
}

TEST_F(ShakeScreenTest, OpeningFetchesSevenFromTheMobileHostCachesThemAndPlaysTheSound) {
  ShakeViewController& shake = openShake();
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 7; }));
  const auto sent = standin().requests().withPathEnding("get_a_random_cookbook.php");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].service, "recipe-wwan") << "always the mobile-data host";
  EXPECT_EQ(sent[0].query, "l=7");
  EXPECT_EQ(rows(shake), 8);
  EXPECT_EQ(shake.coverView()->frame().y(), 0) << "the cover is up over the list";
  ASSERT_TRUE(waitUntil([] { return DiskCache::sharedCache().hasCacheForKey("random_cookbook_cache"); }));
  ASSERT_FALSE(kit::SystemSound::playedLog().empty());
  EXPECT_TRUE(kit::SystemSound::playedLog().back().ends_with("shake.wav"));

  // A tapped recipe opens the detail screen with it; the row after the last opens nothing.
  kit::simulate::layoutAll();
  const std::string firstId = shake.cookbookArray()[0].cookbookID;
  shake.didSelectRow(*shake.cookbookList(), {0, 7});
  EXPECT_EQ(openedDetail(), nullptr);
  EXPECT_DOUBLE_EQ(shake.heightForRow(*shake.cookbookList(), {0, 7}), 118);
  EXPECT_EQ(shake.cookbookList()->cellForRow({0, 7})->textLabel().text(), "摇一摇，换一批!");
  ASSERT_TRUE(kit::simulate::tap(*shake.cookbookList()->cellForRow({0, 0})));
  ASSERT_TRUE(waitUntil([&] { return openedDetail() != nullptr; }));
  EXPECT_EQ(openedDetail()->shown.cbId, firstId);
}

TEST_F(ShakeScreenTest, SoundSettingIsStoredAndTheButtonFollowsIt) {
  ShakeViewController& shake = openShake();
  EXPECT_TRUE(kit::UserDefaults::standard().hasValue("sound_enable"));
  EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("sound_enable"));
  ASSERT_NE(shake.soundButton(), nullptr);
  EXPECT_EQ(kit::imageName(shake.soundButton()->currentImage()), "shake_ring.jpg");
  // The button is in the bar, which the raised cover hides: once the first batch is in (the cover up,
  // nothing left to raise it), a tap on the arrow lowers the cover and brings the bar back.
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 7; }));
  ASSERT_TRUE(stack().isNavigationBarHidden());
  ASSERT_TRUE(kit::simulate::tap(*shake.arrow()));
  ASSERT_FALSE(stack().isNavigationBarHidden());
  ASSERT_TRUE(kit::simulate::tap(*shake.soundButton()));
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("sound_enable"));
  EXPECT_EQ(kit::imageName(shake.soundButton()->currentImage()), "shake_mute.jpg");

  ASSERT_EQ(randomRequests(), 1u);
  kit::SystemSound::clearPlayedLog();
  kit::simulate::shake();
  ASSERT_TRUE(waitUntil([&] { return randomRequests() == 2; }));
  EXPECT_TRUE(kit::SystemSound::playedLog().empty()) << "the sound stays off";
}

TEST_F(ShakeScreenTest, ShakeLowersTheCoverAndItsRequestCancelsTheRunningOne) {
  // The first batch is held back until the shake's own request has replaced it.
  standin().misbehaviour().add({standins::Fault::Hold, {}, "get_a_random_cookbook", 1});
  ShakeViewController& shake = openShake();
  ASSERT_TRUE(waitUntil([&] { return randomRequests() == 1; }));
  kit::SystemSound::clearPlayedLog();
  kit::simulate::shake();
  EXPECT_DOUBLE_EQ(shake.coverView()->frame().y(), shake.view().bounds().height() - 34) << "down at once";
  EXPECT_TRUE(kit::SystemSound::playedLog().empty()) << "the sound comes with the parting, 0.2 s later";
  ASSERT_TRUE(waitUntil([&] { return !kit::SystemSound::playedLog().empty(); }));
  ASSERT_TRUE(waitUntil([&] { return randomRequests() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 7; }));
  EXPECT_EQ(shake.coverView()->frame().y(), 0) << "a good reply raises the cover";
  std::vector<std::string> shown;
  for (const auto& c : shake.cookbookArray()) shown.push_back(c.cookbookID);
  // The held answer of the cancelled request goes out now: the stand-in finds its client gone.
  standin().misbehaviour().releaseAll();
  const auto& log = standin().requests();
  ASSERT_TRUE(waitUntil([&] { return log.delayedAnswersDelivered() + log.delayedAnswersAbandoned() == 1; }));
  EXPECT_EQ(log.delayedAnswersAbandoned(), 1u);
  std::vector<std::string> after;
  for (const auto& c : shake.cookbookArray()) after.push_back(c.cookbookID);
  EXPECT_EQ(after, shown) << "the cancelled request reports nothing";
}

TEST_F(ShakeScreenTest, CachedBatchShowsFirstAndBadRepliesKeepIt) {
  const std::string cached = batchReply({{"c1", "鱼香肉丝"}, {"c2", "宫保鸡丁"}});
  DiskCache::sharedCache().setString("random_cookbook_cache", cached);
  standin().misbehaviour().add({standins::Fault::NotXml, {}, "get_a_random_cookbook", 1});
  ShakeViewController& shake = openShake();
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 2; }));
  ASSERT_TRUE(waitUntil([] { return hudFinishedWith("数据解析错误!"); }));
  EXPECT_EQ(shake.cookbookArray()[1].cookbookName, "宫保鸡丁");
  EXPECT_EQ(DiskCache::sharedCache().stringForKey("random_cookbook_cache"), cached);

  kit::Settings::setOverride("recipe.host_wwan", "127.0.0.1:1");  // nothing listens there
  shake.setRandomRequestUrl();
  ASSERT_TRUE(waitUntil([] { return hudFinishedWith("网络错误,请重试!"); }));
  EXPECT_EQ(shake.cookbookArray().size(), 2u);
}

TEST_F(ShakeScreenTest, EmptyBatchIsShownAndCached) {
  ShakeViewController& shake = openShake();
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 7; }));
  // A good reply that lists nothing (an unknown author's recipes serve as one).
  const std::string url = standin().url("API/vanu_cookbook/get_cookbook_by_uid.php?uid=nobody", true);
  shake.setRandomRequestUrl(url);
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().empty(); }));
  kit::simulate::layoutAll();
  EXPECT_EQ(rows(shake), 1);
  EXPECT_DOUBLE_EQ(shake.heightForRow(*shake.cookbookList(), {0, 0}), 44);
  EXPECT_EQ(shake.cookbookList()->cellForRow({0, 0})->textLabel().text(), "暂无记录, 不妨摇摇试试吧!");
  ASSERT_TRUE(waitUntil([] {
    const auto cached = DiskCache::sharedCache().stringForKey("random_cookbook_cache");
    return cached && cached->find("<cookbook>") == std::string::npos;
  }));
}

TEST_F(ShakeScreenTest, ParserSkipsBadRecordsAndRejectsBadReplies) {
  const auto cookbook = [](const std::string& id, const std::string& brief, const std::string& pic) {
    return "<cookbook><cb-id>" + id + "</cb-id><cb-name>菜" + id + "</cb-name><cb-brief>" + brief +
           "</cb-brief><cb-middle-pic>" + pic +
           "</cb-middle-pic><prepares-list><prepare>鸡蛋:2个</prepare></prepares-list><step-list><step>"
           "<making_order>1</making_order><making_detail>打散</making_detail><making_images>s.jpg</making_images>"
           "</step></step-list><tips-list><tips>少油</tips></tips-list></cookbook>";
  };
  const std::string reply = "<xml><result>0000</result>" + cookbook("1", "好吃", "m.jpg") + cookbook("2", "", "m.jpg") +
                            cookbook("3", "好吃", "") + cookbook("", "好吃", "m.jpg") + cookbook("5", "香", "m.jpg") +
                            "</xml>";
  std::vector<CookbookDetail> batch;
  ASSERT_EQ(ShakeViewController::parseXml(reply, batch), 0);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].cookbookID, "1");
  EXPECT_EQ(batch[1].cookbookID, "5");
  EXPECT_EQ(batch[0].prepareList, (std::vector<std::string>{"鸡蛋:2个"}));
  ASSERT_EQ(batch[0].stepList.size(), 1u);
  EXPECT_EQ(batch[0].stepList[0], (markingStep{1, "打散", "s.jpg"}));
  EXPECT_EQ(batch[0].tipList, (std::vector<std::string>{"少油"}));

  for (const char* bad : {"", "not xml", "<xml><result>0001</result></xml>", "<xml><total>1</total></xml>"}) {
    std::vector<CookbookDetail> none;
    EXPECT_EQ(ShakeViewController::parseXml(bad, none), -1) << bad;
  }
}

TEST_F(ShakeScreenTest, CoverFollowsTheHandleAndAPullOnTheList) {
  ShakeViewController& shake = openShake();
  ASSERT_TRUE(waitUntil([&] { return shake.cookbookArray().size() == 7; }));
  kit::View& cover = *shake.coverView();
  const double height = shake.view().bounds().height();
  ASSERT_EQ(cover.frame().y(), 0);
  ASSERT_TRUE(stack().isNavigationBarHidden());

  // A tap on the arrow while the bar is hidden lowers the cover; another raises it.
  ASSERT_TRUE(kit::simulate::tap(*shake.arrow()));
  EXPECT_DOUBLE_EQ(cover.frame().y(), shake.view().bounds().height() - 34);
  EXPECT_FALSE(stack().isNavigationBarHidden());
  ASSERT_TRUE(kit::simulate::tap(*shake.arrow()));
  EXPECT_EQ(cover.frame().y(), 0);

  // Dragged and let go above half the height it goes up, below it down.
  const kit::Point arrow = shake.arrow()->convertPointTo(shake.arrow()->bounds().center(), nullptr);
  EXPECT_TRUE(kit::simulate::drag(arrow, {arrow.x, arrow.y + height * 0.3}));
  EXPECT_EQ(cover.frame().y(), 0);
  EXPECT_TRUE(kit::simulate::drag(arrow, {arrow.x, arrow.y + height * 0.7}));
  EXPECT_DOUBLE_EQ(cover.frame().y(), shake.view().bounds().height() - 34);

  // Pulling the raised list down by 90 points or more lowers it.
  ASSERT_TRUE(kit::simulate::tap(*shake.arrow()));
  ASSERT_EQ(cover.frame().y(), 0);
  ASSERT_TRUE(kit::simulate::dragView(*shake.cookbookList(), 0, 200, 20, 0.4));
  EXPECT_DOUBLE_EQ(cover.frame().y(), shake.view().bounds().height() - 34);
}

// On the phone, in its tab: back from a recipe of the raised list (the recipe hid the tab bar and
// showed the navigation bar), the screen has its tabs again and the bar is hidden as the list is up,
// so that one tap on the arrow lowers the list, as the arrow's picture says. The tap goes by the
// navigation bar, not by where the cover is (the tablet's rule).
TEST_F(ShakeScreenTest, BackFromARecipeTheTabsShowAndOneTapOnTheArrowLowersTheList) {
  kit::ScreenFactory::add(CookbookDetailViewController::kNibName,
                          [](const std::string& nib) { return std::make_shared<CookbookDetailViewController>(nib); });
  auto home = std::make_shared<MainViewController>();
  auto tabs = std::make_shared<PTTabBarController>();
  tabs->setViewControllers({std::make_shared<kit::NavigationController>(home), std::make_shared<kit::ViewController>(),
                            std::make_shared<kit::ViewController>(), std::make_shared<kit::ViewController>()});
  window().setRootViewController(tabs);
  kit::NavigationController& stack = *home->navigationController();
  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(home->shakeButton()));
  auto* shake = dynamic_cast<ShakeViewController*>(stack.topViewController());
  ASSERT_NE(shake, nullptr);
  ASSERT_TRUE(waitUntil([&] { return shake->cookbookArray().size() == 7 && shake->coverView()->frame().y() == 0; }));
  ASSERT_TRUE(stack.isNavigationBarHidden());
  EXPECT_FALSE(tabs->isOwnBarHidden());

  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(*shake->cookbookList()->cellForRow({0, 0})));
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<CookbookDetailViewController*>(stack.topViewController()); }));
  EXPECT_TRUE(tabs->isOwnBarHidden());
  EXPECT_FALSE(stack.isNavigationBarHidden());
  kit::simulate::pressEscape();
  ASSERT_TRUE(waitUntil([&] { return stack.topViewController() == shake; }));
  EXPECT_FALSE(tabs->isOwnBarHidden()) << "the tabs show again";
  ASSERT_EQ(shake->coverView()->frame().y(), 0);
  ASSERT_TRUE(stack.isNavigationBarHidden());

  kit::simulate::layoutAll();
  ASSERT_TRUE(kit::simulate::tap(*shake->arrow()));
  ASSERT_DOUBLE_EQ(shake->coverView()->frame().y(), shake->view().bounds().height() - 34);
  ASSERT_FALSE(stack.isNavigationBarHidden());

  // Up to here the bar and the cover's place give the same answer. On the phone a tap goes by the
  // bar: with the bar hidden over the lowered list (as a screen that hides it may leave it) the tap
  // lowers, which shows the bar and leaves the list down; going by the cover's place it would
  // raise the list instead.
  stack.setNavigationBarHidden(true, false);
  kit::simulate::layoutAll();
  ASSERT_NE(shake->coverView()->frame().y(), 0);
  ASSERT_TRUE(kit::simulate::tap(*shake->arrow()));
  EXPECT_FALSE(stack.isNavigationBarHidden());
  EXPECT_DOUBLE_EQ(shake->coverView()->frame().y(), shake->view().bounds().height() - 34);
  window().setRootViewController(nullptr);
}

}  // namespace
}  // namespace browsetest

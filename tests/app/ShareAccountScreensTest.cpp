// The four screens that show the share accounts, reached by taps in the running app: 分享设置 (更多),
// the share screen (购物单's 分享), the recipe's share chooser and the quick composer it opens. Under
// a fault of the accounts' files each shows every network as the others do and posts only where it
// shows one bound; the community, logged in with its id in the settings, is no exception when its
// account cannot be read. A partner log-in goes one road whichever screen starts it: one per
// account, its ending kept, and an unbinding afterwards whole.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Simulate.h"
#include "recipe/Community.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/ListViewController.h"
#include "partners/sina/SinaWeiboAuthorizeView.h"
#include "share/ShareInfoDao.h"
#include "share/VanuSignIn.h"
#include "share/screens/SendViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "share/send/PartnerAccountBinding.h"
#include "store/CookbookDBTools.h"
#include "support/FilePermissions.h"
#include "support/PastDoubleClick.h"
#include "support/PageScript.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"
#include "ui/CustomStatusBar.h"

namespace apptest {
namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Composer = BlogQuickSendViewController;
using States = std::map<std::string, bool>;  // network -> shown bound

enum class Fault { AccountsDatabaseNoAccess, KeychainGone };

// The steps through the running app's screens that show the accounts.
class ShareAccountScreens : public AppTest {
 protected:
  // A recipe on the shopping list, launched once without a guide.
  void seedRecipe() {
    kit::UserDefaults::standard().set("showGuideView", false);
    CookItem item;
    item.cbId = "12";
    item.cbName = "红烧肉";
    item.preparesList = {"五花肉:500克"};
    ASSERT_TRUE(CookbookDBTools::addCookItemToListDB(item));
    launch();
  }
  ListViewController* listScreen() {
    auto* tabs = rootAs<PTTabBarController>(*delegate);
    if (!tabs || !kit::simulate::tap(tabs->tabButton(3))) return nullptr;
    kit::simulate::layoutAll();
    auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
    return nav ? dynamic_cast<ListViewController*>(nav->topViewController()) : nullptr;
  }
  States shareSettingsStates() {
    ShareViewController* screen = openShareSettings(*delegate);
    if (!screen) return failed("分享设置");
    States states{{"vanu", shownState(*screen, ShareViewController::kVanuRow) == "已绑定"},
                  {"sina", shownState(*screen, ShareViewController::kSinaRow) == "已绑定"},
                  {"tencent", shownState(*screen, ShareViewController::kTencentRow) == "已绑定"},
                  {"qzone", shownState(*screen, ShareViewController::kQZoneRow) == "已绑定"}};
    dismissOverlays();  // the accounts' notice
    if (!leave(*screen)) return failed("the way back from 分享设置");
    return states;
  }
  // Back to the home by each screen's back button, where the tabs show again.
  static bool leave(ShareViewController& screen) { return backToRoot(*screen.navigationController()); }
  static bool backToRoot(kit::NavigationController& stack) {
    kit::NavigationController* nav = &stack;
    while (nav->viewControllers().size() > 1) {
      const std::size_t depth = nav->viewControllers().size();
      kit::BarButtonItem* back = nav->topViewController()->navigationItem().leftBarButtonItem();
      kit::simulate::layoutAll();
      if (!back || !back->customView() || !kit::simulate::tap(*back->customView()) ||
          !spinUntil([&] { return seen(nav->viewControllers().size()) < depth; }))
        return false;
    }
    return true;
  }
  // The share screen from the list's footer; its strip's buttons ("_b": not bound), then closed.
  States shareScreenStates() {
    ListViewController* list = listScreen();
    if (!list || !list->tableView().tableFooterView()) return failed("the list and its footer");
    kit::Button* footer = uitest::findView<kit::Button>(*list->tableView().tableFooterView());
    if (!footer || !kit::simulate::tap(*footer)) return failed("the footer's 分享");
    auto* shown = dynamic_cast<kit::NavigationController*>(list->presentedViewController());
    auto* screen = shown ? dynamic_cast<SendViewController*>(shown->topViewController()) : nullptr;
    if (!screen || !testsupport::pastDoubleClick()) return failed("the share screen");
    const auto bound = [&](int index) {
      const std::string name = kit::imageName(screen->networkButton(index).imageForState(kit::ControlState::Normal));
      return name.find("_b.png") == std::string::npos;
    };
    States states{{"vanu", bound(SendViewController::kVanu)},
                  {"sina", bound(SendViewController::kSina)},
                  {"tencent", bound(SendViewController::kTencent)},
                  {"qzone", bound(SendViewController::kQZone)}};
    EXPECT_TRUE(kit::simulate::tap(*screen->navigationItem().leftBarButtonItem()->customView()));
    EXPECT_TRUE(spinUntil([&] { return !list->presentedViewController(); }));
    return states;
  }
  // The recipe from the list, its share button, and the chooser once it takes presses.
  Composer* openChooser() {
    ListViewController* list = listScreen();
    if (!list) return nullptr;
    kit::TableViewCell* head = list->tableView().cellForRow({0, 0});
    if (!head || !kit::simulate::tap(*head)) return nullptr;
    auto* nav = list->navigationController();
    CookbookDetailViewController* detail = nullptr;
    if (!spinUntil([&] { return (detail = dynamic_cast<CookbookDetailViewController*>(nav->topViewController())); }))
      return nullptr;
    kit::simulate::layoutAll();
    kit::View* share = detail->dock().viewWithTag(CookbookDetailViewController::kShareTag);
    if (!share || !kit::simulate::tap(*share)) return nullptr;
    Composer* composer = composerShown();
    if (!composer || !testsupport::pastDoubleClick()) return nullptr;
    const double up = composer->view().bounds().height() - Composer::kChooserHeight;
    return spinUntil([&] { return chooser(*composer) && chooser(*composer)->frame().y() == up; }) ? composer : nullptr;
  }
  Composer* composerShown() {
    kit::View* view = uitest::findView<kit::View>(
        *delegate->window(), [](kit::View& v) { return dynamic_cast<Composer*>(v.viewController()) != nullptr; });
    return view ? dynamic_cast<Composer*>(view->viewController()) : nullptr;
  }
  static kit::View* chooser(Composer& composer) {
    kit::ImageView* ground = uitest::findView<kit::ImageView>(
        composer.view(), [](kit::ImageView& v) { return kit::imageName(v.image()) == "shbg.png"; });
    return ground ? ground->superview() : nullptr;
  }
  // An item of the chooser shows its network bound by its "_over" picture.
  static States chooserStates(Composer& composer) {
    const auto bound = [&](int tag) {
      kit::View* item = chooser(composer)->viewWithTag(tag);
      auto* icon = item ? uitest::findView<kit::ImageView>(*item,
                                                           [](kit::ImageView& v) {
                                                             const std::string name = kit::imageName(v.image());
                                                             return name.starts_with("sh") && name != "shitem_bg.png";
                                                           })
                        : nullptr;
      return icon && kit::imageName(icon->image()).find("_over") != std::string::npos;
    };
    return {{"vanu", bound(Composer::kItemVanu)},
            {"sina", bound(Composer::kItemSina)},
            {"tencent", bound(Composer::kItemTencent)},
            {"qzone", bound(Composer::kItemQZone)}};
  }
  static States failed(const char* step) {
    ADD_FAILURE() << step << " not reached";
    return {};
  }
  std::size_t communityPosts() { return standin().requests().withPathEnding("weibo_post.php").size(); }
};

class ShareAccountScreensTest : public ShareAccountScreens, public testing::WithParamInterface<Fault> {
 protected:
  // A recipe on the shopping list and the community logged in, as its log-in binds it.
  void seed() {
    ASSERT_NO_FATAL_FAILURE(seedRecipe());
    ASSERT_TRUE(
        share::signInToVanu(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword, "厨友", "vanu"));
    endDelegate();
  }
  void applyFault() {
    if (GetParam() == Fault::KeychainGone) {
      ASSERT_TRUE(kit::files::remove(kit::Paths::preferences() / "keychain.json"));
      return;
    }
    noAccess_.emplace(ShareInfoDao::userDbPath(), std::filesystem::perms::none);
    asAUser_.emplace();
  }

  std::optional<testsupport::ModeFor> noAccess_;
  std::optional<testsupport::PermissionsApply> asAUser_;
};

TEST_P(ShareAccountScreensTest, ShowTheSameAccountsAndPostOnlyWhereTheyShowThem) {
  ASSERT_NO_FATAL_FAILURE(seed());
  ASSERT_NO_FATAL_FAILURE(applyFault());
  kit::AlertView::clearShownLog();
  launch();
  dismissOverlays();  // the launch's alert of stores it could not read

  const States settings = shareSettingsStates();
  ASSERT_EQ(settings.size(), 4u) << "分享设置 did not open";
  EXPECT_FALSE(settings.at("vanu")) << "its account cannot be read, whatever the log-in id says";
  EXPECT_EQ(shareScreenStates(), settings) << "the share screen and 分享设置";
  Composer* composer = openChooser();
  ASSERT_NE(composer, nullptr) << "the recipe's share chooser did not open";
  EXPECT_EQ(chooserStates(*composer), settings) << "the recipe's chooser and 分享设置";

  // The community chosen in the chooser: its composer asks for a log-in, as 分享设置 would.
  const std::size_t postsBefore = communityPosts();
  ASSERT_TRUE(kit::simulate::tap(*chooser(*composer)->viewWithTag(Composer::kItemVanu)));
  ASSERT_TRUE(spinUntil([&] { return composerShown() && composerShown()->vanuSignInView(); }))
      << "the quick composer posts to a network 分享设置 shows unbound";
  EXPECT_EQ(communityPosts(), postsBefore);
}

INSTANTIATE_TEST_SUITE_P(Faults, ShareAccountScreensTest,
                         testing::Values(Fault::AccountsDatabaseNoAccess, Fault::KeychainGone),
                         [](const testing::TestParamInfo<Fault>& fault) {
                           return fault.param == Fault::KeychainGone ? std::string("KeychainGone")
                                                                     : std::string("AccountsDatabaseNoAccess");
                         });

// Sina Weibo's log-in on the real app client against its stand-in, its page filled by script.
class PartnerLogInRoadsTest : public ShareAccountScreens {
 protected:
  void SetUp() override {
    ShareAccountScreens::SetUp();
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    sina_.emplace();
  }
  void TearDown() override {
    endDelegate();
    sina_.reset();
    kit::Settings::clearOverride("sina.multitasking");
    ShareAccountScreens::TearDown();
  }
  std::size_t exchanges() { return sina_->requests().withPathEnding("/2/oauth2/access_token").size(); }
  SinaWeiboAuthorizeView* sinaPage() { return uitest::findView<SinaWeiboAuthorizeView>(*delegate->window()); }
  // The page once its form has loaded, or nullptr.
  SinaWeiboAuthorizeView* loadedSinaPage() {
    const bool loaded = spinUntil(
        [&] { return sinaPage() && sinaPage()->webView().title() == "授权" && !sinaPage()->webView().isLoading(); },
        kPageWait);
    return loaded ? sinaPage() : nullptr;
  }
  static bool tapRow(ShareViewController& screen, int row) {
    kit::simulate::layoutAll();
    kit::TableViewCell* cell = screen.tableView().cellForRow({0, row});
    return cell && kit::simulate::tap(*cell);
  }
  static bool alertShown(const std::string& title) {
    for (kit::AlertView* alert : kit::AlertView::visibleAlerts())
      if (alert->title() == title) return true;
    return false;
  }

  static constexpr auto kPageWait = std::chrono::seconds(60);
  std::optional<testsupport::SinaStandin> sina_;
};

// A log-in held at its token exchange on 分享设置, then 新浪微博 chosen in the recipe's chooser: the
// chooser asks whether to stop waiting for it (the user waits on) and opens no second page, nothing
// is posted, the one exchange binds the account (told, since 分享设置 was left), and 取消绑定
// afterwards unbinds it, leaving the row free for the next log-in.
TEST_F(PartnerLogInRoadsTest, ALogInUnderWayInSettingsHoldsTheChoosersTap) {
  ASSERT_NO_FATAL_FAILURE(seedRecipe());
  kit::AlertView::clearShownLog();
  CustomStatusBar::sharedInstance().clearShownLog();
  sina_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "/2/oauth2/access_token"});
  ShareViewController* settings = openShareSettings(*delegate);
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(tapRow(*settings, ShareViewController::kSinaRow));
  SinaWeiboAuthorizeView* page = loadedSinaPage();
  ASSERT_NE(page, nullptr);
  testsupport::submitPartnerLogIn(page->webView(), "allow", kPageWait);
  ASSERT_TRUE(spinUntil([&] { return exchanges() == 1; }, kPageWait));
  ASSERT_TRUE(spinUntil([&] { return sinaPage() == nullptr; }, kPageWait));
  EXPECT_EQ(shownState(*settings, ShareViewController::kSinaRow), PartnerAccounts::kLoggingInState);
  ASSERT_TRUE(leave(*settings));

  Composer* composer = openChooser();
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(kit::simulate::tap(*chooser(*composer)->viewWithTag(Composer::kItemSina)));
  ASSERT_TRUE(spinUntil([] { return alertShown("新浪微博正在绑定"); }));
  EXPECT_EQ(sinaPage(), nullptr) << "a second log-in page opened";
  ASSERT_TRUE(testsupport::pastDoubleClick());  // a question takes no press as it appears
  ASSERT_TRUE(tapAlertButton("继续等待"));

  sina_->misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([] { return ShareInfoDao().autoLoadShareInfo("sina").on; }, kPageWait));
  EXPECT_EQ(CustomStatusBar::sharedInstance().shownLog(), std::vector<std::string>{"已绑定新浪微博"});
  EXPECT_EQ(exchanges(), 1u);
  EXPECT_EQ(composerShown(), nullptr);
  EXPECT_TRUE(sina_->service().statuses().empty()) << "the chooser posted on a log-in it did not start";

  // Off the recipe, back to the home's tab.
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  auto* listStack = tabs ? dynamic_cast<kit::NavigationController*>(tabs->selectedViewController()) : nullptr;
  ASSERT_TRUE(listStack && backToRoot(*listStack));
  ASSERT_TRUE(kit::simulate::tap(tabs->tabButton(0)));
  settings = openShareSettings(*delegate);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(shownState(*settings, ShareViewController::kSinaRow), "已绑定");
  ASSERT_TRUE(tapRow(*settings, ShareViewController::kSinaRow));
  ASSERT_TRUE(spinUntil([] { return alertShown(ShareViewController::kUnbindQuestion); }));
  ASSERT_TRUE(testsupport::pastDoubleClick());  // a question takes no press as it appears
  ASSERT_TRUE(tapAlertButton("确定"));
  ASSERT_TRUE(spinUntil([&] { return shownState(*settings, ShareViewController::kSinaRow) == "未绑定"; }))
      << shownState(*settings, ShareViewController::kSinaRow);
  EXPECT_FALSE(ShareInfoDao().autoLoadShareInfo("sina").on);
  ASSERT_TRUE(tapRow(*settings, ShareViewController::kSinaRow));
  page = loadedSinaPage();
  ASSERT_NE(page, nullptr) << "no log-in starts after the unbinding";
  ASSERT_TRUE(kit::simulate::tap(page->closeButton()));
  ASSERT_TRUE(spinUntil([&] { return sinaPage() == nullptr; }, kPageWait));
}

}  // namespace
}  // namespace apptest

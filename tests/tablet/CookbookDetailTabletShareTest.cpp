// The recipe detail screen's share button on the tablet, against the recipe and Sina Weibo
// stand-ins: the quick share composer in a popover over the recipe, gone when the composer ends; a
// tap beside the popover closing it only while the composer is on no network; presses during a post
// posting nothing more; a double click on the share button choosing nothing; a Sina Weibo log-in
// opening the popover again for Sina Weibo. Delays run on a test clock.

#include <gtest/gtest.h>

#include <optional>

#include "TabletFixture.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Settings.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "model/StringHelper.h"
#include "net/VanuUtils.h"
#include "partners/sina/SinaSettings.h"
#include "partners/sina/SinaWeibo.h"
#include "partners/tencent-weibo/WBDataManager.h"
#include "recipe/Community.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/DetailFixture.h"
#include "share/ShareInfoDao.h"
#include "share/VanuSignIn.h"
#include "share/send/ShareClients.h"
#include "share/send/SinaAccountBinding.h"
#include "store/CookDataBase.h"
#include "store/DiskCache.h"
#include "support/InstalledTestClock.h"
#include "support/PartnerAccountSetUp.h"
#include "support/PastDoubleClick.h"
#include "support/PageLoad.h"
#include "support/PageScript.h"
#include "support/SinaStandin.h"
#include "support/Spin.h"

namespace tablettest {
namespace {

using std::chrono::milliseconds;
using testsupport::seen;
using testsupport::spinUntil;
using Composer = BlogQuickSendViewController;
using Detail = CookbookDetailViewController;

constexpr auto kPageWait = std::chrono::seconds(60);

class CookbookDetailTabletShareTest : public TabletTest {
 protected:
  void SetUp() override {
    TabletTest::SetUp();
    clock_.emplace();
    CookDataBase::create_cook_db();
    ShareInfoDao::setUserDb(ShareInfoDao::openUserDb());
  }
  void TearDown() override {
    window().setRootViewController(nullptr);
    nav_.reset();
    kit::processEvents();  // what the screen let go on its way out
    if (sinaClient_) {
      PartnerAccounts::setBinding(PartnerAccount::Sina, nullptr);
      ShareClients::shared().sinaweibo = nullptr;
      sinaClient_.reset();
      sina_.reset();
      WBDataManager::resetLoginState();
      kit::Settings::clearOverride("sina.multitasking");
    }
    ShareInfoDao::setUserDb(nullptr);
    clock_.reset();
    TabletTest::TearDown();
  }

  // A detail screen of a sample recipe whose middle picture is in the picture cache.
  Detail& openRecipe() {
    for (const auto& r : standin().service().data().recipes)
      if (!r.middlePicture.empty()) {
        item_ = screentest::cookItemOf(standin(), r);
        break;
      }
    Detail& detail = screentest::pushDetail(window(), nav_, item_);
    detail.view().layoutIfNeeded();
    EXPECT_TRUE(spinUntil([&] { return DiskCache::sharedCache().hasCacheForKey(md5(item_.cbMiddlePic)); }));
    return detail;
  }
  // The dock's share button; the composer in its popover, or null. The popover takes presses once
  // the double-click interval has passed, as after a user's single click.
  Composer* tapShare(Detail& detail) {
    kit::View* share = screentest::shareButtonOf(detail);
    if (!share || !kit::simulate::tap(*share) || !detail.sharePopover()) return nullptr;
    testsupport::stepPastDoubleClick(*clock_);
    return composerShown();
  }
  Composer* composerShown() { return screentest::composerShown(window()); }
  // A network's button in the composer's chooser, tapped.
  static bool choose(Composer& composer, int item) {
    kit::View* chooser = screentest::chooserOf(composer);
    kit::View* button = chooser ? chooser->viewWithTag(item) : nullptr;
    return button && kit::simulate::tap(*button);
  }
  // A tap on the window beside the popover.
  static void tapBeside(const kit::Popover& popover) {
    const kit::Rect panel = popover.popoverFrame();
    kit::simulate::tapScreen({panel.x() / 2, panel.maxY() + 20});
  }
  // Moves the test clock on and waits until every timer polling it has looked at it, which a check
  // that something has not happened yet needs; what must happen after a step is waited for.
  void step(milliseconds by) {
    clock_->advance(by);
    ASSERT_TRUE(testsupport::timersTurned());
  }
  // The result notice in the popover; half a second later the popover and the composer gone, and
  // the notice, as long as they, with them.
  void expectNoticeThenClosed(Detail& detail) {
    ASSERT_TRUE(spinUntil([] { return hudFinishedWith(Composer::kSucceeded); }, kPageWait));
    kit::ProgressHud::clearFinishedLog();  // a later post waits for a notice of its own
    ASSERT_NE(detail.sharePopover(), nullptr) << "the notice shows in the popover";
    step(milliseconds(450));
    ASSERT_NE(detail.sharePopover(), nullptr) << "the popover stays half a second";
    step(milliseconds(60));
    ASSERT_TRUE(spinUntil([&] { return seen(detail.sharePopover()) == nullptr; }));
    EXPECT_EQ(composerShown(), nullptr);
    EXPECT_TRUE(spinUntil([] { return !kit::ProgressHud::isVisible(); }));
  }

  // Sina Weibo's stand-in and the client the screen logs in with (through its binding, as the app's).
  void startSina() {
    kit::Settings::setOverride("sina.multitasking", "false");  // the page, not the partner's app
    WBDataManager::resetLoginState();
    sina_.emplace();
    sinaClient_ = std::make_unique<SinaWeibo>(sina::settings::appKey.string(), sina::settings::appSecret.string(),
                                              sina::settings::redirectUri.string());
    ShareClients::shared().sinaweibo = [this] { return sinaClient_.get(); };
    PartnerAccounts::setBinding(PartnerAccount::Sina, std::make_shared<SinaAccountBinding>(sinaClient_.get()));
  }

  std::optional<testsupport::InstalledTestClock> clock_;
  std::optional<testsupport::SinaStandin> sina_;
  std::unique_ptr<SinaWeibo> sinaClient_;
  std::shared_ptr<kit::NavigationController> nav_;
  CookItem item_;
};

// The chooser in a 540 x 404 popover over the recipe; the community log-in and post inside it; a
// stray tap during the post changes nothing; the composer's end takes the popover with it.
TEST_F(CookbookDetailTabletShareTest, TheShareOpensInAPopoverOverTheRecipeAndClosesWhenTheComposerEnds) {
  Detail& detail = openRecipe();
  ASSERT_NE(screentest::shareButtonOf(detail), nullptr) << "the dock holds the share button";
  std::weak_ptr<kit::ViewController> composerAlive;
  {
    Composer* composer = tapShare(detail);
    ASSERT_NE(composer, nullptr);
    composerAlive = composer->weak_from_this();
    kit::Popover& popover = *detail.sharePopover();
    EXPECT_EQ(popover.popoverContentSize(), (kit::Size{540, 404}));
    EXPECT_EQ(popover.delegate().get(), static_cast<kit::PopoverDelegate*>(&detail));
    auto& nav = dynamic_cast<kit::NavigationController&>(popover.contentViewController());
    EXPECT_EQ(nav.view().cornerRadius(), 10);
    EXPECT_EQ(nav.topViewController(), composer);
    EXPECT_EQ(composer->view().window(), &window());
    // Over the recipe: the panel covers part of the scroll view with the recipe's sections.
    const kit::Rect sections = detail.scrollView().convertRectTo(detail.scrollView().bounds(), nullptr);
    EXPECT_TRUE(sections.intersects(popover.popoverFrame()));
    (void)kit::Screen::snapshot(outputPath("detail-tablet-share.png"));
    EXPECT_EQ(composer->sendType(), Composer::kChooser);
    EXPECT_EQ(composer->content(), Detail::shareText(item_));
    EXPECT_EQ(composer->linkString(), item_.cbMiddlePic);
    EXPECT_EQ(kit::files::readAll(composer->imagePath()).value_or("<none>"),
              DiskCache::sharedCache().dataForKey(md5(item_.cbMiddlePic)).value_or("<none>"));

    ASSERT_TRUE(choose(*composer, Composer::kItemVanu));
    ASSERT_NE(composer->vanuSignInView(), nullptr);
    composer->nameField()->setText(standins::recipe::kSampleName);
    composer->passwordField()->setText(standins::recipe::kSamplePassword);
    ASSERT_TRUE(kit::simulate::tap(*composer->vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
    ASSERT_TRUE(spinUntil([&] { return !standin().requests().withPathEnding("weibo_post.php").empty(); }));
    tapBeside(popover);
    EXPECT_NE(detail.sharePopover(), nullptr) << "a post under way keeps its popover";
  }
  EXPECT_EQ(standin().requests().withPathEnding("weibo_post.php").front().param("content"), Detail::shareText(item_));
  expectNoticeThenClosed(detail);
  EXPECT_TRUE(spinUntil([&] { return composerAlive.expired(); })) << "the composer is let go";
  EXPECT_EQ(window().dumpTree().find("Popover"), std::string::npos);
}

// One press on a network posts once. While the community's post is held at the stand-in, and while
// its result shows, further taps where its button was, on the share button under the popover and
// beside the popover, at short spacings, post nothing more.
TEST_F(CookbookDetailTabletShareTest, PressesDuringAPostPostNothingMore) {
  ASSERT_TRUE(share::signInToVanu(standins::recipe::kSampleVanuId, standins::recipe::kSamplePassword,
                                  standins::recipe::kSampleName, "userName"));
  Detail& detail = openRecipe();
  kit::View* share = screentest::shareButtonOf(detail);
  ASSERT_NE(share, nullptr);
  const kit::Point shareAt = share->convertRectTo(share->bounds(), nullptr).center();
  auto posts = [&] { return standin().requests().withPathEnding("weibo_post.php").size(); };
  auto pressAgain = [&](kit::Point vanuAt) {
    kit::simulate::tapScreen(vanuAt);
    kit::simulate::tapScreen(shareAt);
    if (kit::Popover* popover = detail.sharePopover()) tapBeside(*popover);
  };
  for (const milliseconds spacing : {milliseconds(80), milliseconds(250), milliseconds(450)}) {
    SCOPED_TRACE(spacing.count());
    const std::size_t before = posts();
    standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "weibo_post.php"});
    Composer* composer = tapShare(detail);
    ASSERT_NE(composer, nullptr);
    kit::View* vanu = screentest::chooserOf(*composer)->viewWithTag(Composer::kItemVanu);
    const kit::Point vanuAt = vanu->convertRectTo(vanu->bounds(), nullptr).center();
    ASSERT_TRUE(kit::simulate::tap(*vanu));
    ASSERT_TRUE(spinUntil([&] { return seen(posts()) == before + 1; }));
    for (int press = 0; press < 3; ++press) {
      step(spacing);
      pressAgain(vanuAt);
    }
    standin().misbehaviour().releaseAll();
    ASSERT_TRUE(spinUntil([] { return hudFinishedWith(Composer::kSucceeded); }));
    kit::ProgressHud::clearFinishedLog();
    pressAgain(vanuAt);
    step(milliseconds(510));
    ASSERT_TRUE(spinUntil([&] { return seen(detail.sharePopover()) == nullptr; }));
    EXPECT_EQ(posts(), before + 1);
  }
}

// A double click on the share button opens the chooser once and chooses nothing, though QQ空间 lies
// under the pointer where the second click lands; a click there after the desktop's double-click
// interval shares the recipe to QQ Zone.
TEST_F(CookbookDetailTabletShareTest, ADoubleClickOnTheShareButtonChoosesNothing) {
  std::optional<testsupport::QQConnectStandin> qq;
  testsupport::startQQConnect(qq);
  ASSERT_TRUE(testsupport::bindQZone(*qq));
  auto shares = [&] { return qq->requests().withPathEnding("share/add_share").size(); };
  Detail& detail = openRecipe();
  kit::View* share = screentest::shareButtonOf(detail);
  ASSERT_NE(share, nullptr);
  const kit::Point shareAt = share->convertRectTo(share->bounds(), nullptr).center();

  kit::simulate::tapScreen(shareAt);
  kit::simulate::tapScreen(shareAt);
  Composer* composer = composerShown();
  ASSERT_NE(composer, nullptr);
  ASSERT_NE(detail.sharePopover(), nullptr);
  kit::View* chooser = screentest::chooserOf(*composer);
  ASSERT_NE(chooser, nullptr) << "the chooser is still up";
  kit::View* qzone = chooser->viewWithTag(Composer::kItemQZone);
  ASSERT_TRUE(qzone->convertRectTo(qzone->bounds(), nullptr).contains(shareAt)) << "QQ空间 lies under the pointer";
  EXPECT_EQ(composer->sendType(), Composer::kChooser);
  // A share the second click started would have reached the stand-in and been answered by now.
  ASSERT_TRUE(spinUntil(testsupport::appSettled));
  EXPECT_EQ(shares(), 0u);

  testsupport::stepPastDoubleClick(*clock_);
  kit::simulate::tapScreen(shareAt);
  ASSERT_TRUE(spinUntil([&] { return seen(shares()) == 1; }));
  expectNoticeThenClosed(detail);
  EXPECT_EQ(shares(), 1u);
  testsupport::stopQQConnect(qq);
}

// Offline the popover opens all the same (the composer reports a failed post itself). A tap beside
// it closes it unless the composer is on a network (0 to 3).
TEST_F(CookbookDetailTabletShareTest, ATapBesideThePopoverClosesItOnlyWhileNoNetworkIsUnderWay) {
  Detail& detail = openRecipe();
  setNetwork("none");
  const struct {
    int sendType;
    bool closes;
  } cases[] = {{Composer::kVanu, false},  {Composer::kSina, false},     {Composer::kTencent, false},
               {Composer::kQZone, false}, {Composer::kVanuLogIn, true}, {Composer::kChooser, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sendType);
    Composer* composer = tapShare(detail);
    ASSERT_NE(composer, nullptr);
    composer->setSendType(c.sendType);
    tapBeside(*detail.sharePopover());
    EXPECT_EQ(detail.sharePopover() == nullptr, c.closes);
    if (!c.closes) composer->close();  // the composer's own close button
    EXPECT_EQ(detail.sharePopover(), nullptr);
    kit::processEvents();
  }
  EXPECT_TRUE(kit::AlertView::shownLog().empty()) << "no offline alert on the tablet";
}

// Sina Weibo unbound: the popover goes 0.2 s after the choice, the client's page logs in, and the
// popover opens again with the composer for Sina Weibo, which posts the recipe at once.
TEST_F(CookbookDetailTabletShareTest, ASinaLogInOpensThePopoverAgainForSina) {
  startSina();
  Detail& detail = openRecipe();
  Composer* composer = tapShare(detail);
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(choose(*composer, Composer::kItemSina));
  step(milliseconds(210));
  ASSERT_TRUE(spinUntil([&] { return seen(detail.sharePopover()) == nullptr; }));
  SinaWeiboAuthorizeView* page = nullptr;
  ASSERT_TRUE(testsupport::pageLoaded([&]() -> kit::WebView* {
    page = uitest::findView<SinaWeiboAuthorizeView>(window());
    return page ? &page->webView() : nullptr;
  }));
  EXPECT_EQ(page->webView().title(), "授权");
  // The tablet's window is already on its side: the page stands upright in it, wider than tall, with
  // its close button at the top left.
  EXPECT_TRUE(page->transform().isIdentity());
  const kit::Rect onScreen = page->convertRectTo(page->bounds(), nullptr);
  EXPECT_GT(onScreen.width(), onScreen.height());
  const kit::Rect close = page->closeButton().convertRectTo(page->closeButton().bounds(), nullptr);
  EXPECT_LT(close.x(), onScreen.x() + 40);
  EXPECT_LT(close.y(), onScreen.y() + 40);
  testsupport::submitPartnerLogIn(page->webView(), "allow", kPageWait);
  ASSERT_TRUE(spinUntil(
      [&] { return detail.sharePopover() && composerShown() && composerShown()->sendType() == Composer::kSina; },
      kPageWait));
  EXPECT_TRUE(ShareInfoDao().autoLoadShareInfo("sina").on);
  ASSERT_TRUE(spinUntil([&] { return seen(sina_->service().statuses().size()) == 1; }, kPageWait));
  expectNoticeThenClosed(detail);
}

}  // namespace
}  // namespace tablettest

// The screens that wait on the community while they hold the user (the sign-up's "正在注册账号"
// notice, the quick share composer's log-in panel), each with its reply held at the stand-in and
// left every way a user leaves it: the screen goes at once, the request goes on, and its outcome is
// told once it comes, with the screen gone.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "kit/UserDefaults.h"
#include "kit/Settings.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/Simulate.h"
#include "net/VanuUtils.h"
#include "recipe/Community.h"
#include "share/RegViewController.h"
#include "share/send/BlogQuickSendViewController.h"
#include "support/CommunitySignUp.h"
#include "support/PastDoubleClick.h"
#include "support/Spin.h"
#include "support/SteppedTimeouts.h"
#include "ui/CustomStatusBar.h"
#include "ShareNetworksFixture.h"

namespace {

using testsupport::seen;
using testsupport::spinUntil;
using Composer = BlogQuickSendViewController;

enum class Way { Escape, BackKey, BackButton, CloseButton, TabletCloseButton };

struct ComposerOpener : BlogQuickSendViewDelegate {
  void removeBlogQuickSendView(Composer& composer) override {
    removed = true;
    composer.setDelegate(nullptr);
    composer.removeView();
    held.reset();
  }
  void vanuDidLogin(const std::string& id) override { loggedIn = id; }
  const kit::LifeGuard& lifeGuard() const { return guard; }
  std::shared_ptr<Composer> held;
  kit::LifeGuard guard;
  bool removed = false;
  std::string loggedIn;
};

class WaitingScreensTest : public sharetest::ShareNetworksTest {
 public:
  void SetUp() override {
    ShareNetworksTest::SetUp();
    // Both logs live as long as the process.
    kit::AlertView::clearShownLog();
    CustomStatusBar::sharedInstance().clearShownLog();
  }
  void TearDown() override {
    if (popover_) popover_->dismissPopoverAnimated(false);
    kit::Application::shared()->setOptions({});
    opener_.held.reset();
    window().setRootViewController(nullptr);
    ShareNetworksTest::TearDown();
  }

  std::size_t requestsTo(const std::string& route) { return recipe_->requests().withPathEnding(route).size(); }
  static bool alertTitled(const std::string& title) {
    for (const auto& shown : kit::AlertView::shownLog())
      if (shown.title == title) return true;
    return false;
  }

  static void leave(Way way, kit::View* backOrClose) {
    switch (way) {
      case Way::Escape:
        return kit::simulate::pressEscape();
      case Way::BackKey:
        return kit::simulate::pressBack();
      case Way::BackButton:
      case Way::CloseButton:
      case Way::TabletCloseButton:
        ASSERT_NE(backOrClose, nullptr);
        kit::simulate::layoutAll();
        ASSERT_TRUE(kit::simulate::tap(*backOrClose)) << "the way out takes the tap while the screen waits";
    }
  }

  // The sign-up sent and held; left; then answered.
  void signUpLeft(Way way) {
    auto root = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    window().setRootViewController(root);
    auto signUp = std::make_shared<RegViewController>();
    root->presentViewController(std::make_shared<kit::NavigationController>(signUp), false);
    recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "registe_v2.php"});
    ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(*root));
    ASSERT_TRUE(spinUntil([&] { return seen(requestsTo("registe_v2.php")) == 1; }));
    ASSERT_TRUE(spinUntil([&] { return signUp->progressAlert() && signUp->progressAlert()->isVisible(); }));
    kit::BarButtonItem* back = signUp->navigationItem().leftBarButtonItem();
    ASSERT_NO_FATAL_FAILURE(leave(way, back ? back->customView() : nullptr));
    signUp.reset();
    ASSERT_TRUE(spinUntil([&] { return seen(root->presentedViewController()) == nullptr; }));
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "the wait notice went with its screen";

    recipe_->misbehaviour().releaseAll();
    ASSERT_TRUE(spinUntil([] { return alertTitled(RegViewController::kSucceeded); })) << "the outcome is told";
    EXPECT_FALSE(VanuUtils::loginId().empty()) << "and the new user is signed in";
    EXPECT_EQ(requestsTo("registe_v2.php"), 1u);
  }

  // The composer's log-in sent and held; left; then answered.
  void logInLeft(Way way) {
    const std::size_t postsBefore = vanuPosts();
    ASSERT_NO_FATAL_FAILURE(logInHeldThenLeft(way));
    recipe_->misbehaviour().releaseAll();
    ASSERT_TRUE(spinUntil([] {
      const auto& told = CustomStatusBar::sharedInstance().shownLog();
      return std::find(told.begin(), told.end(), Composer::kLoggedInAlone) != told.end();
    })) << "the outcome is told";
    EXPECT_FALSE(opener_.loggedIn.empty()) << "the opener hears of the log-in";
    EXPECT_EQ(vanuPosts(), postsBefore) << "no post follows a log-in the user left";
  }

  // The composer's log-in panel filled in with the stand-in's user.
  static void fillInLogIn(Composer& composer) {
    ASSERT_NE(composer.vanuSignInView(), nullptr);
    composer.nameField()->setText(standins::recipe::kSampleName);
    composer.passwordField()->setText(standins::recipe::kSamplePassword);
    kit::simulate::layoutAll();
  }

  // The composer's log-in sent, shown waiting while its reply is held, and left.
  void logInHeldThenLeft(Way way) {
    logOutOfVanu();
    recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "login_md5.php"});
    // The tablet's composer lives in a popover, with its close button in its bar.
    if (way == Way::TabletCloseButton) kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
    opener_.held = Composer::create(Composer::kVanu, "红烧肉", &opener_);
    if (way == Way::TabletCloseButton) {
      window().setFrame(kit::Screen::bounds());
      window().setRootViewController(std::make_shared<kit::ViewController>());
      popover_.emplace(std::make_shared<kit::NavigationController>(opener_.held));
      popover_->setPopoverContentSize({Composer::kTabletWidth, Composer::kTabletHeight});
      popover_->presentPopoverFromRect({500, 300, 10, 10}, window(), kit::PopoverArrowDirection::Any, false);
      kit::simulate::layoutAll();
      ASSERT_TRUE(testsupport::pastDoubleClick());
    } else {
      opener_.held->showOver(window());
    }
    Composer& composer = *opener_.held;
    ASSERT_NO_FATAL_FAILURE(fillInLogIn(composer));
    ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
    ASSERT_TRUE(spinUntil([&] { return seen(requestsTo("login_md5.php")) == 1; }));
    const auto* spinner =
        dynamic_cast<kit::ActivityIndicator*>(composer.vanuSignInView()->viewWithTag(Composer::kLoginSpinnerTag));
    ASSERT_NE(spinner, nullptr) << "the panel shows that it waits";
    EXPECT_TRUE(spinner->isAnimating());
    kit::BarButtonItem* tabletClose = composer.navigationItem().rightBarButtonItem();
    kit::View* close = way == Way::TabletCloseButton
                           ? (tabletClose ? tabletClose->customView() : nullptr)
                           : composer.vanuSignInView()->viewWithTag(Composer::kCloseButtonTag);
    ASSERT_NO_FATAL_FAILURE(leave(way, close));
    ASSERT_TRUE(spinUntil([&] { return opener_.removed; })) << "the panel is left while its log-in runs";
  }

  ComposerOpener opener_;
  std::optional<kit::Popover> popover_;
};

struct WaitCase {
  const char* name;
  void (WaitingScreensTest::*run)(Way);
  Way way;
};

class WaitingScreenLeftTest : public WaitingScreensTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingScreenLeftTest, WhileItsReplyIsHeldAndItsOutcomeIsToldLater) { (this->*GetParam().run)(GetParam().way); }

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, WaitingScreenLeftTest,
    ::testing::Values(WaitCase{"SignUpEscape", &WaitingScreensTest::signUpLeft, Way::Escape},
                      WaitCase{"SignUpBackKey", &WaitingScreensTest::signUpLeft, Way::BackKey},
                      WaitCase{"SignUpBackButton", &WaitingScreensTest::signUpLeft, Way::BackButton},
                      WaitCase{"LogInCloseButton", &WaitingScreensTest::logInLeft, Way::CloseButton},
                      WaitCase{"LogInEscape", &WaitingScreensTest::logInLeft, Way::Escape},
                      WaitCase{"TabletLogInCloseButton", &WaitingScreensTest::logInLeft, Way::TabletCloseButton}),
    [](const auto& row) { return std::string(row.param.name); });

// One community log-in at a time: a log-in pressed in a new panel while one left with its panel
// still waits for its answer starts nothing and says so; the first ends and is told as before, and
// no later answer puts another over it.
TEST_F(WaitingScreensTest, ALogInPressedWhileOneLeftWaitsStartsNothingAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(logInHeldThenLeft(Way::CloseButton));
  ComposerOpener second;
  second.held = Composer::create(Composer::kVanu, "红烧肉", &second);
  second.held->showOver(window());
  Composer& composer = *second.held;
  ASSERT_NO_FATAL_FAILURE(fillInLogIn(composer));
  ASSERT_TRUE(testsupport::pastDoubleClick());
  ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
  EXPECT_TRUE(alertTitled(Composer::kLogInUnderWayTitle));
  EXPECT_EQ(composer.vanuSignInView()->viewWithTag(Composer::kLoginSpinnerTag), nullptr) << "no log-in waits here";
  for (kit::AlertView* shown : kit::AlertView::visibleAlerts()) shown->dismissWithClickedButtonIndex(0, false);

  recipe_->misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([] {
    const auto& told = CustomStatusBar::sharedInstance().shownLog();
    return std::find(told.begin(), told.end(), Composer::kLoggedInAlone) != told.end();
  })) << "the first log-in is told";
  EXPECT_FALSE(opener_.loggedIn.empty());
  EXPECT_TRUE(second.loggedIn.empty());
  EXPECT_EQ(requestsTo("login_md5.php"), 1u);
  ASSERT_TRUE(testsupport::pastDoubleClick());
  ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kCloseButtonTag)));
  EXPECT_TRUE(spinUntil([&] { return second.removed; }));
}

// A log-in left while its reply is awaited and then never answered (held past its deadline) may
// have logged the user in: it is told as unknown, as the panel itself tells it, never as a failure.
// The deadline runs on a stepped clock: the panel is shown waiting and left before it passes, however
// slowly the machine runs.
TEST_F(WaitingScreensTest, ALogInLeftAndNeverAnsweredIsToldAsUnknown) {
  kit::Settings::setOverride("vanu.request_deadline_seconds", "20");
  testsupport::SteppedTimeouts timeouts;
  ASSERT_NO_FATAL_FAILURE(logInHeldThenLeft(Way::CloseButton));
  ASSERT_TRUE(timeouts.stepUntil([] { return !kit::AlertView::shownLog().empty(); }, std::chrono::seconds(5)))
      << "the outcome is told";
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录结果未知");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "登录请求已发到社区，但没有收到回复，无法确定是否已登录");
  for (kit::AlertView* shown : kit::AlertView::visibleAlerts()) shown->dismissWithClickedButtonIndex(0, false);
  recipe_->misbehaviour().releaseAll();
}

}  // namespace

// The screens that wait on the community while they hold the user (the sign-up's "正在注册账号"
// notice, the quick share composer's log-in panel), each with its reply held at the stand-in and
// left every way a user leaves it: the screen goes at once, the request goes on, and its outcome is
// told once it comes, with the screen gone; meanwhile no second sign-in starts from either.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "share/VanuSignInTurn.h"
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
    secondOpener_.held.reset();
    window().setRootViewController(nullptr);
    signUpRoot_.reset();
    ShareNetworksTest::TearDown();
  }

  std::size_t requestsTo(const std::string& route) { return recipe_->requests().withPathEnding(route).size(); }
  static std::size_t alertsTitled(const std::string& title) {
    return std::count_if(kit::AlertView::shownLog().begin(), kit::AlertView::shownLog().end(),
                         [&](const auto& shown) { return shown.title == title; });
  }
  static bool alertTitled(const std::string& title) { return alertsTitled(title) > 0; }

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
    ASSERT_NO_FATAL_FAILURE(signUpHeldThenLeft(way));
    recipe_->misbehaviour().releaseAll();
    ASSERT_TRUE(spinUntil([] { return alertTitled(RegViewController::kSucceeded); })) << "the outcome is told";
    EXPECT_FALSE(VanuUtils::loginId().empty()) << "and the new user is signed in";
    EXPECT_EQ(requestsTo("registe_v2.php"), 1u);
  }

  // The sign-up screen presented over a screen of its own, as the sheet's "注册" presents it.
  std::shared_ptr<RegViewController> presentSignUp() {
    signUpRoot_ = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    window().setRootViewController(signUpRoot_);
    auto signUp = std::make_shared<RegViewController>();
    signUpRoot_->presentViewController(std::make_shared<kit::NavigationController>(signUp), false);
    return signUp;
  }

  // The sign-up sent, shown waiting while its reply is held, and left.
  void signUpHeldThenLeft(Way way) {
    std::shared_ptr<RegViewController> signUp = presentSignUp();
    recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "registe_v2.php"});
    ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(*signUpRoot_));
    ASSERT_TRUE(spinUntil([&] { return seen(requestsTo("registe_v2.php")) == 1; }));
    ASSERT_TRUE(spinUntil([&] { return signUp->progressAlert() && signUp->progressAlert()->isVisible(); }));
    kit::BarButtonItem* back = signUp->navigationItem().leftBarButtonItem();
    ASSERT_NO_FATAL_FAILURE(leave(way, back ? back->customView() : nullptr));
    signUp.reset();
    ASSERT_TRUE(spinUntil([&] { return seen(signUpRoot_->presentedViewController()) == nullptr; }));
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "the wait notice went with its screen";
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

  // The tablet's window: its screen's size, with a screen of its own under the composer's popover.
  void useTablet() {
    kit::Application::shared()->setOptions({.idiom = kit::Idiom::Tablet});
    window().setFrame(kit::Screen::bounds());
    window().setRootViewController(std::make_shared<kit::ViewController>());
  }

  // A composer of the community as each idiom shows it: over the window on the phone, in a popover
  // with its close button in its bar on the tablet.
  void showComposer(ComposerOpener& opener, bool tablet) {
    opener.held = Composer::create(Composer::kVanu, "红烧肉", &opener);
    if (!tablet) return opener.held->showOver(window());
    if (popover_) popover_->dismissPopoverAnimated(false);
    popover_.emplace(std::make_shared<kit::NavigationController>(opener.held));
    popover_->setPopoverContentSize({Composer::kTabletWidth, Composer::kTabletHeight});
    popover_->presentPopoverFromRect({500, 300, 10, 10}, window(), kit::PopoverArrowDirection::Any, false);
    kit::simulate::layoutAll();
    ASSERT_TRUE(testsupport::pastDoubleClick());
  }

  // The log-in button of a composer's panel, tapped.
  static void tapLogIn(Composer& composer) {
    ASSERT_NE(composer.vanuSignInView(), nullptr) << "the log-in panel is up";
    ASSERT_TRUE(testsupport::pastDoubleClick());
    ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
  }

  // The composer's log-in sent, shown waiting while its reply is held, and left.
  void logInHeldThenLeft(Way way) {
    logOutOfVanu();
    recipe_->misbehaviour().add({.fault = standins::Fault::Hold, .match = "login_md5.php"});
    const bool tablet = way == Way::TabletCloseButton;
    if (tablet) useTablet();
    ASSERT_NO_FATAL_FAILURE(showComposer(opener_, tablet));
    Composer& composer = *opener_.held;
    ASSERT_NO_FATAL_FAILURE(fillInLogIn(composer));
    ASSERT_TRUE(kit::simulate::tap(*composer.vanuSignInView()->viewWithTag(Composer::kLoginButtonTag)));
    ASSERT_TRUE(spinUntil([&] { return seen(requestsTo("login_md5.php")) == 1; }));
    const auto* spinner =
        dynamic_cast<kit::ActivityIndicator*>(composer.vanuSignInView()->viewWithTag(Composer::kLoginSpinnerTag));
    ASSERT_NE(spinner, nullptr) << "the panel shows that it waits";
    EXPECT_TRUE(spinner->isAnimating());
    kit::BarButtonItem* tabletClose = composer.navigationItem().rightBarButtonItem();
    kit::View* close = tablet ? (tabletClose ? tabletClose->customView() : nullptr)
                              : composer.vanuSignInView()->viewWithTag(Composer::kCloseButtonTag);
    ASSERT_NO_FATAL_FAILURE(leave(way, close));
    ASSERT_TRUE(spinUntil([&] { return opener_.removed; })) << "the panel is left while its log-in runs";
  }

  ComposerOpener opener_, secondOpener_;
  std::shared_ptr<kit::NavigationController> signUpRoot_;
  std::optional<kit::Popover> popover_;
  // The requests' time-outs and deadlines run on a clock only a test steps: a reply held at the
  // stand-in stays awaited until the test releases it, however slowly the machine runs (on the
  // machine's own clock a 30 s silence ended it as unanswered, and its sign-in turn with it).
  testsupport::SteppedTimeouts timeouts_;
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

// One community sign-in at a time, whichever road starts it: the composer's log-in and the sign-up
// (which signs its new user in) each held at the stand-in and left with its screen, then the other
// road, or the same, tried by the user. The second sends nothing and says so; the first ends as
// before, told, and its user is the community's user (no later answer puts another over it). Once
// the first has ended, the second goes.
enum class Road { LogIn, SignUp };

struct SecondSignInCase {
  const char* name;
  Road first, second;
  bool tablet;
};

void PrintTo(const SecondSignInCase& row, std::ostream* os) { *os << row.name; }

class SecondSignInTest : public WaitingScreensTest, public ::testing::WithParamInterface<SecondSignInCase> {
 protected:
  static constexpr const char* kSecondEmail = "second-cook@example.com";

  void TearDown() override {
    secondSignUp_.reset();
    WaitingScreensTest::TearDown();
  }

  void startFirst(Road road, bool tablet) {
    if (road == Road::LogIn) return logInHeldThenLeft(tablet ? Way::TabletCloseButton : Way::CloseButton);
    logOutOfVanu();
    if (tablet) useTablet();
    signUpHeldThenLeft(Way::BackButton);
  }

  // The second road tried by the user; it must be refused.
  void trySecond(Road road, bool tablet) {
    if (road == Road::LogIn) {
      ASSERT_NO_FATAL_FAILURE(showComposer(secondOpener_, tablet));
      ASSERT_NO_FATAL_FAILURE(fillInLogIn(*secondOpener_.held));
      ASSERT_NO_FATAL_FAILURE(tapLogIn(*secondOpener_.held));
      kit::View* panel = secondOpener_.held->vanuSignInView();
      EXPECT_TRUE(panel && !panel->viewWithTag(Composer::kLoginSpinnerTag)) << "no log-in waits here";
    } else {
      secondSignUp_ = presentSignUp();
      ASSERT_NO_FATAL_FAILURE(testsupport::signUpToCommunity(*signUpRoot_, kSecondEmail));
      EXPECT_EQ(secondSignUp_->request(), nullptr) << "no form is on its way";
      EXPECT_TRUE(spinUntil([&] { return seen(signUpRoot_->presentedViewController()) != nullptr; }))
          << "the sign-up screen stays for another try";
    }
    EXPECT_TRUE(alertTitled(share::kVanuSignInUnderWayTitle)) << "the refusal is told";
    dismissAlerts();
  }

  void waitForFirstEnding(Road road) {
    if (road == Road::LogIn) {
      ASSERT_TRUE(spinUntil([] {
        const auto& told = CustomStatusBar::sharedInstance().shownLog();
        return std::find(told.begin(), told.end(), Composer::kLoggedInAlone) != told.end();
      })) << "the first log-in is told";
      EXPECT_EQ(opener_.loggedIn, standins::recipe::kSampleVanuId);
    } else {
      ASSERT_TRUE(spinUntil([] { return alertTitled(RegViewController::kSucceeded); })) << "the sign-up is told";
    }
  }

  std::string firstUserId(Road road) {
    if (road == Road::LogIn) return standins::recipe::kSampleVanuId;
    const auto account = recipe_->service().community().account("cook@example.com");
    return account ? account->vanuId : "(no account made)";
  }

  static void dismissAlerts() {
    for (kit::AlertView* shown : kit::AlertView::visibleAlerts()) shown->dismissWithClickedButtonIndex(0, false);
  }

  // The second road tried again once the first has ended (its alert read and closed): now it is
  // sent, and its user signed in.
  void secondGoes(Road road, Road firstRoad) {
    dismissAlerts();
    if (road == Road::LogIn) {
      ASSERT_NO_FATAL_FAILURE(tapLogIn(*secondOpener_.held));
      EXPECT_TRUE(spinUntil([&] { return secondOpener_.loggedIn == standins::recipe::kSampleVanuId; }))
          << requestsTo("login_md5.php") << " log-in requests";
      return;
    }
    ASSERT_TRUE(kit::simulate::tap(*secondSignUp_->passWord()));
    kit::simulate::pressReturn();
    EXPECT_TRUE(spinUntil([&] {
      const auto account = recipe_->service().community().account(kSecondEmail);
      return account && seen(VanuUtils::loginId()) == account->vanuId;
    })) << requestsTo("registe_v2.php")
        << " sign-up requests";
    // Its "注册成功!" comes a second later: told here, not over the next test.
    const std::size_t told = firstRoad == Road::SignUp ? 2 : 1;
    EXPECT_TRUE(spinUntil([&] { return seen(alertsTitled(RegViewController::kSucceeded)) == told; }));
    dismissAlerts();
  }

  std::shared_ptr<RegViewController> secondSignUp_;
};

TEST_P(SecondSignInTest, IsRefusedWhileTheFirstRunsAndTheFirstEndsAsBefore) {
  const SecondSignInCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(startFirst(row.first, row.tablet));
  ASSERT_NO_FATAL_FAILURE(trySecond(row.second, row.tablet));

  recipe_->misbehaviour().releaseAll();
  ASSERT_NO_FATAL_FAILURE(waitForFirstEnding(row.first));
  EXPECT_EQ(VanuUtils::loginId(), firstUserId(row.first)) << "the community user is the first's";
  EXPECT_EQ(requestsTo("login_md5.php"), row.first == Road::LogIn ? 1u : 0u);
  EXPECT_EQ(requestsTo("registe_v2.php"), row.first == Road::SignUp ? 1u : 0u);
  EXPECT_TRUE(secondOpener_.loggedIn.empty());

  ASSERT_NO_FATAL_FAILURE(secondGoes(row.second, row.first));
}

INSTANTIATE_TEST_SUITE_P(FirstRoadBySecondRoad, SecondSignInTest,
                         ::testing::Values(SecondSignInCase{"PhoneLogInThenLogIn", Road::LogIn, Road::LogIn, false},
                                           SecondSignInCase{"PhoneLogInThenSignUp", Road::LogIn, Road::SignUp, false},
                                           SecondSignInCase{"PhoneSignUpThenLogIn", Road::SignUp, Road::LogIn, false},
                                           SecondSignInCase{"PhoneSignUpThenSignUp", Road::SignUp, Road::SignUp, false},
                                           SecondSignInCase{"TabletLogInThenLogIn", Road::LogIn, Road::LogIn, true},
                                           SecondSignInCase{"TabletLogInThenSignUp", Road::LogIn, Road::SignUp, true},
                                           SecondSignInCase{"TabletSignUpThenLogIn", Road::SignUp, Road::LogIn, true},
                                           SecondSignInCase{"TabletSignUpThenSignUp", Road::SignUp, Road::SignUp,
                                                            true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A log-in left while its reply is awaited and then never answered (held past its deadline) may
// have logged the user in: it is told as unknown, as the panel itself tells it, never as a failure.
// The deadline runs on the fixture's stepped clock: the panel is shown waiting and left before it
// passes, however slowly the machine runs.
TEST_F(WaitingScreensTest, ALogInLeftAndNeverAnsweredIsToldAsUnknown) {
  kit::Settings::setOverride("vanu.request_deadline_seconds", "20");
  ASSERT_NO_FATAL_FAILURE(logInHeldThenLeft(Way::CloseButton));
  ASSERT_TRUE(timeouts_.stepUntil([] { return !kit::AlertView::shownLog().empty(); }, std::chrono::seconds(5)))
      << "the outcome is told";
  ASSERT_EQ(kit::AlertView::shownLog().size(), 1u);
  EXPECT_EQ(kit::AlertView::shownLog()[0].title, "登录结果未知");
  EXPECT_EQ(kit::AlertView::shownLog()[0].message, "登录请求已发到社区，但没有收到回复，无法确定是否已登录");
  for (kit::AlertView* shown : kit::AlertView::visibleAlerts()) shown->dismissWithClickedButtonIndex(0, false);
  recipe_->misbehaviour().releaseAll();
}

}  // namespace

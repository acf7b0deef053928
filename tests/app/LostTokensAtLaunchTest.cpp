// Accounts bound in share_info whose tokens the keychain file no longer gives back (the file
// damaged, cut short, without the tokens, or gone), through the real launch: the start-up check
// unbinds them in the store at that launch, share settings says once, naming them, that they must
// be bound again (at a later launch if that one opened no accounts screen), and no later launch
// shows them bound.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "support/BoundAccounts.h"
#include "support/KeychainFaults.h"
#include "support/LogCapture.h"
#include "support/Spin.h"

namespace apptest {
namespace {

using testsupport::KeychainFault;
using testsupport::spinUntil;

class LostTokensAtLaunchTest : public AppTest, public testing::WithParamInterface<KeychainFault> {
 protected:
  // Sina Weibo and Tencent Weibo bound as the app binds them, their tokens a week from expiry, and
  // the keychain file then broken.
  void bindTwoAccountsAndBreakTheKeychain() {
    kit::UserDefaults::standard().set("showGuideView", false);
    testsupport::bindSinaAndTencentForAWeek();
    if (HasFatalFailure()) return;
    testsupport::breakKeychain(GetParam());
  }
  static std::size_t rebindAlerts() { return alertsTitled(share::kAccountsUnreadableTitle).size(); }
  static constexpr const char* kNamesBoth = "已保存的新浪微博、腾讯微博账号无法安全读取，请重新绑定";
};

TEST_P(LostTokensAtLaunchTest, AreUnboundAtThatLaunchAndShareSettingsSaysSoOnce) {
  bindTwoAccountsAndBreakTheKeychain();
  if (HasFatalFailure()) return;
  testsupport::LogCapture log;
  kit::AlertView::clearShownLog();

  relaunch();
  EXPECT_EQ(accountsMarkedBound(), std::vector<std::string>{}) << "unbound by the launch itself";
  EXPECT_EQ(rebindAlerts(), 0u) << "told by the screen that shows the accounts";

  ShareViewController* screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([] { return rebindAlerts() == 1; }));
  EXPECT_EQ(alertsTitled(share::kAccountsUnreadableTitle)[0].message, kNamesBoth);
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "未绑定");
  ASSERT_TRUE(tapAlertButton("确定"));
  screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(rebindAlerts(), 1u) << "said once";

  // A later launch finds them unbound in the store, with nothing more to say.
  relaunch();
  EXPECT_EQ(accountsMarkedBound(), std::vector<std::string>{});
  screen = openShareSettings(*delegate);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  kit::processEvents();
  EXPECT_EQ(rebindAlerts(), 1u);
  EXPECT_FALSE(log.contains("sina-token")) << "no secret in the log";
}

// A launch that opens no accounts screen leaves the notice for the first one of a later launch,
// which tells it until the user has seen it (a launch ended with the alert up tells it again).
TEST_P(LostTokensAtLaunchTest, TheNoticeWaitsForALaterLaunchUntilSeen) {
  bindTwoAccountsAndBreakTheKeychain();
  if (HasFatalFailure()) return;
  kit::AlertView::clearShownLog();
  relaunch();  // unbinds both, shows only the home
  EXPECT_EQ(accountsMarkedBound(), std::vector<std::string>{});

  for (const char* launch : {"ended with the alert up", "the alert seen"}) {
    SCOPED_TRACE(launch);
    // The process ends with the alert up: it goes with it, no button pressed.
    for (kit::AlertView* left : kit::AlertView::visibleAlerts()) {
      left->onClick = nullptr;
      left->dismissWithClickedButtonIndex(0, false);
    }
    kit::AlertView::clearShownLog();
    relaunch();
    ShareViewController* screen = openShareSettings(*delegate);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(spinUntil([] { return rebindAlerts() == 1; }));
    EXPECT_EQ(alertsTitled(share::kAccountsUnreadableTitle)[0].message, kNamesBoth);
    EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  }
  ASSERT_TRUE(tapAlertButton("确定"));

  kit::AlertView::clearShownLog();
  relaunch();
  ASSERT_NE(openShareSettings(*delegate), nullptr);
  kit::processEvents();
  EXPECT_EQ(rebindAlerts(), 0u) << "seen: not told again";
}

INSTANTIATE_TEST_SUITE_P(KeychainFaults, LostTokensAtLaunchTest, testing::ValuesIn(testsupport::kEveryKeychainFault),
                         [](const testing::TestParamInfo<KeychainFault>& fault) {
                           return testsupport::name(fault.param);
                         });

}  // namespace
}  // namespace apptest

// Accounts bound in share_info whose tokens the keychain file no longer gives back (the file
// damaged, cut short, without the tokens, or gone), through the real launch: the start-up check
// unbinds them in the store at that launch, share settings says once that they must be bound
// again, and no later launch shows them bound.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/Clock.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/MoreViewController.h"
#include "share/ShareInfoDao.h"
#include "share/UnreadableAccounts.h"
#include "share/screens/ShareViewController.h"
#include "support/BoundAccounts.h"
#include "support/KeychainFaults.h"
#include "support/LogCapture.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

using testsupport::KeychainFault;
using testsupport::spinUntil;

class LostTokensAtLaunchTest : public AppTest, public testing::WithParamInterface<KeychainFault> {
 protected:
  // Sina Weibo and Tencent Weibo bound as the app binds them, their tokens a week from expiry.
  static void bindTwoAccounts() {
    kit::UserDefaults::standard().set("showGuideView", false);
    testsupport::bindSinaAndTencentForAWeek();
  }
  static std::vector<ShareInfoDao::Row> boundAccounts() {
    return ShareInfoDao()
        .executeQuery("select provider from share_info where shareOn='1' order by provider")
        .value_or(std::vector<ShareInfoDao::Row>{{{"provider", "<no database>"}}});
  }
  static std::size_t rebindAlerts() {
    std::size_t n = 0;
    for (const auto& shown : kit::AlertView::shownLog()) n += shown.title == share::kAccountsUnreadableTitle;
    return n;
  }
  static bool tapAlertButton(const std::string& title) {
    const auto alerts = kit::AlertView::visibleAlerts();
    kit::simulate::layoutAll();
    kit::Button* button = alerts.size() == 1 ? uitest::findButton(*alerts[0], title) : nullptr;
    return button && kit::simulate::tap(*button);
  }
  // Home's "更多", then its "分享设置" row, tapped.
  ShareViewController* openShareSettings() {
    auto* tabs = rootAs<PTTabBarController>(*delegate);
    auto* nav = tabs ? dynamic_cast<kit::NavigationController*>(tabs->selectedViewController()) : nullptr;
    if (!nav) return nullptr;
    while (nav->viewControllers().size() > 1) nav->popViewController(false);
    kit::simulate::layoutAll();
    kit::Label* more = uitest::findLabel(tabs->view(), "更多");
    if (!more || !kit::simulate::tap(*more)) return nullptr;
    if (!spinUntil([&] { return dynamic_cast<MoreViewController*>(nav->topViewController()) != nullptr; }))
      return nullptr;
    kit::simulate::layoutAll();
    kit::Label* row = uitest::findLabel(nav->topViewController()->view(), MoreViewController::kShareRow);
    if (!row || !kit::simulate::tap(*row)) return nullptr;
    if (!spinUntil([&] { return dynamic_cast<ShareViewController*>(nav->topViewController()) != nullptr; }))
      return nullptr;
    kit::simulate::layoutAll();
    return dynamic_cast<ShareViewController*>(nav->topViewController());
  }
  static std::string shownState(ShareViewController& screen, int row) {
    kit::TableViewCell* cell = screen.tableView().cellForRow({0, row});
    auto* state = cell ? dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
    return state ? state->text() : "<no row>";
  }
};

TEST_P(LostTokensAtLaunchTest, AreUnboundAtThatLaunchAndShareSettingsSaysSoOnce) {
  bindTwoAccounts();
  if (HasFatalFailure()) return;
  testsupport::breakKeychain(GetParam());
  if (HasFatalFailure()) return;
  testsupport::LogCapture log;
  kit::AlertView::clearShownLog();

  relaunch();
  EXPECT_EQ(boundAccounts(), std::vector<ShareInfoDao::Row>{}) << "unbound by the launch itself";
  EXPECT_EQ(rebindAlerts(), 0u) << "told by the screen that shows the accounts";

  ShareViewController* screen = openShareSettings();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([] { return rebindAlerts() == 1; }));
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  EXPECT_EQ(shownState(*screen, ShareViewController::kTencentRow), "未绑定");
  ASSERT_TRUE(tapAlertButton("确定"));
  screen = openShareSettings();
  ASSERT_NE(screen, nullptr);
  kit::processEvents();
  EXPECT_EQ(rebindAlerts(), 1u) << "said once";

  // A later launch finds them unbound in the store, with nothing more to say.
  relaunch();
  EXPECT_EQ(boundAccounts(), std::vector<ShareInfoDao::Row>{});
  screen = openShareSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(shownState(*screen, ShareViewController::kSinaRow), "未绑定");
  kit::processEvents();
  EXPECT_EQ(rebindAlerts(), 1u);
  EXPECT_FALSE(log.contains("sina-token")) << "no secret in the log";
}

INSTANTIATE_TEST_SUITE_P(KeychainFaults, LostTokensAtLaunchTest, testing::ValuesIn(testsupport::kEveryKeychainFault),
                         [](const testing::TestParamInfo<KeychainFault>& fault) {
                           return testsupport::name(fault.param);
                         });

}  // namespace
}  // namespace apptest

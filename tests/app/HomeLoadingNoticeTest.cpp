// The home screen's loading notice while its first load waits: it belongs to the home, so the
// screens opened over the home through "更多" show without it, and it is back once the home is.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "ShareSettingsSteps.h"
#include "kit/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Simulate.h"
#include "support/Spin.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

using testsupport::spinUntil;

class HomeLoadingNoticeTest : public AppTest {};

TEST_F(HomeLoadingNoticeTest, ShowsOverTheHomeAloneWhileItsLoadIsHeld) {
  standin().misbehaviour().add({.fault = standins::Fault::Hold, .match = "get_recommend"});
  kit::UserDefaults::standard().set("showGuideView", false);
  launch(false);
  auto* tabs = rootAs<PTTabBarController>(*delegate);
  ASSERT_NE(tabs, nullptr);
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  ASSERT_NE(nav, nullptr);
  ASSERT_TRUE(spinUntil([&] {
    return !standin().requests().withPathEnding("get_recommend_cookbook.php").empty() && kit::ProgressHud::isVisible();
  }));

  ASSERT_NE(openShareSettings(*delegate), nullptr);
  EXPECT_TRUE(spinUntil([] { return !kit::ProgressHud::isVisible(); })) << "the home's notice over 分享设置";

  // Back to the home, whose load still waits: its notice says so again.
  for (int screensOver = 2; screensOver > 0; --screensOver) {
    kit::simulate::pressBack();
    ASSERT_TRUE(spinUntil([&] { return nav->viewControllers().size() == static_cast<std::size_t>(screensOver); }));
  }
  EXPECT_TRUE(spinUntil([] { return kit::ProgressHud::isVisible(); }));
  standin().misbehaviour().clear();
}

}  // namespace
}  // namespace apptest

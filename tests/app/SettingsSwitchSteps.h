#pragma once
// A step of the app tests that changes a setting as a user does: the settings screen reached from
// the home through "更多", and its 2G/3G picture switch tapped.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "kit/EventLoop.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/CustomSwitch.h"
#include "screens/MoreViewController.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {

// Home's "更多" (unless it is open already), then the 2G/3G switch, tapped; the save the change
// schedules has run when it returns.
inline void tapTheDownloadSwitch(app::AppDelegate& delegate) {
  using testsupport::spinUntil;
  auto* tabs = rootAs<PTTabBarController>(delegate);
  ASSERT_NE(tabs, nullptr);
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->selectedViewController());
  ASSERT_NE(nav, nullptr);
  if (!dynamic_cast<MoreViewController*>(nav->topViewController())) {
    kit::simulate::layoutAll();
    kit::Label* more = uitest::findLabel(tabs->view(), "更多");
    ASSERT_TRUE(more && kit::simulate::tap(*more));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<MoreViewController*>(nav->topViewController()) != nullptr; }));
  }
  kit::simulate::layoutAll();
  auto* toggle = uitest::findView<CustomSwitch>(nav->topViewController()->view());
  ASSERT_TRUE(toggle && kit::simulate::tap(*toggle));
  kit::processEvents();
}

}  // namespace apptest

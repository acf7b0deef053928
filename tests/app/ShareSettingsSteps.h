#pragma once
// Steps of the app tests that reach the share accounts as a user does: share settings opened from
// the home through "更多", the state a row shows, the alerts shown and their buttons tapped, and
// which accounts the store marks bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/MoreViewController.h"
#include "share/ShareInfoDao.h"
#include "share/screens/ShareViewController.h"
#include "support/Spin.h"
#include "ui/GuideViewController.h"
#include "ui/PTTabBarController.h"

namespace apptest {

// A launch on first-run values shows the guide: paged through and ended, as a first-time user does.
inline void endTheGuideIfShown(app::AppDelegate& delegate) {
  using testsupport::spinUntil;
  auto* guide = rootAs<GuideViewController>(delegate);
  if (!guide) return;
  ASSERT_TRUE(kit::simulate::dragView(guide->scrollView(), -200, 0, 10, 0.1));
  ASSERT_TRUE(spinUntil([&] { return !guide->scrollView().isDecelerating() && !guide->scrollView().isDragging(); }));
  ASSERT_TRUE(guide->endButton() && kit::simulate::tap(*guide->endButton()));
  ASSERT_TRUE(spinUntil([&] { return rootAs<PTTabBarController>(delegate) != nullptr; }));
}

// Home's "更多", then its "分享设置" row, tapped: the screen, or nullptr.
inline ShareViewController* openShareSettings(app::AppDelegate& delegate) {
  using testsupport::spinUntil;
  auto* tabs = rootAs<PTTabBarController>(delegate);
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

// "已绑定" or "未绑定", as the row shows it.
inline std::string shownState(ShareViewController& screen, int row) {
  kit::TableViewCell* cell = screen.tableView().cellForRow({0, row});
  auto* state = cell ? dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(3)) : nullptr;
  return state ? state->text() : "<no row>";
}

// The alerts shown so far with this title, as they were shown.
inline std::vector<kit::AlertView::Record> alertsTitled(const std::string& title) {
  std::vector<kit::AlertView::Record> shown;
  for (const auto& record : kit::AlertView::shownLog())
    if (record.title == title) shown.push_back(record);
  return shown;
}

// Taps a button of the one alert on screen.
inline bool tapAlertButton(const std::string& title) {
  const auto alerts = kit::AlertView::visibleAlerts();
  kit::simulate::layoutAll();
  kit::Button* button = alerts.size() == 1 ? uitest::findButton(*alerts[0], title) : nullptr;
  return button && kit::simulate::tap(*button);
}

// The providers whose rows say bound, as stored (not as read).
inline std::vector<std::string> accountsMarkedBound() {
  std::vector<std::string> providers;
  const auto rows = ShareInfoDao().executeQuery("select provider from share_info where shareOn='1' order by provider");
  if (!rows) return {"<no database>"};
  for (const auto& row : *rows) providers.push_back(row.at("provider"));
  return providers;
}

}  // namespace apptest

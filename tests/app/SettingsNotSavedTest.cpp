// A change of a setting that is not saved says why, through the real launch and the settings
// screen's 2G/3G switch: "设置文件无法读取" only when the file could not be read at launch; a change
// whose write failed (the preferences folder takes no file, as a full disk takes none) says that it
// could not be written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

#include "AppFixture.h"
#include "SettingsSwitchSteps.h"
#include "ShareSettingsSteps.h"
#include "kit/EventLoop.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/CustomSwitch.h"
#include "screens/MoreViewController.h"
#include "support/FilePermissions.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testsupport::spinUntil;

class SettingsNotSavedTest : public AppTest {
 protected:
  static std::vector<std::string> notSavedMessages() {
    std::vector<std::string> messages;
    for (const auto& shown : kit::AlertView::shownLog())
      if (shown.title == app::AppDelegate::kSettingsNotSavedTitle) messages.push_back(shown.message);
    return messages;
  }
};

TEST_F(SettingsNotSavedTest, SaysWhetherTheFileWasUnreadableOrTheChangeUnwritten) {
  const fs::path file = kit::Paths::preferences() / "lumora-defaults.json";
  struct Case {
    const char* name;
    // Applied before the launch (the file) or after it (the folder), for the fault's lifetime.
    std::function<std::unique_ptr<testsupport::ModeFor>()> beforeLaunch, afterLaunch;
    const char* told;
  };
  const Case cases[] = {
      {"the file could not be read", [&] { return std::make_unique<testsupport::ModeFor>(file, fs::perms::none); },
       [] { return nullptr; }, app::AppDelegate::kSettingsNotSavedMessage},
      {"the change could not be written", [] { return nullptr; },
       [&] {
         return std::make_unique<testsupport::ModeFor>(file.parent_path(),
                                                       fs::perms::owner_read | fs::perms::owner_exec);
       },
       app::AppDelegate::kSettingsNotWrittenMessage},
  };
  testsupport::PermissionsApply permissions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::UserDefaults::reloadStandard();  // the file as the last case left it
    kit::UserDefaults::standard().set("showGuideView", false);
    ASSERT_TRUE(kit::UserDefaults::standard().synchronize());
    auto unreadable = c.beforeLaunch();
    relaunch();
    auto unwritable = c.afterLaunch();
    // What the launch told of the file, read.
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    kit::AlertView::clearShownLog();

    endTheGuideIfShown(*delegate);
    if (HasFatalFailure()) return;
    tapTheDownloadSwitch(*delegate);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(spinUntil([] { return !notSavedMessages().empty(); }));
    const auto told = notSavedMessages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with(c.told)) << told[0];
    if (c.told == app::AppDelegate::kSettingsNotSavedMessage) {
      EXPECT_NE(told[0].find(file.string()), std::string::npos) << "the file named: " << told[0];
      EXPECT_NE(told[0].find("chmod 600"), std::string::npos) << "its fix: " << told[0];
    }
    for (auto* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    endDelegate();
  }
}

}  // namespace
}  // namespace apptest

// The settings file kept as a link, as dotfile managers keep it, through a launch where it cannot be
// read (the link's target away, no right to read it, a folder in its place): the launch runs on
// first-run values in memory but shows no first start, writes nothing over the file, says so once in
// the log, to the user at launch (naming the file and what to do) and once at the first change,
// unbinds no account in the store and removes no token; once the file reads again every saved choice
// is back and a change is written through the link.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "AppFixture.h"
#include "SettingsSwitchSteps.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/CustomSwitch.h"
#include "screens/MoreViewController.h"
#include "share/ShareInfoDao.h"
#include "support/BoundAccounts.h"
#include "support/FilePermissions.h"
#include "support/LogCapture.h"
#include "support/Spin.h"
#include "ui/PTTabBarController.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testsupport::seen;
using testsupport::spinUntil;

enum class Fault { TargetAway, NoAccess, FolderInPlace };

class UnreadableSettingsTest : public AppTest, public testing::WithParamInterface<Fault> {
 protected:
  static fs::path defaultsFile() { return kit::Paths::preferences() / "lumora-defaults.json"; }
  fs::path kept() { return home().path() / "dotfiles" / "lumora-defaults.json"; }

  // What a user chose and bound before, the settings file moved to a dotfile folder and linked.
  void keepSettingsAsALink() {
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.set("showGuideView", false);
    defaults.set("download-image-wwan", true);
    defaults.set("version_not_remind", "9.9");
    testsupport::bindSinaAndTencentForAWeek();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kit::files::move(defaultsFile(), kept()));
    ASSERT_EQ(::symlink(kept().c_str(), defaultsFile().c_str()), 0);
  }
  void applyFault(Fault fault) {
    switch (fault) {
      case Fault::TargetAway:
        ASSERT_TRUE(kit::files::move(kept(), kept().string() + ".away"));
        break;
      case Fault::NoAccess:
        ASSERT_EQ(::chmod(kept().c_str(), 0), 0);
        break;
      case Fault::FolderInPlace:
        ASSERT_TRUE(kit::files::remove(defaultsFile()));
        ASSERT_TRUE(kit::files::createDirectories(defaultsFile()));
        break;
    }
  }
  void undoFault(Fault fault) {
    switch (fault) {
      case Fault::TargetAway:
        ASSERT_TRUE(kit::files::move(kept().string() + ".away", kept()));
        break;
      case Fault::NoAccess:
        ASSERT_EQ(::chmod(kept().c_str(), 0600), 0);
        break;
      case Fault::FolderInPlace:
        ASSERT_TRUE(kit::files::remove(defaultsFile()));
        ASSERT_EQ(::symlink(kept().c_str(), defaultsFile().c_str()), 0);
        break;
    }
  }
  static bool isLink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  static std::vector<ShareInfoDao::Row> boundAccounts() {
    return ShareInfoDao()
        .executeQuery("select provider from share_info where shareOn='1' order by provider")
        .value_or(std::vector<ShareInfoDao::Row>{});
  }
  static bool tapAlertButton(const std::string& title) {
    const auto alerts = kit::AlertView::visibleAlerts();
    kit::simulate::layoutAll();
    kit::Button* button = alerts.size() == 1 ? uitest::findButton(*alerts[0], title) : nullptr;
    return button && kit::simulate::tap(*button);
  }
  static std::vector<kit::AlertView::Record> alertsTitled(const std::string& title) {
    std::vector<kit::AlertView::Record> titled;
    for (const auto& shown : kit::AlertView::shownLog())
      if (shown.title == title) titled.push_back(shown);
    return titled;
  }
  static std::size_t notSavedAlerts() {
    std::size_t n = 0;
    for (const auto& shown : kit::AlertView::shownLog()) n += shown.title == app::AppDelegate::kSettingsNotSavedTitle;
    return n;
  }
};

TEST_P(UnreadableSettingsTest, TheLaunchRunsOnDefaultsWritesNothingAndTheSavedValuesComeBack) {
  keepSettingsAsALink();
  if (HasFatalFailure()) return;
  const std::string saved = *kit::files::readAll(kept());
  const std::string secrets = kit::files::readAll(kit::Paths::preferences() / "keychain.json").value_or("");
  ASSERT_NE(secrets.find("sina-token"), std::string::npos);
  std::optional<testsupport::PermissionsApply> permissions;
  if (GetParam() == Fault::NoAccess) permissions.emplace();
  applyFault(GetParam());
  if (HasFatalFailure()) return;

  testsupport::LogCapture log;
  kit::AlertView::clearShownLog();
  relaunch();
  EXPECT_EQ(log.count("user defaults file cannot be read"), 1u) << log.text();
  EXPECT_EQ(notSavedAlerts(), 0u) << "nothing the user changed yet";
  // No first start: home, and the launch tells of the file, by its name, with what to do.
  EXPECT_NE(rootAs<PTTabBarController>(*delegate), nullptr) << "an unreadable settings file shown as a first start";
  const auto toldAtLaunch = alertsTitled(app::AppDelegate::kSettingsUnreadTitle);
  ASSERT_EQ(toldAtLaunch.size(), 1u);
  EXPECT_NE(toldAtLaunch[0].message.find(defaultsFile().string()), std::string::npos) << toldAtLaunch[0].message;
  EXPECT_NE(toldAtLaunch[0].message.find(GetParam() == Fault::TargetAway      ? "那里没有文件"
                                         : GetParam() == Fault::FolderInPlace ? "移到别处"
                                                                              : "chmod 600"),
            std::string::npos)
      << toldAtLaunch[0].message;
  ASSERT_TRUE(tapAlertButton("确定"));
  // Defaults in memory: two changes of a setting, told once.
  tapTheDownloadSwitch(*delegate);
  ASSERT_TRUE(spinUntil([] { return seen(notSavedAlerts()) == 1; }));
  ASSERT_TRUE(tapAlertButton("确定"));
  tapTheDownloadSwitch(*delegate);
  kit::processEvents();
  EXPECT_EQ(notSavedAlerts(), 1u) << "once a launch, not once a tap";
  // No account unbound, no token removed, whatever the expiry times could not say.
  EXPECT_EQ(boundAccounts(), (std::vector<ShareInfoDao::Row>{{{"provider", "qq"}}, {{"provider", "sina"}}}));
  EXPECT_EQ(kit::files::readAll(kit::Paths::preferences() / "keychain.json").value_or(""), secrets);
  endDelegate();
  EXPECT_EQ(log.count("user defaults file cannot be read"), 1u);

  // Nothing was written over the file or in the link's place.
  if (GetParam() == Fault::FolderInPlace)
    EXPECT_TRUE(kit::files::isDirectory(defaultsFile()));
  else
    EXPECT_TRUE(isLink(defaultsFile()));
  EXPECT_FALSE(GetParam() == Fault::TargetAway && fs::exists(kept())) << "a new file where the link points";
  undoFault(GetParam());
  permissions.reset();
  EXPECT_EQ(kit::files::readAll(kept()).value_or(""), saved);

  // The file back: every saved choice reads back, and a change goes through the link.
  relaunch();
  EXPECT_NE(rootAs<PTTabBarController>(*delegate), nullptr) << "the guide is not shown again";
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  EXPECT_TRUE(defaults.boolForKey("download-image-wwan"));
  EXPECT_EQ(defaults.stringForKey("version_not_remind"), "9.9");
  EXPECT_EQ(boundAccounts(), (std::vector<ShareInfoDao::Row>{{{"provider", "qq"}}, {{"provider", "sina"}}}));
  tapTheDownloadSwitch(*delegate);
  EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("download-image-wwan"));
  EXPECT_TRUE(isLink(defaultsFile()));
  const auto parsed = kit::Value::fromJson(kit::files::readAll(kept()).value_or(""));
  ASSERT_TRUE(parsed && parsed->asDictionary());
  EXPECT_EQ(parsed->asDictionary()->at("download-image-wwan").asBool(), false);
  EXPECT_EQ(notSavedAlerts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableSettingsTest,
                         testing::Values(Fault::TargetAway, Fault::NoAccess, Fault::FolderInPlace),
                         [](const testing::TestParamInfo<Fault>& fault) -> std::string {
                           switch (fault.param) {
                             case Fault::TargetAway:
                               return "TargetAway";
                             case Fault::NoAccess:
                               return "NoAccess";
                             case Fault::FolderInPlace:
                               return "FolderInPlace";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace apptest

#pragma once
// The application delegate: sets the process up at launch (defaults, databases, push registration,
// the first-run guide or the phone's tabs, the launch picture, the update check), reacts to
// activation and backgrounding, handles push notifications and incoming URLs.
//
// It owns the window (which owns the root screen) and the update manager for the life of the
// process; the user database it opens at launch stays open in the share-account store.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppUpdateManager.h"
#include "app/LaunchScreen.h"
#include "kit/LifeGuard.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "store/LaterStartUpPasses.h"
#include "ui/GuideViewController.h"

class LeveyTabBarController;
class MainViewController;
class SinaWeibo;

namespace app {

class PartnerClients;

class AppDelegate : public kit::ApplicationDelegate, public kit::AlertViewDelegate, public GuideViewDelegate {
 public:
  static constexpr const char* kStatisticsAppId = "305_2";
  static constexpr const char* kForegroundNotification = "UpdateWhenEnterForeground";
  static constexpr int kPushUpdateAlertTag = 1000;
  // Told once a launch, at the first change of a setting that cannot be saved: the file could not be
  // read at launch (it is kept as it is), or the change could not be written (a full disk).
  static constexpr const char* kSettingsNotSavedTitle = "设置未能保存";
  static constexpr const char* kSettingsNotSavedMessage = "设置文件无法读取，本次更改的设置不会保存到本机";
  // Told at a launch whose settings file cannot be read, with the file's fix.
  static constexpr const char* kSettingsUnreadTitle = "设置文件无法读取";
  static constexpr const char* kSettingsNotWrittenMessage = "设置无法写入本机，本次更改的设置未能保存，请检查存储空间";

  AppDelegate();
  ~AppDelegate() override;

  bool didFinishLaunching(kit::Application& app, const kit::LaunchOptions& options) override;
  void didBecomeActive(kit::Application& app) override;
  void didEnterBackground(kit::Application& app) override;
  void willEnterForeground(kit::Application& app) override;
  void willTerminate(kit::Application& app) override;
  bool openUrl(kit::Application& app, const std::string& url, const std::string& sourceApplication) override;
  void didRegisterForRemoteNotifications(kit::Application& app, const std::string& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(kit::Application& app, const std::string& error) override;
  void didReceiveRemoteNotification(kit::Application& app, const std::string& payloadJson) override;
  unsigned supportedInterfaceOrientations(kit::Application& app, kit::Window& window) override;

  // The guide has been paged through: the main screens replace it for good.
  void hideViewController(GuideViewController& guide) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  // The root of the main screens in place of whatever the window shows.
  void setupMainView();
  void setupIPhoneView();
  // The tablet's five-tab shell as the window's root.
  void setupIPadView();
  LeveyTabBarController* leveyTabBarController() const { return leveyTabBarController_.get(); }

  kit::Window* window() const { return window_.get(); }
  // The first tab's home screen once the tabs are up, else nullptr.
  MainViewController* homeScreen() const;
  AppUpdateManager* updateManager() const { return updateManager_.get(); }
  // The start-up update check waits for the first-run guide to end.
  bool updateCheckWaitsForGuide() const { return updateCheckAfterGuide_; }
  // The partner clients: the one Sina Weibo client, WeChat's delegate, the URL routing.
  PartnerClients& partners() { return *partners_; }
  SinaWeibo* sinaweibo() const;
  // When the app last went to the background, in seconds since 1970 (0 before that).
  double mainViewLastTime() const { return mainViewLastTime_.load(); }

  // How the process ends when an "update" push started it (default: at once, status 0). Tests put
  // a recorder here.
  void setExitHandler(std::function<void(int)> handler) { exitHandler_ = std::move(handler); }
  // Background work the tests wait for: finished token-expiry checks and device-token uploads,
  // and the friend database's check once home is on screen.
  int tokenChecksFinished() const { return tokenChecksFinished_; }
  int tokenUploadsFinished() const { return tokenUploadsFinished_; }
  bool friendDatabaseChecked() const { return friendDatabaseChecked_.load(); }

  const kit::LifeGuard& lifeGuard() const { return guard_; }

  // Sent after a sign-up made without a delegate (the sign-up screen reaches them through
  // AccountHooks): the new user's id, then the tab menu.
  void updateUserInfo(const std::string& userId);
  void tabDDMenu();

 private:
  void registerAccountHooks();
  void tellOfReplacedStores();
  void customNavigationBar();
  void handlePushPost(kit::Application& app);
  // False when the payload ended the process.
  bool handlePush(kit::Application& app, const kit::LaunchOptions& options);
  void showGuide();
  void endProcess(int status);
  // The stores' start-up passes left for after the first frame (store/LaterStartUpPasses.h).
  void runLaterStartUpPasses(std::vector<laterStartUpPasses::Pass> passes);
  void laterStartUpPassDone(const char* store);

  std::unique_ptr<LaunchScreen> launchScreen_;
  std::shared_ptr<kit::Window> window_;
  std::shared_ptr<LeveyTabBarController> leveyTabBarController_;
  std::unique_ptr<AppUpdateManager> updateManager_;
  bool updateCheckAfterGuide_ = false;  // a first start: the check waits for the guide to end
  std::unique_ptr<PartnerClients> partners_;
  std::atomic<double> mainViewLastTime_{0};
  std::function<void(int)> exitHandler_;
  bool ended_ = false;
  int tokenChecksFinished_ = 0;
  int tokenUploadsFinished_ = 0;
  std::atomic<bool> friendDatabaseChecked_{false};
  kit::LifeGuard guard_;
  // Sets up the digests while the launch goes on, then, once home is on screen, checks the friend
  // database; joined before the process ends or we go.
  std::jthread launchWork_;
  // Runs the stores' passes after the first frame; joined before we go.
  std::jthread laterPassWork_;
  std::vector<const char*> laterPassesUnderWay_;  // the stores whose pass has not yet been told done
};

}  // namespace app

#include "app/AppDelegate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/AppInfo.h"
#include "app/DeviceTokenUpload.h"
#include "app/LaunchDefaults.h"
#include "app/PartnerClients.h"
#include "app/PushPayload.h"
#include "app/TabPlaceholderScreen.h"
#include "screens/SearchViewController.h"
#include "app/TokenExpiryCheck.h"
#include "share/send/PostingChecks.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/UserDefaults.h"
#include "kit/ui/FirstFrame.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "model/StringHelper.h"
#include "share/AccountHooks.h"
#include "share/send/PartnerAccountBinding.h"
#include "share/send/ShareClients.h"
#include "share/screens/ShareScreens.h"
#include "share/RegViewController.h"
#include "net/Reporting.h"
#include "screens/ListViewController.h"
#include "screens/MyCollectViewController.h"
#include "screens/PhoneScreens.h"
#include "screens/BrowsingScreens.h"
#include "tablet/TabletScreens.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "share/UserDatabase.h"
#include "share/atfriends/FriendCacheStore.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "store/DamagedStores.h"
#include "store/FileFix.h"
#include "store/DiskCache.h"
#include "store/KeywordDataBase.h"
#include "store/ShopRecordDao.h"
#include "store/StoreWriteLock.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"
#include "ui/PictureDownload.h"
#include "ui/ScreenModes.h"

namespace app {
namespace {

constexpr const char* kShowGuideKey = "showGuideView";

// What keeps the settings file from the app, and the user's fix.
std::string settingsFileFix() { return store::fileFixOrCheck(kit::UserDefaults::standard().file()); }

constexpr double kRootCornerRadius = 4.0;
// How long the stores' queued changes may take to end once the window closed.
constexpr std::chrono::milliseconds kEndingBound{1500};

// The process ends at once, as the platform's exit does; the defaults are written first so that
// the launch's settings are not lost.
void exitNow(int status) {
  (void)kit::UserDefaults::standard().synchronize();
  std::fflush(nullptr);
  std::_Exit(status);
}

// The guide's two pictures for this screen.
std::vector<kit::Image> guidePictures() {
  const char* suffix = "";
  if (ScreenModes::isTallPhone())
    suffix = "_ip5";
  else if (kit::Device::isTablet())
    suffix = "_ipad";
  return {kit::imageNamed(std::string("guide1") + suffix + ".jpg"),
          kit::imageNamed(std::string("guide2") + suffix + ".jpg")};
}

// The phone's home screen's pictures, for a worker to decode while the launch goes on. The bars'
// picture first, which the launch asks for only after opening its stores; the rest in the reverse of
// the order the launch asks for them: the main thread decodes the first ones itself while the worker
// starts at the other end, so that each is decoded once and neither waits long.
void preloadHomePictures() {
  if (kit::Device::idiom() != kit::Idiom::Phone) return;
  std::vector<std::string> names{"navigationBg.png", "uico_1.png", "ubgimg.png"};
  for (int frame = 7; frame >= 0; --frame) names.push_back("loading_img_" + std::to_string(frame) + ".png");
  for (const char* tab : {"shopping", "collect", "search", "main"}) {
    names.push_back(std::string("tabbar_") + tab + "_over.png");
    names.push_back(std::string("tabbar_") + tab + ".png");
  }
  for (const char* name : {"currentPageDot.png", "pageDot.png", "nav_right_over.png", "nav_right.png",
                           "nav_left_over.png", "nav_left.png"})
    names.emplace_back(name);
  kit::preloadImages(std::move(names));
}

std::shared_ptr<kit::ViewController> inNavigation(std::shared_ptr<kit::ViewController> root) {
  return std::make_shared<kit::NavigationController>(std::move(root));
}

}  // namespace

AppDelegate::AppDelegate() : partners_(std::make_unique<PartnerClients>()), exitHandler_(exitNow) {}

AppDelegate::~AppDelegate() {
  if (laterPassWork_.joinable()) laterPassWork_.join();
  while (!laterPassesUnderWay_.empty()) laterStartUpPassDone(laterPassesUnderWay_.front());
  if (window_) window_->setHidden(true);
  ShareClients::shared().sinaweibo = nullptr;  // the client goes with us
  kit::UserDefaults::setOnChangeNotSaved(nullptr);
  share::setPostingCheck(nullptr);
}

bool AppDelegate::didFinishLaunching(kit::Application& app, const kit::LaunchOptions& options) {
  preloadHomePictures();
  // The home screen's first cache key and the statistics' first nonce would each start the
  // cryptography library on the main thread.
  launchWork_ = std::jthread([] { prepareDigests(); });
  // The friend database is needed by no screen of the launch: it is checked once home is on
  // screen, on a worker, after the digests. It is read only under its store's lock, which the
  // worker holds while it checks the file (and copies the seed over a bad one). The disk cache is
  // brought within its bound then too, by its own worker: a run may write too little to prune it.
  // Downloads an earlier run left unfinished in tmp/ go first.
  kit::afterFirstFrame([this, token = guard_.token()] {
    if (!token.alive() || ended_) return;
    launchWork_ = std::jthread([this, digests = std::move(launchWork_)]() mutable {
      digests.join();
      picturedownload::removeLeftoverDownloads();
      DBOper::initDB();
      friendDatabaseChecked_.store(true);
    });
    DiskCache::sharedCache().pruneInBackground();
  });
  registerPhoneScreens();
  const auto hold = LaunchScreen::configuredHold();
  if (hold.count() > 0) launchScreen_ = std::make_unique<LaunchScreen>();
  window_ = std::make_shared<kit::Window>();
  registerBrowsingScreens();
  registerTabletScreens();
  registerShareScreens();
  const kit::Rect screen = kit::Screen::bounds();
  Reporting::sharedInstance().setScreenSize(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
  // A settings file that could not be read is never written over, and a write can fail: the user
  // hears which at the first change, once, rather than losing the change unawares.
  kit::UserDefaults::setOnChangeNotSaved([](kit::UserDefaults::NotSavedReason reason) {
    const bool unread = reason == kit::UserDefaults::NotSavedReason::FileUnreadable;
    const std::string message =
        unread ? kSettingsNotSavedMessage + std::string("：") + settingsFileFix() : kSettingsNotWrittenMessage;
    kit::AlertView::make(kSettingsNotSavedTitle, message, nullptr, "确定", {})->show();
  });
  initializeUserDefaults(kit::UserDefaults::standard());
  // An account shows bound only while its client would post (what the clients keep of their log-ins);
  // installed first, since the accounts' store writes a row it lost again from what they keep.
  share::accounts::installPostingChecks();
  share::useUserDb();
  registerAccountHooks();
  // Only the files are opened now: what reads every favourite or entry (a table made again, a clear
  // a kill cut short, records without their row) waits until home is on screen.
  runLaterStartUpPasses({favourites::openAtLaunch(), CookbookDBTools::openListAtLaunch()});
  KeywordDataBase::create_keyword_db();
  ShopRecordDao::openAtStartUp();
  // After the stores: the picture worker decodes this picture first, meanwhile, so the launch
  // need not wait for it. Only the bars made after it take it.
  customNavigationBar();
  app.setStatusBarHidden(false);
  // This platform always answers the multitasking query, so statistics registration happens on
  // activation (didBecomeActive), never here.
  handlePushPost(app);
  if (!handlePush(app, options)) return false;
  // A settings file that cannot be read says nothing of a first start: the launch runs on, and says so.
  const bool settingsUnread = kit::UserDefaults::standard().fileUnreadable();
  const bool guideFirst = !settingsUnread && kit::UserDefaults::standard().boolForKey(kShowGuideKey);
  if (guideFirst)
    showGuide();
  else
    setupMainView();
  partners_->startUp();
  PartnerAccounts::installPartnerBindings(partners_->sinaweibo());
  if (launchScreen_) launchScreen_->hold(hold);
  window_->makeKeyAndVisible();
  launchScreen_.reset();
  tellOfReplacedStores();
  if (settingsUnread)
    kit::AlertView::make(kSettingsUnreadTitle,
                         std::string("本次启动使用默认设置，更改的设置不会保存到本机：") + settingsFileFix() +
                             "；之后重新启动本应用即可恢复你的设置",
                         nullptr, "确定", {})
        ->show();
  updateManager_ = std::make_unique<AppUpdateManager>();
  // On a first start the guide comes first: the update offer waits until it has been paged through.
  if (guideFirst)
    updateCheckAfterGuide_ = true;
  else
    updateManager_->checkUpdate();
  return true;
}

// The screens that list a store wait for its pass (store/LaterStartUpPasses.h), which runs on a
// worker of its own once home is on screen; each store's screens as soon as its own pass is done.
void AppDelegate::runLaterStartUpPasses(std::vector<laterStartUpPasses::Pass> passes) {
  std::erase_if(passes, [](const laterStartUpPasses::Pass& pass) { return !pass; });
  if (passes.empty()) return;
  for (const auto& pass : passes) {
    laterStartUpPasses::begin(pass);
    laterPassesUnderWay_.push_back(pass.store);
  }
  kit::afterFirstFrame([this, token = guard_.token(), passes = std::move(passes)]() mutable {
    if (!token.alive()) return;
    laterPassWork_ = std::jthread([this, token, passes = std::move(passes)] {
      for (const auto& pass : passes) {
        pass.run();
        // A record the pass could not read is told as the launch's stores were, before the store's
        // screens show what it could.
        kit::runOnMain(token, [this, store = pass.store] {
          tellOfReplacedStores();
          laterStartUpPassDone(store);
        });
      }
    });
  });
}

void AppDelegate::laterStartUpPassDone(const char* store) {
  const auto underWay = std::find(laterPassesUnderWay_.begin(), laterPassesUnderWay_.end(), store);
  if (underWay == laterPassesUnderWay_.end()) return;
  laterPassesUnderWay_.erase(underWay);
  laterStartUpPasses::finish(store);
}

void AppDelegate::tellOfReplacedStores() {
  // Stores found damaged at launch were set aside and made afresh, stores the app may not read
  // were left alone, marks of removals under way that did not read were set aside: the user hears
  // of each once, in one alert.
  const auto joined = [](const std::vector<std::string>& stores) {
    std::string names;
    for (const std::string& what : stores) names += (names.empty() ? "" : "、") + what;
    return names;
  };
  // A store made afresh names the file its damaged one was set aside as: what the user may put back.
  std::vector<std::string> replacedStores, asides;
  for (const store::ReplacedStore& store : store::takeReplacedStores()) {
    replacedStores.push_back(store.what);
    if (!store.aside.empty()) asides.push_back(store.aside);
  }
  const std::string replaced = joined(replacedStores);
  // A store left alone is named with its file and a fix the user can make, which the file shows now.
  std::string unreadable;
  for (const store::UnreadableStore& store : store::takeUnreadableStores())
    unreadable += store.what + "无法读取，" + store::fileFixOrCheck(store.file, store.kept) + "。";
  const std::string marksSetAside = joined(store::takeSetAsideMarks());
  const auto notPutBack = store::takeNotPutBack();
  std::string message;
  if (!replaced.empty()) {
    message = replaced + "无法读取，已重新建立。";
    if (!asides.empty())
      message +=
          "损坏的原文件已另存为 " + joined(asides) + "（与原文件在同一文件夹）；放回完好的备份后重新启动即可恢复。";
  }
  message += unreadable;
  // Removals the damaged mark named may be unfinished: the user sees what is still there.
  if (!marksSetAside.empty()) message += marksSetAside + "中未完成的删除记录无法读取，已另存；请检查其中的条目。";
  // Not made again from its records, some of which the user may have removed: what to do is said.
  for (const store::NotPutBack& unrestored : notPutBack) {
    const std::string marks = unrestored.marks.empty() ? "以“.damaged”结尾的删除记录" : unrestored.marks;
    message += unrestored.what +
               "未从记录中恢复：其中可能有已删除的条目（删除记录无法读取，已另存为 Documents 文件夹中的" + marks +
               "）；移走该文件后重新启动即可恢复。";
  }
  if (message.empty()) return;
  kit::AlertView::make("提示", message, nullptr, "确定", {})->show();
}

void AppDelegate::registerAccountHooks() {
  RegViewController::registerScreen();
  auto& hooks = AccountHooks::shared();
  hooks.initUserDb = [] { share::initUserDb(); };
  hooks.updateUserInfo = [this](const std::string& userId) { updateUserInfo(userId); };
  hooks.tabDDMenu = [this] { tabDDMenu(); };
  ShareClients::shared().sinaweibo = [this] { return sinaweibo(); };
}

void AppDelegate::updateUserInfo(const std::string&) {
  // The profile of a new user is fetched by the screens that show it; nothing to do here yet.
}

void AppDelegate::tabDDMenu() {
  // No drop-down menu in the phone's tabs to refresh.
}

void AppDelegate::customNavigationBar() {
  kit::NavigationBar::setDefaultBackgroundImage(kit::imageNamed("navigationBg.png"));
}

void AppDelegate::handlePushPost(kit::Application& app) {
  if (!kit::UserDefaults::standard().boolForKey("apns-open")) return;
  using namespace kit::RemoteNotificationType;
  app.registerForRemoteNotifications(Badge | Sound | Alert);
}

bool AppDelegate::handlePush(kit::Application& app, const kit::LaunchOptions& options) {
  app.setIconBadgeNumber(0);
  if (!options.remoteNotification) return true;
  if (!PushPayload::parse(*options.remoteNotification).isUpdate()) return true;
  app.openUrl(storePageUrl());
  endProcess(0);
  return false;
}

void AppDelegate::endProcess(int status) {
  ended_ = true;
  // The cryptography library cleans up when the process ends, under a worker still in it.
  if (launchWork_.joinable()) launchWork_.join();
  exitHandler_(status);
}

void AppDelegate::showGuide() {
  auto guide = std::make_shared<GuideViewController>();
  guide->setMyDelegate(this);
  guide->setImageArray(guidePictures());
  window_->setRootViewController(guide);
}

void AppDelegate::hideViewController(GuideViewController& guide) {
  // The guide's own button is still running this call: the guide goes once it has returned.
  std::shared_ptr<kit::ViewController> keepUntilReturned = guide.shared_from_this();
  setupMainView();
  kit::runOnMain([keepUntilReturned] {});
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.setChoice(kShowGuideKey, false);
  (void)defaults.synchronize();
  if (updateCheckAfterGuide_ && updateManager_) {
    updateCheckAfterGuide_ = false;
    updateManager_->checkUpdate();
  }
}

void AppDelegate::setupMainView() {
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(false);
  if (kit::Device::isTablet())
    setupIPadView();
  else
    setupIPhoneView();
}

void AppDelegate::setupIPadView() {
  // The kit's navigation controllers already tell their screens when they appear, so the stacks
  // need no delegate of ours to forward it.
  leveyTabBarController_ =
      makeTabletRoot([token = guard_.token(), this] { return token.alive() ? mainViewLastTime() : 0.0; });
  window_->setRootViewController(leveyTabBarController_);
}

void AppDelegate::setupIPhoneView() {
  auto home = std::make_shared<MainViewController>();
  home->mainViewLastTime = [token = guard_.token(), this] { return token.alive() ? mainViewLastTime() : 0.0; };
  auto tabs = std::make_shared<PTTabBarController>();
  tabs->setViewControllers({
      inNavigation(std::move(home)),
      inNavigation(std::make_shared<SearchViewController>()),
      inNavigation(std::make_shared<MyCollectViewController>()),
      inNavigation(std::make_shared<ListViewController>()),
  });
  tabs->setSelectedIndex(0);
  tabs->view().setCornerRadius(kRootCornerRadius);
  tabs->view().setClipsToBounds(true);
  window_->setRootViewController(tabs);
}

SinaWeibo* AppDelegate::sinaweibo() const { return partners_->sinaweibo(); }

MainViewController* AppDelegate::homeScreen() const {
  auto* tabs = window_ ? dynamic_cast<PTTabBarController*>(window_->rootViewController()) : nullptr;
  if (!tabs || tabs->viewControllers().empty()) return nullptr;
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->viewControllers().front().get());
  return nav && !nav->viewControllers().empty()
             ? dynamic_cast<MainViewController*>(nav->viewControllers().front().get())
             : nullptr;
}

void AppDelegate::didBecomeActive(kit::Application&) {
  if (ended_) return;
  // The statistics' files (the defaults' count of starts, a pending crash report, the queued
  // events) wait until home is on screen.
  kit::afterFirstFrame([this, token = guard_.token()] {
    if (!token.alive() || ended_) return;
    Reporting& reporting = Reporting::sharedInstance();
    reporting.registerApp(kStatisticsAppId, "2");
    reporting.reportEvents();
  });
  startTokenExpiryCheck(guard_, [this] { ++tokenChecksFinished_; });
}

void AppDelegate::didEnterBackground(kit::Application&) {
  Reporting::sharedInstance().reportStartInfo();
  mainViewLastTime_.store(kit::secondsSince1970());
}

void AppDelegate::willEnterForeground(kit::Application&) {
  kit::NotificationCenter::defaultCenter().post(kForegroundNotification);
}

// Long work of the stores (a clear, a start-up pass) stops at a step the next launch goes on from, so
// that a closed window ends the process within a second or two, however many entries are kept.
void AppDelegate::willTerminate(kit::Application&) {
  // The loop ends next: the environment report waits for the next launch rather than start a
  // request whose answer no loop would take.
  Reporting::sharedInstance().keepStartInfoForNextLaunch();
  store::endLongWork(kEndingBound);
  if (laterPassWork_.joinable()) laterPassWork_.join();
  // A pass cut short is not done: the screens waiting for it read nothing more as the process ends
  // (a read of thousands, started now, would still run as the process takes its statics down).
  laterPassesUnderWay_.clear();
}

bool AppDelegate::openUrl(kit::Application&, const std::string& url, const std::string&) {
  // The QQ Connect call-back that ends in "?#" carries nothing to handle: it is answered at once.
  // (The kit has one entry for opened URLs, the one that names the source application.)
  if (url.starts_with("te") && url.ends_with("?#")) return true;
  return partners_->handleOpenURL(url);
}

void AppDelegate::didRegisterForRemoteNotifications(kit::Application&, const std::string& deviceToken) {
  // An empty token names no device: uploading it would only store nothing under our version.
  if (deviceToken.empty()) {
    kit::logText(kit::LogLevel::Warning, "push registration gave no device token: nothing uploaded");
    return;
  }
  const std::string hex = stringWithHexBytes(std::string_view(deviceToken));
  kit::log(kit::LogLevel::Info, "deviceToken is: %s", deviceTokenForLog(hex).c_str());
  if (bundleVersion() == kit::UserDefaults::standard().stringForKey("apns-version")) return;
  kit::LifeToken token = guard_.token();
  sendTokenOfSoftUpdate(hex, bundleVersion(),
                        [this, token] { kit::runOnMain(token, [this] { ++tokenUploadsFinished_; }); });
}

void AppDelegate::didFailToRegisterForRemoteNotifications(kit::Application&, const std::string& error) {
  kit::log(kit::LogLevel::Warning, "Fail to register for remote notifications: %s", error.c_str());
}

void AppDelegate::didReceiveRemoteNotification(kit::Application& app, const std::string& payloadJson) {
  kit::logText(kit::LogLevel::Info, "remote notification received");
  app.setIconBadgeNumber(0);
  if (app.state() == kit::ApplicationState::Background) return;
  const PushPayload payload = PushPayload::parse(payloadJson);
  if (!payload.isUpdate()) return;
  auto alert = kit::AlertView::make("Lumora", payload.alert, this, "取消", {"马上升级"});
  alert->setTag(kPushUpdateAlertTag);
  alert->show();
}

void AppDelegate::alertViewClickedButton(kit::AlertView& alert, int buttonIndex) {
  if (alert.tag() != kPushUpdateAlertTag || buttonIndex != alert.firstOtherButtonIndex()) return;
  if (auto* app = kit::Application::shared()) app->openUrl(storePageUrl());
}

unsigned AppDelegate::supportedInterfaceOrientations(kit::Application&, kit::Window&) {
  return kit::Device::isTablet() ? kit::OrientationMask::Landscape : kit::OrientationMask::Portrait;
}

}  // namespace app

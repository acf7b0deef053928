#include "screens/CookbookDetailViewController.h"

#include <chrono>

#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Toast.h"
#include "net/Reporting.h"
#include "screens/StepShowViewController.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/LaterStartUpPasses.h"
#include "store/StoreWriteLock.h"
#include "ui/MyBarButtonItem.h"
#include "ui/MyWebViewController.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"
#include "kit/ui/ScreenFactory.h"

namespace {

constexpr const char* kOrientationNotification = "UIDeviceOrientationDidChangeNotification";
constexpr auto kOrientationObservationDelay = std::chrono::milliseconds(500);
constexpr double kToastSide = 88;  // twice that on the tablet
constexpr double kToastSeconds = 1.0;

// The navigation bar's hidden state found when a detail screen loads, shared by all of them (a
// detail screen may open another), restored when one goes back.
bool& navigationBarWasHidden() {
  static bool hidden = false;
  return hidden;
}

void toast(kit::View& over, const char* picture) {
  const double side = kit::Device::isTablet() ? 2 * kToastSide : kToastSide;
  kit::showPictureToast(&over, kit::imageNamed(picture), {side, side}, kToastSeconds);
}

// Whether a record of the shopping-list screen's notification names this recipe.
bool namesRecipe(const std::any& value, const std::string& cbId) {
  if (auto* item = std::any_cast<CookItem>(&value)) return item->cbId == cbId;
  if (auto* shared = std::any_cast<std::shared_ptr<CookItem>>(&value)) return *shared && (*shared)->cbId == cbId;
  return false;
}

bool listNamesRecipe(const std::any& value, const std::string& cbId) {
  if (auto* items = std::any_cast<std::vector<CookItem>>(&value))
    return std::any_of(items->begin(), items->end(), [&](const CookItem& i) { return i.cbId == cbId; });
  if (auto* shared = std::any_cast<std::vector<std::shared_ptr<CookItem>>>(&value))
    return std::any_of(shared->begin(), shared->end(), [&](const auto& i) { return i && i->cbId == cbId; });
  return false;
}

}  // namespace

CookbookDetailViewController::CookbookDetailViewController(std::string nibName)
    : kit::ViewController(kit::Device::isTablet() ? std::string(kTabletNibName) : std::move(nibName)),
      queue_(std::make_unique<kit::NetworkQueue>(1)) {
  // One failed picture must not cancel the others.
  queue_->setCancelsAllOnFailure(false);
  if (kit::Device::isTablet()) setHidesBottomBarWhenPushed(true);
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(kStartPageKey, 0);
  (void)defaults.synchronize();
  kit::NotificationCenter::defaultCenter().addObserver(lifeGuard(), kPopToFinalPage,
                                                       [this](const kit::Notification&) { popToMe(); });
}

CookbookDetailViewController::~CookbookDetailViewController() {
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
  cancelDownloads();
  removeQuickSend();  // it lives in the app window, not in this screen
}

void CookbookDetailViewController::setupViewWith(const std::optional<CookbookDetail>& detail) {
  if (!detail) return;
  cb_ = *detail;
  cookItem_ = toCookItem(cb_);
}

void CookbookDetailViewController::setupViewWithCookItem(const CookItem& item) {
  cookItem_ = item;
  cb_ = toCookbookDetail(cookItem_);
}

// ---- life cycle -----------------------------------------------------------------------------------

void CookbookDetailViewController::loadView() {
  kit::ViewController::loadView();
  if (kit::Device::isTablet()) return loadTabletView();
  const kit::Rect bounds = view().bounds();
  scrollView_ = std::make_shared<kit::ScrollView>(bounds);
  scrollView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  view().addSubview(scrollView_);

  dock_ = std::make_shared<kit::View>(kit::Rect{0, bounds.height() - kDockHeight, bounds.width(), kDockHeight});
  dock_->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleWidth);
  dock_->setBackgroundColor(kit::Color::rgb(60, 52, 48, 0.92));
  view().addSubview(dock_);
  // Four slots of the dock.
  const double slot = bounds.width() / 4;
  auto makeButton = [&](int tag, const char* picture, int index) {
    auto button = std::make_shared<kit::Button>(kit::Rect{slot * index, 0, slot, kDockHeight});
    button->setTag(tag);
    button->setImage(dockPicture(picture));
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(),
                      [this](kit::Control& sender) { dockButtonPressed(sender); });
    dock_->addSubview(button);
    return button;
  };
  favoriteButton_ = makeButton(kFavoriteTag, "favorite", 0);
  alarmButton_ = makeButton(kAlarmTag, "alarm", 1);
  addButton_ = makeButton(kAddTag, "add_to_list", 2);
  shareButton_ = makeButton(kShareTag, "share", 3);
}

void CookbookDetailViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  if (kit::NavigationController* nav = navigationController()) {
    navigationBarWasHidden() = nav->isNavigationBarHidden();
    nav->setNavigationBarHidden(false, false);
  }
  auto& center = kit::NotificationCenter::defaultCenter();
  center.addObserver(lifeGuard(), kListChangeFromList, [this](const kit::Notification& n) { listChangeFromList(n); });
  // The favourites screen deletes favourites too; a detail screen further down a stack follows it.
  center.addObserver(lifeGuard(), kMyCollectChange, [this](const kit::Notification&) { refreshFavoriteButton(); });
  // A clear asked for on another screen: the dock cannot tell until it is done.
  center.addObserver(lifeGuard(), store::kSettlingBegan, [this](const kit::Notification&) {
    refreshFavoriteButton();
    refreshAddButton();
  });
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
  Reporting::sharedInstance().pushEvent(kEventShown, "");

  scrollView_->setBackgroundColor(kit::Color::rgb(250, 250, 250));
  scrollView_->setClipsToBounds(true);
  if (kit::Device::isTablet())
    loadCookbookViewForiPad(cb_);
  else
    loadCookbookView(cb_);
  refreshAddButton();
  refreshFavoriteButton();
}

void CookbookDetailViewController::viewWillAppear(bool animated) {
  kit::ViewController::viewWillAppear(animated);
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  tabletShellHidesTabBar(true, true);
  if (kit::Device::isTablet()) return;  // turning opens no step viewer there
  // Later than the appearance, so that the turn which closed the step viewer does not reopen it.
  kit::callAfter(lifeGuard(), kOrientationObservationDelay, [this] {
    stopOrientationObservation();
    orientationObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        lifeGuard(), kOrientationNotification, [this](const kit::Notification&) { changeOrientation(); });
    kit::Device::beginGeneratingOrientationNotifications();
  });
}

void CookbookDetailViewController::viewWillDisappear(bool animated) {
  kit::ViewController::viewWillDisappear(animated);
  stopOrientationObservation();
}

void CookbookDetailViewController::stopOrientationObservation() {
  if (orientationObserver_ == 0) return;
  kit::NotificationCenter::defaultCenter().removeObserver(orientationObserver_);
  orientationObserver_ = 0;
}

void CookbookDetailViewController::didReceiveMemoryWarning() { cancelDownloads(); }

bool CookbookDetailViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) {
  return kit::Device::isTablet() &&
         (orientation == kit::Orientation::LandscapeLeft || orientation == kit::Orientation::LandscapeRight);
}

void CookbookDetailViewController::goBack() {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(navigationBarWasHidden(), true);
  nav->popViewController(true);
}

void CookbookDetailViewController::popToMe() {
  if (kit::NavigationController* nav = navigationController()) nav->popToViewController(this, false);
}

// ---- dock ------------------------------------------------------------------------------------------

void CookbookDetailViewController::dockButtonPressed(kit::Control& sender) {
  switch (sender.tag()) {
    case kFavoriteTag:
      kit::log(kit::LogLevel::Info, "favorite");
      toggleFavorite();
      break;
    case kAlarmTag:
      kit::log(kit::LogLevel::Info, "alarm");
      break;
    case kAddTag:
      kit::log(kit::LogLevel::Info, "add");
      handleAddButtonEvents();
      break;
    case kShareTag:
      kit::log(kit::LogLevel::Info, "share");
      if (kit::Device::isTablet())
        sharePanelForIpad();
      else
        sharePanel();
      break;
    default:
      break;
  }
}

// The press is made through the store's queue (store/StoreWriteLock.h): at once when the store is
// free, else after the pass or the clear that holds it, the button dimmed with a word meanwhile, so
// that the window never waits for the store. It means what the button showed (已收藏 removes, 收藏
// adds), whatever the store holds by then. When the store cannot take the change, the button shows
// what the store holds and one alert says that nothing was saved.
void CookbookDetailViewController::toggleFavorite() {
  const auto known =
      storeSays(CookItemArchive::kFavoriteFolder, [&] { return CookDataBase::collected(cookItem_.cbId); });
  if (!known) return refreshFavoriteButton();
  const bool wasFavourite = shownHeld_[kFavoriteTag];
  const bool atOnce = store::changeWhenFree(
      CookItemArchive::kFavoriteFolder, lifeGuard(),
      [item = cookItem_, wasFavourite] { return favourites::makeFavourite(item, !wasFavourite); },
      [this, wasFavourite](bool made) { favouriteChanged(wasFavourite, made); });
  if (!atOnce) showChangeWaiting(*favoriteButton_);
}

void CookbookDetailViewController::favouriteChanged(bool wasFavourite, bool made) {
  // A change that waited shows the store as it is now, enabled again.
  if (endChangeWaiting(*favoriteButton_) || !made) refreshFavoriteButton();
  if (!made) {
    tellNotSaved(wasFavourite ? kUnfavouriteFailed : kFavouriteFailed);
    return;
  }
  toast(view(), wasFavourite ? "cancel_collect_tips.png" : "collect_tips.png");
  showHeld(*favoriteButton_, !wasFavourite);
  // The recipe named, so that the favourites screen changes its one row instead of reading them all.
  kit::NotificationCenter::defaultCenter().post(
      kMyCollectChange, {}, {{kChangedFavouriteKey, cookItem_.cbId}, {kFavouriteAddedKey, !wasFavourite}});
}

void CookbookDetailViewController::handleAddButtonEvents() {
  // The store writes or removes the row and the archive together, or neither.
  const auto known = storeSays(CookItemArchive::kListFolder, [&] { return CookbookDBTools::listed(cookItem_); });
  if (!known) return refreshAddButton();
  const bool wasListed = shownHeld_[kAddTag];
  const bool atOnce = store::changeWhenFree(
      CookItemArchive::kListFolder, lifeGuard(),
      [item = cookItem_, wasListed] { return CookbookDBTools::makeListed(item, !wasListed); },
      [this, wasListed](bool made) { listChanged(wasListed, made); });
  if (!atOnce) showChangeWaiting(*addButton_);
}

void CookbookDetailViewController::listChanged(bool wasListed, bool made) {
  // A change that waited shows the store as it is now, enabled again.
  if (endChangeWaiting(*addButton_) || !made) refreshAddButton();
  if (!made) {
    tellNotSaved(wasListed ? kUnlistFailed : kListFailed);
    return;
  }
  toast(view(), wasListed ? "cancel_addtolist_tips.png" : "addtolist_tips.png");
  showHeld(*addButton_, !wasListed);
  kit::NotificationCenter::defaultCenter().post(kListChangeFromDetail, cookItem_);
}

// The button takes no press while its change waits; the word over it says that it will be saved.
void CookbookDetailViewController::showChangeWaiting(kit::Button& button) {
  button.setEnabled(false);
  button.setAlpha(kUnknownStateAlpha);
  kit::View* dock = button.superview();
  if (!dock || waitingWords_.contains(button.tag())) return;
  const kit::Rect frame = button.frame();
  auto word = std::make_shared<kit::Label>(kit::Rect{frame.x(), frame.y(), frame.width(), kWaitingWordHeight});
  word->setText(kChangeWaitingText);
  word->setFont(kit::Font::system(kit::Device::isTablet() ? 14 : 11));
  word->setTextColor(kit::Color::rgb(255, 255, 255));
  word->setTextAlignment(kit::TextAlignment::Center);
  dock->addSubview(word);
  waitingWords_[button.tag()] = word;
}

bool CookbookDetailViewController::endChangeWaiting(const kit::Button& button) {
  const auto word = waitingWords_.find(button.tag());
  if (word == waitingWords_.end()) return false;
  word->second->removeFromSuperview();
  waitingWords_.erase(word);
  return true;
}

void CookbookDetailViewController::tellNotSaved(const char* message) {
  kit::AlertView::make("", message, {}, "确定")->show();
}

kit::Image CookbookDetailViewController::dockPicture(const std::string& name) {
  return kit::imageNamed(name + (kit::Device::isTablet() ? "_ipad.png" : ".png"));
}

// A store that cannot tell whether the recipe is in it offers neither press: the button is dimmed
// and does not act until the store reads again.
void CookbookDetailViewController::showDockState(kit::Button& button, std::optional<bool> held) {
  showHeld(button, held.value_or(false));
  button.setEnabled(held.has_value());
  button.setAlpha(held ? 1.0 : kUnknownStateAlpha);
}

void CookbookDetailViewController::showHeld(kit::Button& button, bool held) {
  const std::string picture = button.tag() == kFavoriteTag ? "favorite" : "add_to_list";
  button.setImage(dockPicture(picture + (held ? "_done" : "")));
  shownHeld_[button.tag()] = held;
}

// While the store's start-up pass is under way (its table being made again, removals a kill cut
// short being finished) its rows say nothing yet of the recipe, and while a clear is queued or under
// way they are about to change: the store cannot tell yet.
std::optional<bool> CookbookDetailViewController::storeSays(const char* folder,
                                                            const std::function<std::optional<bool>()>& read) {
  if (laterStartUpPasses::underWay(folder) || store::settling(folder)) return std::nullopt;
  return read();
}

void CookbookDetailViewController::refreshFavoriteButton() {
  if (!favoriteButton_ || waitingWords_.contains(kFavoriteTag)) return;
  const char* folder = CookItemArchive::kFavoriteFolder;
  showDockState(*favoriteButton_, storeSays(folder, [&] { return CookDataBase::collected(cookItem_.cbId); }));
  whenPassDone(folder, [this] { refreshFavoriteButton(); });
}

void CookbookDetailViewController::refreshAddButton() {
  if (!addButton_ || waitingWords_.contains(kAddTag)) return;
  const char* folder = CookItemArchive::kListFolder;
  showDockState(*addButton_, storeSays(folder, [&] { return CookbookDBTools::listed(cookItem_); }));
  whenPassDone(folder, [this] { refreshAddButton(); });
}

// Shows the button again once the store's pass is done and it has settled; once, however often it
// was refreshed meanwhile.
void CookbookDetailViewController::whenPassDone(const char* folder, std::function<void()> refresh) {
  const bool passing = laterStartUpPasses::underWay(folder);
  if ((!passing && !store::settling(folder)) || !awaitedPasses_.insert(folder).second) return;
  auto again = [this, folder, refresh = std::move(refresh)] {
    awaitedPasses_.erase(folder);
    refresh();
  };
  if (passing)
    laterStartUpPasses::whenFinished(folder, lifeGuard(), std::move(again));
  else
    store::whenSettled(folder, lifeGuard(), std::move(again));
}

void CookbookDetailViewController::listChangeFromList(const kit::Notification& note) {
  const auto items = note.userInfo.find("items");
  if (namesRecipe(note.object, cookItem_.cbId) ||
      (items != note.userInfo.end() && listNamesRecipe(items->second, cookItem_.cbId))) {
    if (addButton_) showHeld(*addButton_, false);
  }
}

// ---- brief, steps, links ---------------------------------------------------------------------------

void CookbookDetailViewController::clickOnbriefView() { layoutScrollView(); }

void CookbookDetailViewController::tapOnStepListFromStepView(const kit::View& stepView) {
  auto& defaults = kit::UserDefaults::standard();
  defaults.set(kStartPageKey, stepView.tag());
  (void)defaults.synchronize();
  tapOnStepList();
}

void CookbookDetailViewController::tapOnStepList() {
  if (kit::Device::isTablet()) return pushTabletStepList();
  pushStepViewer();
}

void CookbookDetailViewController::pushTabletStepList() {
  kit::NavigationController* nav = navigationController();
  auto list = kit::ScreenFactory::make("StepShowViewController_iPad");
  auto* steps = dynamic_cast<StepListScreen*>(list.get());
  if (!nav || !steps) return;
  steps->setStepListData(cookItem_.stepList);
  nav->pushViewController(list, true);
}

void CookbookDetailViewController::changeOrientation() {
  kit::NavigationController* nav = navigationController();
  if (!nav || nav->topViewController() != this) return;
  const kit::Orientation o = kit::Device::orientation();
  if (kit::isLandscape(o)) pushStepViewer();
}

void CookbookDetailViewController::pushStepViewer() {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  auto viewer = std::make_shared<StepShowViewController>();
  viewer->setStepShowData(cb_);
  nav->pushViewController(viewer, true);
}

void CookbookDetailViewController::urlWasClicked(DSURLView&, const std::string& urlString) {
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  auto page = std::make_shared<MyWebViewController>();
  page->setUrlString(urlString);
  nav->pushViewController(page, true);
}

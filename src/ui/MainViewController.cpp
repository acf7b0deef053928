#include "ui/MainViewController.h"

#include <algorithm>
#include <cmath>

#include "kit/Background.h"
#include "kit/Clock.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"
#include "net/Reporting.h"
#include "store/DiskCache.h"
#include "ui/MyBarButtonItem.h"
#include "ui/PTTabBarController.h"
#include "ui/RetryView.h"
#include "ui/ScreenModes.h"
#include "ui/ScreenSetup.h"

namespace {

// Statistics events of the screen.
constexpr int kEventShown = 112004;
constexpr int kEventRecipe = 112005;
constexpr int kEventAuthor = 112008;
constexpr int kEventCategories = 112012;
constexpr int kEventShake = 112013;
constexpr int kEventShoppingList = 112014;
constexpr int kEventFavourites = 112015;
constexpr int kEventSearch = 112025;

constexpr double kPageHeight = 365;
constexpr double kTallPageHeight = 453;

const kit::Color kBackground = kit::Color::grey(250 / 255.0);

void pushEvent(int event) { Reporting::sharedInstance().pushEvent(event, ""); }

kit::Rect applicationFrame() {
  const kit::Rect frame = kit::Application::currentFrame();
  return {0, 0, frame.width(), frame.height()};
}

}  // namespace

// What the disk cache held for the screen's service path.
struct MainViewController::CachedReply {
  bool found = false;   // an entry under the Wi-Fi or the mobile-data key
  bool parsed = false;  // it was read and held at least one recipe
  std::vector<CookItem> items;
};

MainViewController::MainViewController() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("Lumora")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItemWithTitle(
      "分类", kit::Color::white(), lifeGuard(), [this] { leftItemGo(); }));
  navigationItem().setRightBarButtonItem(
      MyBarButtonItem::navRightBarButtonItemWithTitle("更多", lifeGuard(), [this] { rightItemGop(); }));
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), "UpdateWhenEnterForeground",
      [this](const kit::Notification&) { updateWhenEnterForegroundNotification(); });
}

MainViewController::~MainViewController() = default;

// ---- views ------------------------------------------------------------------------------------------

void MainViewController::loadView() {
  const kit::Rect frame = applicationFrame();
  auto root = std::make_shared<kit::View>(frame);
  root->setBackgroundColor(kBackground);

  const kit::Rect pages{0, 0, frame.width(), ScreenModes::isTallPhone() ? kTallPageHeight : kPageHeight};
  scrollView_ = std::make_shared<kit::ScrollView>(pages);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setClipsToBounds(true);
  scrollView_->setDelegate(this);
  root->addSubview(scrollView_);

  pageControl_ = std::make_shared<kit::PageControl>(kit::Rect{65, frame.height() - 122, frame.width() - 130, 25});
  pageControl_->setPageIndicatorImage(kit::imageNamed("pageDot.png"));
  pageControl_->setCurrentPageIndicatorImage(kit::imageNamed("currentPageDot.png"));
  pageControl_->addAction(kit::ControlEvent::ValueChanged, lifeGuard(), [this](kit::Control&) { spacePageControl(); });
  root->addSubview(pageControl_);

  // The shake screen's way in, at the right of the page control's row.
  shakeButton_ = std::make_shared<kit::Button>(kit::Rect{frame.width() - 60, frame.height() - 122, 52, 25});
  shakeButton_->setTitle(kShakeTitle);
  shakeButton_->setTitleColor(kit::Color::white());
  shakeButton_->titleLabel().setFont(kit::Font::boldSystem(12));
  shakeButton_->setBackgroundColor(kit::Color::rgb(217, 104, 49));
  shakeButton_->setCornerRadius(12.5);
  shakeButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { iButtonPressed(); });
  root->addSubview(shakeButton_);

  retryView_ = ui::makeRetryView(pages, kBackground, kRetryText, lifeGuard(), [this] { initResourceXml(); });
  root->addSubview(retryView_);
  refreshFailedStrip_ = ui::makeRefreshFailedStrip(pages.origin, pages.width(), kBackground, lifeGuard(),
                                                   [this] { retryAfterRefreshFailed(); });
  root->addSubview(refreshFailedStrip_);

  activityIndicator_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
  activityIndicator_->setCenter(pages.center());
  root->addSubview(activityIndicator_);

  setView(root);
}

void MainViewController::viewDidLoad() {
  pushEvent(kEventShown);
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), kit::kReachabilityChangedNotification,
      [this](const kit::Notification&) { networkReachabilityNotification(); });
  initResourceXml();
}

void MainViewController::viewWillAppear(bool) {
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(false);
  if (numberShown_ > 0) moveToViewAtIndex(currentPage_, false);
  // Pictures that failed while the service was down come when the user is back (the tab chosen
  // again, a pushed screen closed), not only with a change of network.
  for (const auto& page : subjectViews_)
    if (page && page->superview()) page->retryMissingPictures();
}

void MainViewController::showLoadFailure() {
  if (numberShown_ == 0) {
    retryView_->setHidden(false);
  } else {
    refreshFailedStrip_->setHidden(false);
  }
}

void MainViewController::retryAfterRefreshFailed() {
  refreshFailedStrip_->setHidden(true);
  // The recipes stay shown while the load runs: the spinner says it is under way.
  activityIndicator_->startAnimating();
  initResourceXml();
}

void MainViewController::dismissProgressOverlay() {
  // The overlay is the whole app's: only the home screen on top of its stack may take it down.
  kit::NavigationController* nav = navigationController();
  if (nav && dynamic_cast<MainViewController*>(nav->topViewController())) kit::ProgressHud::dismiss();
}

// ---- loading ----------------------------------------------------------------------------------------

void MainViewController::initResourceXml() {
  DiskCache& cache = DiskCache::sharedCache();
  const std::string wifiKey = md5(NetworkUtils::creatRequestWIFI(kServicePath));
  const std::string wwanKey = md5(NetworkUtils::creatRequestWWAN(kServicePath));
  const bool wantRecipes = numberShown_ == 0;
  kit::runInBackground<CachedReply>(
      lifeGuard(),
      [&cache, wifiKey, wwanKey, wantRecipes](const kit::CancelFlag&) {
        return readCachedReply(cache, wifiKey, wwanKey, wantRecipes);
      },
      [this](CachedReply cached) {
        showCachedReply(std::move(cached));
        fetchFreshReply();
      });
}

MainViewController::CachedReply MainViewController::readCachedReply(DiskCache& cache, const std::string& wifiKey,
                                                                    const std::string& wwanKey, bool wantRecipes) {
  CachedReply cached;
  const std::string key = cache.hasCacheForKey(wifiKey)   ? wifiKey
                          : cache.hasCacheForKey(wwanKey) ? wwanKey
                                                          : std::string();
  if (key.empty()) return cached;
  cached.found = true;
  if (!wantRecipes) return cached;
  int total = 0;
  const auto text = cache.stringForKey(key);
  cached.parsed = text && RecipeListReply::parseResourceXml(*text, cached.items, total) == RecipeListReply::kSuccess &&
                  !cached.items.empty();
  if (!cached.parsed) {
    kit::logText(kit::LogLevel::Warning, "cache parse err");
    cache.removeCacheForKey(wifiKey);
    cache.removeCacheForKey(wwanKey);
  }
  return cached;
}

void MainViewController::showCachedReply(CachedReply cached) {
  if (!cached.found) return;
  if (numberShown_ > 0) {
    setupViews();
    return;
  }
  if (!cached.parsed) return;
  cookItems_ = std::move(cached.items);
  numberShown_ = pageCount();
  setupViews();
}

void MainViewController::fetchFreshReply() {
  const std::optional<std::string> url = NetworkUtils::creatRequestUrl(kServicePath);
  if (!url) {
    backFromBackground_ = false;  // a return that finds no network starts no fetch
    activityIndicator_->stopAnimating();
    showLoadFailure();
    showAlertWithNoNetwork();
    return;
  }
  if (request_) request_->cancel();
  if (numberShown_ == 0 && !backFromBackground_) kit::ProgressHud::showInView(&view());
  // The return from the background lasts until its fetch ends: later loads of an empty home show
  // the overlay again.
  request_ = createRequest(
      *url,
      [this](kit::HttpRequest& r) {
        resRequestDidFinish(r);
        backFromBackground_ = false;
      },
      [this](kit::HttpRequest& r) {
        resRequestDidFail(r);
        backFromBackground_ = false;
      },
      kRequestTimeoutSeconds);
  request_->setRetriesOnTimeout(1);
  request_->start(lifeGuard());
}

void MainViewController::resRequestDidFinish(kit::HttpRequest& request) {
  dismissProgressOverlay();
  activityIndicator_->stopAnimating();
  if (request.responseStatusCode() != 200 || request.error()) return showLoadFailure();
  std::vector<CookItem> items;
  int total = 0;
  const int code = RecipeListReply::parseResourceXml(request.responseString(), items, total);
  if (code != RecipeListReply::kSuccess) {
    // A reply that is no list, or one the service marks as failed, leaves the user the same way
    // out as a failed request.
    kit::logText(kit::LogLevel::Warning, "parse err");
    return showLoadFailure();
  }
  retryView_->setHidden(true);
  refreshFailedStrip_->setHidden(true);
  if (items.empty()) {
    if (numberShown_ == 0 && total == 0) retryView_->setHidden(false);
    return;
  }
  // Written on a worker: the reply is kept under the address actually fetched.
  kit::runDetached([&cache = DiskCache::sharedCache(), key = md5(request.url()), body = request.responseString()] {
    cache.setString(key, body, DiskCache::kRecipeListLifetime);
  });
  takeFreshRecipes(std::move(items));
}

void MainViewController::takeFreshRecipes(std::vector<CookItem> items) {
  if (numberShown_ > 0) {
    // A list that starts with the recipe shown first is taken as unchanged: the pages stay.
    const bool clockWentBack = backFromBackground_ && mainViewLastTime && kit::secondsSince1970() < mainViewLastTime();
    if (clockWentBack || items.front().cbId == cookItems_.front().cbId) return;
  }
  cookItems_ = std::move(items);
  numberShown_ = pageCount();
  setupViews();
}

void MainViewController::resRequestDidFail(kit::HttpRequest& request) {
  dismissProgressOverlay();
  if (request.responseStatusCode() != 200) reloadOnReachabilityChange_ = true;
  activityIndicator_->stopAnimating();
  showLoadFailure();
  // Over recipes shown the strip tells the failure; the alert would tell it twice.
  if (numberShown_ == 0) showAlertWhenFail();
}

void MainViewController::networkReachabilityNotification() {
  if (!reloadOnReachabilityChange_) return;
  reloadOnReachabilityChange_ = false;
  initResourceXml();
}

void MainViewController::updateWhenEnterForegroundNotification() {
  backFromBackground_ = true;
  initResourceXml();
}

// ---- navigation -------------------------------------------------------------------------------------

void MainViewController::pushScreen(const std::string& name, bool hidesTabBar) {
  pushScreen(kit::ScreenFactory::make(name), hidesTabBar);
}

void MainViewController::pushScreen(const std::shared_ptr<kit::ViewController>& screen, bool hidesTabBar) {
  kit::NavigationController* nav = navigationController();
  if (!screen || !nav) return;  // a screen that does not exist yet opens nothing
  if (hidesTabBar) {
    if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  }
  nav->pushViewController(screen, true);
}

void MainViewController::leftItemGo() {
  pushEvent(kEventCategories);
  pushScreen("ChefCookbookViewController", true);
}

void MainViewController::rightItemGop() { pushScreen("MoreViewController", true); }

void MainViewController::iButtonPressed() {
  pushEvent(kEventShake);
  pushScreen("ShakeViewController", false);
}

void MainViewController::shopping() {
  pushEvent(kEventShoppingList);
  pushScreen("ListViewController", false);
}

void MainViewController::search() {
  pushEvent(kEventSearch);
  pushScreen("SearchViewController", false);
}

void MainViewController::like() {
  pushEvent(kEventFavourites);
  pushScreen("MyCollectViewController", false);
}

void MainViewController::mainCookView(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= pageCount()) return;
  pushEvent(kEventRecipe);
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  if (auto* detail = dynamic_cast<CookItemScreen*>(screen.get())) detail->setupViewWithCookItem(cookItems_[itemIndex]);
  pushScreen(screen, true);
}

void MainViewController::mainCookViewUser(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= pageCount()) return;
  pushEvent(kEventAuthor);
  const bool tablet = kit::Device::isTablet();
  auto screen = kit::ScreenFactory::make(tablet ? "ChefUserViewController_ipad" : "ChefUserViewController");
  pushScreen(screen, false);
  if (auto* author = dynamic_cast<UidScreen*>(screen.get())) author->setupWithUid(cookItems_[itemIndex].userId);
}

// ---- paging -----------------------------------------------------------------------------------------

void MainViewController::setupViews() {
  for (auto& page : subjectViews_)
    if (page) page->removeFromSuperview();
  subjectViews_.assign(cookItems_.size(), nullptr);
  scrollView_->setPagingEnabled(pageCount() != 1);
  pageControl_->setNumberOfPages(pageCount());
  setupScrollViewContentSize();
  moveToViewAtIndex(0, false);
}

void MainViewController::setupScrollViewContentSize() {
  const kit::Size page = scrollView_->frame().size;
  scrollView_->setContentSize({page.width * pageCount(), page.height});
}

int MainViewController::centerViewIndex() const {
  const double width = scrollView_->frame().width();
  if (width <= 0 || pageCount() == 0) return 0;
  const int index = static_cast<int>(std::floor((scrollView_->contentOffset().x - width / 2) / width)) + 1;
  return std::clamp(index, 0, pageCount() - 1);
}

void MainViewController::moveForward() {
  if (currentPage_ + 1 < pageCount()) moveToViewAtIndex(currentPage_ + 1, true);
}

void MainViewController::moveBack() {
  if (currentPage_ > 0) moveToViewAtIndex(currentPage_ - 1, true);
}

void MainViewController::moveToViewAtIndex(int index, bool animated) {
  if (index < 0 || index >= pageCount()) return;
  moveToIndex(index);
  const kit::Size page = scrollView_->frame().size;
  setScrollRectToVisible({page.width * index, 0, page.width, page.height}, animated);
}

void MainViewController::setScrollRectToVisible(const kit::Rect& rect, bool animated) {
  scrollView_->scrollRectToVisible(rect, animated);
}

void MainViewController::moveToIndex(int index) {
  currentPage_ = index;
  pageControl_->setCurrentPage(index);
  showPagesAround(index);
}

void MainViewController::spacePageControl() { moveToViewAtIndex(pageControl_->currentPage(), false); }

void MainViewController::layoutScrollViewSubviews() { showPagesAround(centerViewIndex()); }

void MainViewController::showPagesAround(int index) {
  enqueuePhotoViewAtIndex(index);
  loadScrollViewWithPage(index - 1);
  loadScrollViewWithPage(index);
  loadScrollViewWithPage(index + 1);
}

void MainViewController::enqueuePhotoViewAtIndex(int index) {
  for (int i = 0; i < static_cast<int>(subjectViews_.size()); ++i) {
    const auto& page = subjectViews_[static_cast<std::size_t>(i)];
    if (!page) continue;
    if (i >= index - 1 && i <= index + 1) {
      page->setTag(0);
    } else if (page->superview()) {
      page->prepareForReusue();
      page->removeFromSuperview();
    }
  }
}

std::shared_ptr<MainCookView> MainViewController::dequeuePhotoView() {
  for (auto& page : subjectViews_) {
    if (page && !page->superview()) return std::exchange(page, nullptr);
  }
  return nullptr;
}

void MainViewController::loadScrollViewWithPage(int page) {
  if (page < 0 || page >= pageCount()) return;
  const auto at = static_cast<std::size_t>(page);
  const kit::Size size = scrollView_->frame().size;
  if (!subjectViews_[at]) {
    std::shared_ptr<MainCookView> view = dequeuePhotoView();
    if (!view) {
      view = std::make_shared<MainCookView>(kit::Rect{{0, 0}, size});
      view->setDelegate(this);
    }
    subjectViews_[at] = std::move(view);
  }
  MainCookView& view = *subjectViews_[at];
  view.prepareCookItem(cookItems_[at], page);
  if (!view.superview()) scrollView_->addSubview(subjectViews_[at]);
  view.setFrame({size.width * page, 0, size.width, size.height});
}

void MainViewController::scrollViewDidScroll(kit::ScrollView&) {
  if (pageCount() == 0) return;
  pageControl_->setCurrentPage(centerViewIndex());
  layoutScrollViewSubviews();
}

void MainViewController::scrollViewDidEndDecelerating(kit::ScrollView&) { moveToIndex(centerViewIndex()); }

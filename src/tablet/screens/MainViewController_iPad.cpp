#include "tablet/screens/MainViewController_iPad.h"

#include <algorithm>
#include <cmath>

#include "kit/Clock.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "net/RecipeListReply.h"
#include "net/Reporting.h"
#include "store/DiskCache.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/MyBarButtonItem.h"
#include "ui/RetryView.h"
#include "ui/ScreenSetup.h"
#include "ui/TopStripPopover.h"

namespace {

constexpr int kEventShown = 112004;
constexpr int kEventRecipe = 112005;
constexpr int kEventAuthor = 112008;
constexpr int kEventCategories = 112012;
constexpr int kEventShake = 112013;
constexpr int kEventShoppingList = 112014;
constexpr int kEventFavourites = 112015;
constexpr int kEventSearch = 112025;
constexpr double kNavigationBarHeight = 44;
constexpr double kTabBarHeight = 60;
const kit::Color kBackground = kit::Color::grey(250 / 255.0);

void pushEvent(int event) { Reporting::sharedInstance().pushEvent(event, ""); }

}  // namespace

MainViewController_iPad::MainViewController_iPad() {
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::string("Lumora")));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItemWithTitle(
      "摇一摇", kit::Color::white(), lifeGuard(), [this] { iButtonPressed(); }));
  navigationItem().setRightBarButtonItem(
      MyBarButtonItem::navRightBarButtonItemWithTitle("更多", lifeGuard(), [this] { rightItemGop(); }));
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), "UpdateWhenEnterForeground",
      [this](const kit::Notification&) { updateWhenEnterForegroundNotification(); });
}

MainViewController_iPad::~MainViewController_iPad() {
  if (request_) request_->cancel();
}

// ---- views ------------------------------------------------------------------------------------------

void MainViewController_iPad::loadView() {
  const kit::Rect a = kit::Application::currentFrame();
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, a.width(), a.height()});
  root->setBackgroundColor(kBackground);

  const double rowY = (a.height() - kNavigationBarHeight - kTabBarHeight - kCardHeight) / 2;
  const kit::Rect row{0, rowY, a.width(), kCardHeight};
  scrollView_ = std::make_shared<kit::ScrollView>(row);
  scrollView_->setDelegate(this);
  scrollView_->setBackgroundColor(kit::Color::clear());
  scrollView_->setClipsToBounds(true);
  scrollView_->setCanCancelContentTouches(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setScrollEnabled(true);
  scrollView_->setPagingEnabled(false);
  root->addSubview(scrollView_);

  retryView_ = std::make_shared<kit::View>(row);
  retryView_->setBackgroundColor(kBackground);
  retryView_->setHidden(true);
  auto label = std::make_shared<kit::Label>(retryView_->bounds());
  label->setFont(kit::Font::boldSystem(17));
  label->setTextColor(kit::Color::grey(0.5));
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setText(kRetryText);
  retryView_->addSubview(label);
  retryView_->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
      lifeGuard(), [this](kit::GestureRecognizer&) { reloadResourceXml(); }));
  root->addSubview(retryView_);
  refreshFailedStrip_ = ui::makeRefreshFailedStrip(row.origin, row.width(), kBackground, lifeGuard(),
                                                   [this] { retryAfterRefreshFailed(); });
  root->addSubview(refreshFailedStrip_);

  activityView_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::White);
  activityView_->setCenter(row.center());
  root->addSubview(activityView_);
  setView(root);
}

void MainViewController_iPad::viewDidLoad() {
  pushEvent(kEventShown);
  initResourceXml();
}

void MainViewController_iPad::viewWillAppear(bool) {
  tabletShellHidesTabBar(false, true);
  // Pictures that failed while the service was down come when the user is back (the tab chosen
  // again, a pushed screen closed), not only with a tap on each card.
  for (const auto& card : subjectViews_)
    if (card && card->superview()) card->retryMissingPictures();
}

// ---- the settings popover ---------------------------------------------------------------------------

void MainViewController_iPad::rightItemGop() {
  auto panel = kit::ScreenFactory::make("MoreViewController_iPad");
  if (!panel) return;
  if (auto* more = dynamic_cast<MoreViewHost*>(panel.get())) more->setMoreViewDelegate(this);
  popoverController_ = presentTopStripPopover(std::make_shared<kit::NavigationController>(panel),
                                              {kPopoverWidth, kPopoverHeight}, view(), this);
}

// ---- the phone home's buttons -------------------------------------------------------------------------

void MainViewController_iPad::leftItemGo() {
  // The phone's category screen in the tablet's layout.
  auto make = kit::ScreenFactory::maker("ChefCookbookViewController");
  pushScreen(make ? make("ChefCookbookViewController_ipad") : nullptr);
  pushEvent(kEventCategories);
}

void MainViewController_iPad::iButtonPressed() { pushScreen("ShakeViewController", kEventShake); }
void MainViewController_iPad::shopping() { pushScreen("ListViewController", kEventShoppingList); }
void MainViewController_iPad::search() { pushScreen("SearchViewController", kEventSearch); }
void MainViewController_iPad::like() { pushScreen("MyCollectViewController", kEventFavourites); }

void MainViewController_iPad::pushScreen(const std::string& name, int event) {
  pushScreen(kit::ScreenFactory::has(name) ? kit::ScreenFactory::make(name) : nullptr);
  pushEvent(event);
}

void MainViewController_iPad::dismissPopoverView() {
  if (popoverController_) popoverController_->dismissPopoverAnimated(false);
}

// ---- loading ----------------------------------------------------------------------------------------

void MainViewController_iPad::showLoadFailure() {
  if (numberOfCookItems_ == 0) {
    retryView_->setHidden(false);
  } else {
    refreshFailedStrip_->setHidden(false);
  }
}

void MainViewController_iPad::retryAfterRefreshFailed() {
  refreshFailedStrip_->setHidden(true);
  reloadResourceXml();
}

void MainViewController_iPad::reloadResourceXml() {
  overlay_.show(view());
  initResourceXml();
}

void MainViewController_iPad::initResourceXml() {
  DiskCache& cache = DiskCache::sharedCache();
  const std::string wifiKey = md5(NetworkUtils::creatRequestWIFI(kServicePath));
  const std::string wwanKey = md5(NetworkUtils::creatRequestWWAN(kServicePath));
  const std::string key = cache.hasCacheForKey(wifiKey)   ? wifiKey
                          : cache.hasCacheForKey(wwanKey) ? wwanKey
                                                          : std::string();
  if (!key.empty() && numberOfCookItems_ == 0) {
    std::vector<CookItem> items;
    int total = 0;
    const auto text = cache.stringForKey(key);
    if (text && RecipeListReply::parseResourceXml(*text, items, total) == RecipeListReply::kSuccess && !items.empty()) {
      takeRecipes(std::move(items));
    } else {
      kit::logText(kit::LogLevel::Warning, "parse err");
      cache.removeCacheForKey(wifiKey);
      cache.removeCacheForKey(wwanKey);
    }
  }
  const auto url = NetworkUtils::creatRequestUrl(kServicePath);
  if (!url) {
    // Offline the retry's overlay comes down at once: the panel and the alert say what to do.
    overlay_.hide();
    showLoadFailure();
    showAlertWithNoNetwork(false);
    backFromBackground_ = false;  // a return that finds no network starts no fetch
    return;
  }
  if (request_) request_->cancel();
  if (numberOfCookItems_ == 0 && !overlay_.isShown()) overlay_.show(view());
  request_ = createRequest(
      *url,
      [this](kit::HttpRequest& r) {
        resRequestDidFinish(r);
        backFromBackground_ = false;  // a return from the background lasts until its fetch ends
      },
      [this](kit::HttpRequest& r) {
        resRequestDidFail(r);
        backFromBackground_ = false;
      },
      kRequestTimeoutSeconds);
  request_->setRetriesOnTimeout(1);
  request_->start(lifeGuard());
}

void MainViewController_iPad::resRequestDidFinish(kit::HttpRequest& request) {
  overlay_.hide();
  activityView_->stopAnimating();
  if (request.responseStatusCode() != 200 || request.error()) return showLoadFailure();
  retryView_->setHidden(true);
  std::vector<CookItem> items;
  int total = 0;
  const std::string body = request.responseString();
  if (RecipeListReply::parseResourceXml(body, items, total) != RecipeListReply::kSuccess || items.empty()) {
    // A reply that holds no recipe leaves an empty home the same way out as a failed request.
    kit::logText(kit::LogLevel::Warning, "parse err");
    return showLoadFailure();
  }
  refreshFailedStrip_->setHidden(true);
  DiskCache::sharedCache().setString(md5(request.url()), body, DiskCache::kRecipeListLifetime);
  if (numberOfCookItems_ == 0) return takeRecipes(std::move(items));
  // Kept as it has always been: the clock cannot run back past the last background time, so
  // this guard never stops a replacement.
  if (mayReplaceShownRow() && items.front().cbId != cookItems_.front().cbId) takeRecipes(std::move(items));
}

bool MainViewController_iPad::mayReplaceShownRow() const {
  if (!backFromBackground_ || !mainViewLastTime) return true;
  return kit::secondsSince1970() - mainViewLastTime() >= 0;
}

void MainViewController_iPad::takeRecipes(std::vector<CookItem> items) {
  cookItems_ = std::move(items);
  numberOfCookItems_ = count();
  setupViews();
}

void MainViewController_iPad::resRequestDidFail(kit::HttpRequest& request) {
  showLoadFailure();
  if (request.responseStatusCode() != 200) reloadOnReachabilityChange_ = true;
  overlay_.hide();
  activityView_->stopAnimating();
  // Over a row shown the strip tells the failure; the alert would tell it twice.
  if (numberOfCookItems_ == 0) showAlertWhenFail();
}

void MainViewController_iPad::networkReachabilityNotification() {
  if (!reloadOnReachabilityChange_) return;
  initResourceXml();
  reloadOnReachabilityChange_ = false;
}

void MainViewController_iPad::updateWhenEnterForegroundNotification() {
  backFromBackground_ = true;
  initResourceXml();
}

// ---- opening a recipe or its author -------------------------------------------------------------------

void MainViewController_iPad::pushScreen(const std::shared_ptr<kit::ViewController>& screen) {
  if (screen && navigationController()) navigationController()->pushViewController(screen, true);
}

void MainViewController_iPad::mainCookView(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= count()) return;
  auto screen = kit::ScreenFactory::make("CookbookDetailViewController");
  if (auto* detail = dynamic_cast<CookItemScreen*>(screen.get())) detail->setupViewWithCookItem(cookItems_[itemIndex]);
  pushScreen(screen);
  pushEvent(kEventRecipe);
}

void MainViewController_iPad::mainCookViewUser(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= count()) return;
  const CookItem& item = cookItems_[static_cast<std::size_t>(itemIndex)];
  kit::log(kit::LogLevel::Debug, "author %s", item.userName.c_str());
  auto screen = kit::ScreenFactory::make("ChefUserViewController_ipad");
  pushScreen(screen);
  if (auto* author = dynamic_cast<UidScreen*>(screen.get())) author->setupWithUid(item.userId);
  pushEvent(kEventAuthor);
}

// ---- the card row -----------------------------------------------------------------------------------

void MainViewController_iPad::setupViews() {
  for (auto& card : subjectViews_)
    if (card) card->removeFromSuperview();
  subjectViews_.assign(cookItems_.size(), nullptr);
  scrollView_->setPagingEnabled(count() >= 3);
  setupScrollViewContentSize();
  moveToViewAtIndex(centerViewIndex(), false);
}

void MainViewController_iPad::setupScrollViewContentSize() {
  if (count() < 3)
    scrollView_->setContentSize({scrollView_->frame().width() + 1, kCardHeight});
  else
    scrollView_->setContentSize({kStride * count() + kMargin, kCardHeight});
}

int MainViewController_iPad::centerViewIndex() const {
  const double x = scrollView_->contentOffset().x;
  return static_cast<int>(std::floor((x - kCardWidth / 2) / kCardWidth)) + 1;
}

void MainViewController_iPad::moveForward() {
  const int target = centerViewIndex() + 1;
  if (target >= 0 && target < count()) scrollToPage(target);
}

void MainViewController_iPad::moveBack() {
  const int target = centerViewIndex() - 1;
  if (target >= 0 && target < count()) scrollToPage(target);
}

void MainViewController_iPad::scrollToPage(int page) {
  // Scrolling lays the row out (scrollViewDidScroll); the move settles the cards once it is there.
  const double maxX = std::max(0.0, scrollView_->contentSize().width - scrollView_->frame().width());
  scrollView_->setContentOffset({std::min(kStride * page, maxX), 0}, false);
  moveToViewAtIndex(page, false);
}

void MainViewController_iPad::moveToViewAtIndex(int index, bool) {
  pageIndex_ = index;
  loadScrollViewWithPage(index - 1);
  loadScrollViewWithPage(index);
  loadScrollViewWithPage(index + 1);
  layoutScrollViewSubviews();
}

MainViewController_iPad::PageRange MainViewController_iPad::laidOutPages() const {
  // The pages around the centre, and every page the row shows: the centre counts cards 370 points
  // apart while they stand 383 apart, so far along the row a page in view can lie past centre + 2.
  const double x = scrollView_->contentOffset().x;
  const int firstInView = static_cast<int>(std::floor(x / kStride));
  const int lastInView = static_cast<int>(std::ceil((x + scrollView_->frame().width() - kMargin) / kStride)) - 1;
  return {std::max({0, std::min(pageIndex_ - 1, firstInView)}),
          std::min(count() - 1, std::max(pageIndex_ + 2, lastInView))};
}

void MainViewController_iPad::layoutScrollViewSubviews() {
  const PageRange pages = laidOutPages();
  for (int j = pages.first; j <= pages.last; ++j) {
    const auto& card = subjectViews_[static_cast<std::size_t>(j)];
    // A page whose card left the row (or never had one) gets one back before it is placed.
    if (!card || !card->superview()) loadScrollViewWithPage(j);
    subjectViews_[static_cast<std::size_t>(j)]->setFrame({kStride * j + kMargin, 0, kCardWidth, kCardHeight});
  }
}

void MainViewController_iPad::enqueuePhotoViewAtIndex(int index) {
  // Only cards the layout pass leaves out go: a card it places stays on the row.
  const PageRange placed = laidOutPages();
  for (std::size_t k = 0; k < subjectViews_.size(); ++k) {
    const auto& card = subjectViews_[k];
    if (!card) continue;
    const int page = static_cast<int>(k);
    if (page >= index - 1 && page <= index + 1) {
      card->setTag(0);
    } else if (card->superview() && (page < placed.first || page > placed.last)) {
      card->prepareForReusue();
      card->removeFromSuperview();
    }
  }
}

std::shared_ptr<MainCookView_iPad> MainViewController_iPad::dequeuePhotoView() {
  for (std::size_t k = 0; k < subjectViews_.size(); ++k) {
    auto& card = subjectViews_[k];
    if (card && !card->superview()) {
      card->setTag(static_cast<int>(k));
      return card;
    }
  }
  return nullptr;
}

void MainViewController_iPad::loadScrollViewWithPage(int page) {
  if (page < 0 || page >= count()) return;
  auto& slot = subjectViews_[static_cast<std::size_t>(page)];
  if (!slot) {
    if (auto spare = dequeuePhotoView()) std::swap(subjectViews_[static_cast<std::size_t>(spare->tag())], slot);
  }
  if (!slot) {
    slot = std::make_shared<MainCookView_iPad>(kit::Rect{kMargin, 0, kCardWidth, kCardHeight});
    slot->setDelegate(this);
  }
  slot->prepareCookItem(cookItems_[static_cast<std::size_t>(page)], page);
  if (!slot->superview()) scrollView_->addSubview(slot);
}

void MainViewController_iPad::scrollViewDidScroll(kit::ScrollView&) {
  const int index = centerViewIndex();
  if (index >= 0 && index < count()) pageIndex_ = index;
  // Also while the centre stays: a page may come into view at the row's edge.
  layoutScrollViewSubviews();
}

void MainViewController_iPad::scrollViewDidEndDecelerating(kit::ScrollView&) {
  const int index = centerViewIndex();
  if (index < 0 || index >= count()) return;
  moveToViewAtIndex(index, true);
  layoutScrollViewSubviews();
}

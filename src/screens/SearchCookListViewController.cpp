#include "screens/SearchCookListViewController.h"

#include <cstdio>

#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenFactory.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"
#include "ui/MyBarButtonItem.h"
#include "kit/ui/Application.h"
#include "ui/LeveyTabBarSupport.h"
#include "ui/PTTabBarController.h"
#include "ui/ScreenSetup.h"

SearchCookListViewController::SearchCookListViewController(std::string nibName)
    : CookbookListViewController(std::move(nibName)) {
  setHasRefreshHeader(true);
  setHasSpinner(true);
}

void SearchCookListViewController::viewDidLoad() {
  CookbookListViewController::viewDidLoad();
  navigationItem().setTitleView(MyBarButtonItem::titleView(std::nullopt));
  navigationItem().setLeftBarButtonItem(MyBarButtonItem::navLeftBarButtonItem(lifeGuard(), [this] { goBack(); }));
}

void SearchCookListViewController::viewWillAppear(bool animated) {
  CookbookListViewController::viewWillAppear(animated);
  navigationItem().setTitleView(MyBarButtonItem::titleView(keyword_));
  if (auto* tabs = PTTabBarController::of(*this)) tabs->setHidesBottomBarWhenPushed(true);
  tabletShellHidesTabBar(true, true);
}

bool SearchCookListViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  if (kit::Device::isTablet()) return kit::isLandscape(o);
  return o == kit::Orientation::Portrait;
}

unsigned SearchCookListViewController::supportedInterfaceOrientations() { return kit::OrientationMask::Portrait; }

void SearchCookListViewController::goBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void SearchCookListViewController::imageTextGridClicked(ImageTextGrid& grid) {
  const int index = grid.index();
  if (index < 0 || index >= static_cast<int>(items().size())) return;
  auto detail = kit::ScreenFactory::make("CookbookDetailViewController");
  auto* nav = navigationController();
  if (!detail || !nav) return;  // no detail screen in this build: the tap opens nothing
  if (auto* screen = dynamic_cast<CookItemScreen*>(detail.get())) {
    screen->setupViewWithCookItem(items()[static_cast<std::size_t>(index)]);
  }
  nav->pushViewController(detail, true);
}

void SearchCookListViewController::pullDownToRefresh() {
  setIsLoadingNew(true);
  clearItems();
  tableView().reloadData();
  setupWithKeyword(keyword_, 0, pageSize());
  spinner().stopAnimating();
}

void SearchCookListViewController::pullUpToRefresh() {
  if (!canLoadMore()) return;
  setIsLoadingMore(true);
  tableView().reloadData();
  setupWithKeyword(keyword_, static_cast<int>(items().size()), pageSize());
}

void SearchCookListViewController::setupWithKeyword(const std::string& keyword) {
  setIsLoadingNew(true);
  keyword_ = keyword;
  setupWithKeyword(keyword_, 0, pageSize());
  if (isLoadingNew()) spinner().startAnimating();  // not when the page already ended offline
}

void SearchCookListViewController::setupWithKeyword(const std::string& keyword, int pageFrom, int pageSize) {
  auto url = NetworkUtils::creatRequestUrl(pagePath(keyword, pageFrom, pageSize));
  if (!url || NetworkUnit::sharedInstance().networkStatus() == NetworkUnit::kNone) {
    showAlertWithNoNetwork();
    // The page that cannot be asked for ends here (a flag left set would refuse every later page),
    // and an empty list says it failed rather than that nothing was found.
    endLoadingWithFailure();
    return;
  }
  requestCookBook(*url, false);
}

std::string SearchCookListViewController::pagePath(const std::string& keyword, int pageFrom, int pageSize) {
  // Every character outside the unreserved set is escaped, "&" and "=" included, so that a keyword
  // can never add or change a query key.
  return "API/vanu_cookbook/get_cookbook_list_by_keyword.php?keyword=" + URLEncodedString(keyword) +
         "&s=" + std::to_string(pageFrom) + "&l=" + std::to_string(pageSize);
}

#include "ui/ChefCookListViewController.h"

#include <cstdio>

#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "model/StringHelper.h"
#include "net/NetworkUnit.h"
#include "net/NetworkUtils.h"

ChefCookListViewController::ChefCookListViewController(std::string nibName)
    : CookbookListViewController(std::move(nibName)) {
  setHasSpinner(true);
  setHasRefreshHeader(true);
  setFailshowDone(true);  // a failed page ends silently on these pages
  setXmlDefaultTimeoutInterval(kCacheLifetimeSeconds);
}

// The tablet shows its category pages in landscape, either way round; the phone keeps them upright.
bool ChefCookListViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return (orientationsOfIdiom() & kit::orientationMask(o)) != 0;
}

bool ChefCookListViewController::shouldAutorotate() {
  kit::logText(kit::LogLevel::Debug, "shouldAutorotate");
  return kit::Device::isTablet();
}

unsigned ChefCookListViewController::supportedInterfaceOrientations() {
  kit::logText(kit::LogLevel::Debug, "supportedInterfaceOrientations");
  return orientationsOfIdiom();
}

unsigned ChefCookListViewController::orientationsOfIdiom() {
  return kit::Device::isTablet() ? kit::OrientationMask::Landscape : kit::OrientationMask::Portrait;
}

std::string ChefCookListViewController::servicePath(const std::string& chefType, int pageFrom, int pageSize) {
  return "API/vanu_cookbook/get_cookbook_by_chef.php?chef=" + URLEncodedString(chefType) +
         "&s=" + std::to_string(pageFrom) + "&l=" + std::to_string(pageSize);
}

void ChefCookListViewController::pullDownToRefresh() {
  setIsLoadingNew(true);
  setupWithChefType(chefType_, 0, pageSize(), kFromNetwork);
  spinner().stopAnimating();
}

void ChefCookListViewController::pullUpToRefresh() {
  if (!canLoadMore()) return;
  setIsLoadingMore(true);
  tableView().reloadData();  // the load-more row turns to its loading state
  setupWithChefType(chefType_, static_cast<int>(items().size()), pageSize(), kFromNetwork);
  spinner().stopAnimating();
}

void ChefCookListViewController::imageTextGridClicked(ImageTextGrid& grid) {
  const int index = grid.index();
  if (index < 0 || index >= static_cast<int>(items().size())) return;
  if (auto* d = delegate_.get()) d->didSelelctCookbook(items()[static_cast<std::size_t>(index)]);
}

void ChefCookListViewController::cleanDataSource() {
  clearItems();
  clearIcons();
  tableView().reloadData();
}

void ChefCookListViewController::setupWithChefType(const std::string& chefType) {
  setIsLoadingNew(true);
  chefType_ = chefType;
  setupWithChefType(chefType_, 0, pageSize(), kCacheFirst);
}

void ChefCookListViewController::setupWithChefType(const std::string& chefType, int pageFrom, int size,
                                                   int cachePolicy) {
  const std::string path = servicePath(chefType, pageFrom, size);
  const std::optional<std::string> url = NetworkUtils::creatRequestUrl(path);

  if (!url || NetworkUnit::sharedInstance().networkStatus() == NetworkUnit::kNone) {
    if (isLoadingMore() || (isLoadingNew() && !items().empty())) showAlertWithNoNetwork();
    // The all-recipes page would have refreshed its cached copy: that refresh failed too.
    endPageOffline(path, cachePolicy == kCacheFirst && chefType.empty());
    return;
  }
  if (cachePolicy == kCacheFirst) {
    if (showCachedPage(path)) {
      // Only the all-recipes page looks for a newer list; a category keeps its page until the cache
      // entry expires or the user pulls.
      if (chefType.empty()) requestAndCacheInbackground(*url);
    } else {
      requestCookBook(*url, true);
    }
    kit::log(kit::LogLevel::Debug, "chefType url %s", url->c_str());
  } else if (cachePolicy == kFromNetwork) {
    requestCookBook(*url, true);
  }
}

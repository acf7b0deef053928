#pragma once
// One page of the category screen: the paged recipe grid of one category, or of every recipe when
// its chef type is empty. It shows a cached reply first when it has one (three days), with a spinner
// and a pull-to-refresh header, never alerts a failed request, and hands a tapped recipe to its
// delegate. Only the all-recipes page refreshes its cached reply in the background.

#include <string>

#include "kit/ui/Guarded.h"
#include "model/CookItem.h"
#include "ui/CookbookListViewController.h"

class ChefCookbookNavigationDelegate {
 public:
  virtual ~ChefCookbookNavigationDelegate() = default;
  virtual void didSelelctCookbook(const CookItem& /*item*/) {}
};

class ChefCookListViewController : public CookbookListViewController {
 public:
  static constexpr double kCacheLifetimeSeconds = 259200;
  enum CachePolicy : int { kFromNetwork = 1, kCacheFirst = 2 };

  explicit ChefCookListViewController(std::string nibName = kNibName);

  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;

  void pullDownToRefresh() override;
  void pullUpToRefresh() override;
  void imageTextGridClicked(ImageTextGrid& grid) override;

  void cleanDataSource();
  // A first page of this category (an empty text: every recipe), from the cache when it has one.
  void setupWithChefType(const std::string& chefType);
  // One page: policy 2 shows the cached reply when there is one, else fetches; policy 1 fetches.
  void setupWithChefType(const std::string& chefType, int pageFrom, int pageSize, int cachePolicy);
  // The page's address on the service path (the chef type escaped).
  static std::string servicePath(const std::string& chefType, int pageFrom, int pageSize);

  const std::string& chefType() const { return chefType_; }
  kit::Guarded<ChefCookbookNavigationDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<ChefCookbookNavigationDelegate> delegate) { delegate_ = delegate; }

 private:
  // Both landscape orientations on the tablet, upright on the phone.
  static unsigned orientationsOfIdiom();

  std::string chefType_;
  kit::Guarded<ChefCookbookNavigationDelegate> delegate_;
};

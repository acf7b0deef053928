#pragma once
// The category screen ("Lumora.分类"): a menu of the eight recipe categories over a paging view with
// one recipe list page per category. Pages are made when first needed (the shown page and its
// neighbours), each posting its category's statistics event then. A tapped recipe opens the detail
// screen. A category chosen from the menu opens at its top, wherever its list was left. Back from the
// background, the "全部" page (when made) loads afresh. Portrait only.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "ui/ChefCookListViewController.h"
#include "ui/HorizMenu.h"
#include "ui/PagePhotosView.h"

class ChefCookbookViewController : public kit::ViewController,
                                   public HorizMenuDataSource,
                                   public HorizMenuDelegate,
                                   public PagePhotosDataSource,
                                   public PagePhotosDelegate,
                                   public ChefCookbookNavigationDelegate {
 public:
  static constexpr int kEventShown = 112016;
  static constexpr double kMenuHeight = 35;

  explicit ChefCookbookViewController(std::string nibName = "ChefCookbookViewController");
  ~ChefCookbookViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return false; }
  unsigned supportedInterfaceOrientations() override;
  void goBack();

  // Menu.
  kit::Image selectedItemImageForMenu(HorizMenu&) override;
  kit::Image backgroundImageForMenu(HorizMenu&) override;
  int numberOfItemsForMenu(HorizMenu&) override { return static_cast<int>(items_.size()); }
  std::string titleForItemAtIndex(HorizMenu&, int index) override;
  void itemSelectedAtIndex(HorizMenu&, int index) override;

  // Pages.
  int numberOfPages() override { return static_cast<int>(items_.size()); }
  std::shared_ptr<kit::View> pageViewAtIndex(int index) override;
  void pageViewDidChanged(int page, kit::ScrollView& scrollView) override;
  using PagePhotosDelegate::pageViewDidChanged;

  void didSelelctCookbook(const CookItem& item) override;
  void updateWhenEnterForeground();
  void setupViewControllers();
  // Posts the statistics event of a category title (nothing for other titles).
  static void tongji(const std::string& title);

  const std::vector<std::string>& items() const { return items_; }
  // The list page of each category, null until made.
  const std::vector<std::shared_ptr<ChefCookListViewController>>& viewControllers() const { return viewControllers_; }
  HorizMenu& menuBar() { return *menuBar_; }
  PagePhotosView& scrollPageView() { return *scrollPageView_; }

 private:
  // The list of the category at `index` back at its top (nothing for a page not made yet).
  void showListFromTop(int index);

  std::vector<std::string> items_;
  std::vector<std::shared_ptr<ChefCookListViewController>> viewControllers_;
  std::shared_ptr<HorizMenu> menuBar_;
  std::shared_ptr<PagePhotosView> scrollPageView_;
};

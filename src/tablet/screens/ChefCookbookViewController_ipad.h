#pragma once
// The root of the tablet's second tab: the category screen adapted to its tab. No back button, the
// top bar painted with "MenuBar_ipad.png", the tab bar shown whenever it appears, landscape only.
// A recipe chosen on any category page opens its detail screen on this tab's stack.

#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "ui/ChefCookbookViewController.h"

class ChefCookbookViewController_ipad : public ChefCookbookViewController {
 public:
  explicit ChefCookbookViewController_ipad(std::string nibName = "ChefCookbookViewController_ipad");

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override { return kit::isLandscape(o); }
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;

  kit::ImageView* topBarView() const { return topBarView_.get(); }

 private:
  std::shared_ptr<kit::ImageView> topBarView_;
};

/*
 * Adapts the category screen to a tablet tab by running the base class's step first in each view
 * callback and then adding or undoing something of its own.
 */
#include "tablet/screens/ChefCookbookViewController_ipad.h"

#include "kit/Log.h"
#include "kit/ui/Pictures.h"
#include "ui/LeveyTabBarSupport.h"

ChefCookbookViewController_ipad::ChefCookbookViewController_ipad(std::string nibName)
    : ChefCookbookViewController(std::move(nibName)) {}

void ChefCookbookViewController_ipad::loadView() {
  ChefCookbookViewController::loadView();
  // The bar above the category menu, as wide as the screen and as high as the menu.
  topBarView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, view().frame().width(), kMenuHeight});
  // Index 0 places the bar before the subviews the base class has already added, so that it lies
  // behind the menu and does not cover it.
  view().insertSubview(topBarView_, 0);
}

void ChefCookbookViewController_ipad::viewDidLoad() {
  ChefCookbookViewController::viewDidLoad();
  // Has to follow the base viewDidLoad, or a button set there would stay.
  navigationItem().setLeftBarButtonItem(nullptr);
  topBarView_->setBackgroundPattern(kit::imageNamed("MenuBar_ipad.png"));
}

void ChefCookbookViewController_ipad::viewWillAppear(bool animated) {
  ChefCookbookViewController::viewWillAppear(animated);
  // Asked for at each appearance, because pages such as the chef's hide the shell's one tab bar
  // when they appear.
  tabletShellHidesTabBar(false, true);
}

bool ChefCookbookViewController_ipad::shouldAutorotate() {
  kit::logText(kit::LogLevel::Debug, "shouldAutorotate");
  return true;
}

unsigned ChefCookbookViewController_ipad::supportedInterfaceOrientations() {
  kit::logText(kit::LogLevel::Debug, "supportedInterfaceOrientations");
  return kit::OrientationMask::Landscape;
}

/*
 * Builds a scrolling page whose bar lives inside the scrolled content and is moved on every
 * scroll, so it seems to stand still. loadView makes the scroll view, viewDidLoad makes this
 * object its delegate, and addBar needs both the view and the scroll view to exist. The bar is
 * found again by its tag, not kept in a field. The bar's button and the back key both end in the
 * subclass's goBack.
 */
#include "screens/FullScreenPageViewController.h"

#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "screens/CookbookDetailViewController.h"
#include "screens/PrepareShowViewController.h"

FullScreenPageViewController::FullScreenPageViewController(std::string nibName)
    : kit::ViewController(std::move(nibName)) {}

void FullScreenPageViewController::loadView() {
  kit::ViewController::loadView();
  scrollView_ = std::make_shared<kit::ScrollView>(view().bounds());
  scrollView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  view().addSubview(scrollView_);
}

void FullScreenPageViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  scrollView_->setDelegate(this);
  scrollView_->setBackgroundColor(kit::Color::rgb(252, 248, 239));
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The back key (Escape on the desktop) leaves as the bar's back button does.
  kit::keys::onBackKey(*this, [this] { goBack(); });
}

void FullScreenPageViewController::scrollViewDidScroll(kit::ScrollView& scroller) {
  if (&scroller != scrollView_.get()) return;
  kit::View* bar = scroller.viewWithTag(kBarTag);
  // A tag search can return the view it starts from; moving the scroller itself would shift the
  // whole page.
  if (!bar || bar == &scroller) return;
  kit::Rect f = bar->frame();
  // With the content scrolled by 120, y = 120 in content coordinates is the top edge on screen.
  f.origin.y = scroller.contentOffset().y;
  bar->setFrame(f);
}

void FullScreenPageViewController::addBar(const std::string& title) {
  auto bar = PrepareShowViewController::CustomNavgationBar({0, 0, view().bounds().width(), kBarHeight}, lifeGuard(),
                                                           title, [this] { goBack(); });
  bar->setTag(kBarTag);
  // Added last, the bar lies over the content already there, so subclasses add theirs first.
  scrollView_->addSubview(bar);
}

unsigned FullScreenPageViewController::supportedInterfaceOrientations() {
  return kit::OrientationMask::Portrait | kit::OrientationMask::Landscape;
}

bool FullScreenPageViewController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return o != kit::Orientation::PortraitUpsideDown;
}

void FullScreenPageViewController::willRotateToInterfaceOrientation(kit::Orientation, double) {
  // Both bars are shown again before the post, while this screen is still in the navigation stack
  // that the post may unwind.
  if (auto* app = kit::Application::shared()) app->setStatusBarHidden(false);
  if (kit::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
  kit::NotificationCenter::defaultCenter().post(CookbookDetailViewController::kPopToFinalPage);
}

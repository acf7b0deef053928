/*
 * Shows one of several child controllers at a time above a tab bar. The constructor builds the
 * container, the transition view and the bar, loadView nests them, and viewDidLoad shows tab 0. A
 * selection, whether made through setSelectedIndex or reported by the bar, ends in
 * displayViewAtIndex, which swaps the child's view inside the transition view. Layout after a
 * rotation follows tabBarHidden_. The bar and viewControllers_ must keep the same order, because
 * tabs pass between them by index.
 */
#include "tablet/shell/LeveyTabBarController.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"

namespace {

const kit::Color kContainerColour = kit::Color::grey(250 / 255.0);
const kit::Color kGroupTableColour = kit::Color::rgb(197, 204, 212);

}  // namespace

LeveyTabBarController::LeveyTabBarController(std::vector<std::shared_ptr<kit::ViewController>> viewControllers,
                                             const std::vector<TabImageDic>& imageArray)
    : viewControllers_(std::move(viewControllers)) {
  for (auto& vc : viewControllers_) addChildViewController(vc);
  // The views are made here rather than in loadView, so tabBar() and transitionView() can be used
  // before the view loads. With a 1024 x 748 frame the content is 688 high and the bar starts at y
  // = 688.
  const kit::Size size = containerSize();
  kit::log(kit::LogLevel::Debug, "application frame %.0f x %.0f", size.width, size.height);
  containerView_ = std::make_shared<kit::View>(kit::Rect{0, 0, size.width, size.height});
  transitionView_ = std::make_shared<kit::View>(kit::Rect{0, 0, size.width, size.height - kBarHeight});
  transitionView_->setBackgroundColor(kGroupTableColour);
  tabBar_ = std::make_shared<LeveyTabBar>(kit::Rect{0, size.height - kBarHeight, size.width, kBarHeight}, imageArray);
  tabBar_->setDelegate(this);
  setLeveyTabBarController(this);
}

// The bar is held by shared pointer and could outlive the controller, so its link back is cut
// here.
LeveyTabBarController::~LeveyTabBarController() { tabBar_->setDelegate(nullptr); }

kit::Size LeveyTabBarController::containerSize() { return kit::Application::currentFrame().size; }

void LeveyTabBarController::loadView() {
  containerView_->setBackgroundColor(kContainerColour);
  containerView_->addSubview(transitionView_);
  containerView_->addSubview(tabBar_);
  setView(containerView_);
}

// selectedIndex_ is already 0, but the transition view is still empty, so displayViewAtIndex does
// not take its early return and the first child is really shown.
void LeveyTabBarController::viewDidLoad() { setSelectedIndex(0); }

// ---- rotation ---------------------------------------------------------------------------------------

bool LeveyTabBarController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) { return kit::isLandscape(o); }

unsigned LeveyTabBarController::supportedInterfaceOrientations() { return kit::OrientationMask::Landscape; }

void LeveyTabBarController::willRotateToInterfaceOrientation(kit::Orientation to, double seconds) {
  // Posted first and synchronously: observers (the voice panel) turn with the same animation.
  kit::NotificationCenter::defaultCenter().post(
      kWillRotateNotification, {}, {{"toInterfaceOrientation", static_cast<int>(to)}, {"duration", seconds}});
  rotateToInterfaceOrientation(to);
}

void LeveyTabBarController::rotateToInterfaceOrientation(kit::Orientation to) {
  // A portrait target leaves the layout as it is.
  if (!kit::isLandscape(to)) return;
  const kit::Size size = containerSize();
  kit::log(kit::LogLevel::Debug, "application frame %.0f x %.0f", size.width, size.height);
  // Only the size changes. It must be set before layoutForHiddenState, which works from the
  // container's bounds.
  containerView_->setFrame({containerView_->frame().x(), containerView_->frame().y(), size.width, size.height});
  layoutForHiddenState();
}

// Places both parts from the container's bounds and tabBarHidden_. At a height of 748 a shown bar
// sits at y = 688 below 688 points of content; a hidden one is parked just under the bottom edge,
// at y = 748, and the content takes the full height.
void LeveyTabBarController::layoutForHiddenState() {
  const kit::Rect f = containerView_->bounds();
  if (tabBarHidden_) {
    transitionView_->setFrame({0, 0, f.width(), f.height()});
    tabBar_->setFrame({0, f.height(), f.width(), kBarHeight});
  } else {
    transitionView_->setFrame({0, 0, f.width(), f.height() - kBarHeight});
    tabBar_->setFrame({0, f.height() - kBarHeight, f.width(), kBarHeight});
  }
}

// ---- the bar ----------------------------------------------------------------------------------------

void LeveyTabBarController::setTabBarTransparent(bool yes) {
  const kit::Rect b = containerView_->bounds();
  // When transparent, the content takes the full height and runs beneath the bar, which loadView
  // adds after it.
  transitionView_->setFrame(yes ? b : kit::Rect{0, 0, b.width(), b.height() - kBarHeight});
  tabBarTransparent_ = yes;
}

void LeveyTabBarController::hidesTabBar(bool hide, bool animated) {
  if (tabBarHidden_ == hide) return;
  tabBarHidden_ = hide;
  const double height = view().frame().height();
  const double target = hide ? height : height - kBarHeight;
  // The new state is already stored; a bar that stands at its target must not be shifted a second
  // time, since the move below is relative.
  if (tabBar_->frame().y() == target) return;
  auto move = [this, hide] {
    kit::Rect bar = tabBar_->frame();
    bar.origin.y += hide ? kBarHeight : -kBarHeight;
    tabBar_->setFrame(bar);
    kit::Rect content = transitionView_->frame();
    // The content ends where the moved bar begins: hiding at a height of 748 takes the bar from
    // 688 to 748 and the content to 748.
    content.size.height = bar.y();
    transitionView_->setFrame(content);
  };
  if (animated)
    kit::View::animate(kHideSeconds, move);
  else
    move();
}

// ---- selection --------------------------------------------------------------------------------------

kit::ViewController* LeveyTabBarController::selectedViewController() const {
  return selectedIndex_ < viewControllers_.size() ? viewControllers_[selectedIndex_].get() : nullptr;
}

void LeveyTabBarController::setSelectedIndex(unsigned index) {
  displayViewAtIndex(index);
  // The bar reports back through tabBarDidSelectIndex, so the tab is displayed a second time: a
  // stack there goes back to its root, as it always has.
  tabBar_->selectTabAtIndex(static_cast<int>(index));
}

bool LeveyTabBarController::tabBarShouldSelectIndex(LeveyTabBar&, int index) {
  auto* d = delegate_.get();
  // With no delegate, or no controller at that index, the answer is yes; an index out of range is
  // dropped later, when it comes to displaying it.
  if (!d || index < 0 || index >= static_cast<int>(viewControllers_.size())) return true;
  return d->tabBarControllerShouldSelectViewController(*this, *viewControllers_[static_cast<std::size_t>(index)]);
}

void LeveyTabBarController::tabBarDidSelectIndex(LeveyTabBar&, int index) {
  if (index >= 0) displayViewAtIndex(static_cast<unsigned>(index));
}

void LeveyTabBarController::displayViewAtIndex(unsigned index) {
  if (index >= viewControllers_.size()) return;
  kit::ViewController& vc = *viewControllers_[index];
  // Choosing the tab already shown swaps nothing and does not tell the delegate; a navigation
  // stack only goes back to its root.
  if (index == selectedIndex_ && !transitionView_->subviews().empty()) {
    if (auto* nav = dynamic_cast<kit::NavigationController*>(&vc)) nav->popToRootViewController(true);
    return;
  }
  // The screen shown until now, if any, hears that it goes.
  kit::ViewController* before = transitionView_->subviews().empty() ? nullptr : selectedViewController();
  // This happens when one controller stands at two positions; it must not be told to leave and to
  // appear in the same swap.
  if (before == &vc) before = nullptr;
  // Read once, so that each begin call below gets its matching end call even if visibility changes
  // during the swap.
  const bool onScreen = isVisible();
  if (onScreen) {
    if (before) before->beginAppearanceTransition(false, false);
    vc.beginAppearanceTransition(true, false);
  }
  // Changed only after the outgoing screen was looked up through the old index, and before the new
  // view is fetched and the delegate told, so both find the new selection.
  selectedIndex_ = index;
  while (!transitionView_->subviews().empty()) transitionView_->subviews().back()->removeFromSuperview();
  auto shown = vc.viewPtr();
  shown->setFrame(transitionView_->bounds());
  // The shown stack follows the transition view as the bar hides and shows.
  shown->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  transitionView_->addSubview(shown);
  if (onScreen) {
    if (before) before->endAppearanceTransition();
    vc.endAppearanceTransition();
  }
  if (auto* d = delegate_.get()) d->tabBarControllerDidSelectViewController(*this, vc);
}

// ---- adding and removing tabs -------------------------------------------------------------------------

void LeveyTabBarController::removeViewControllerAtIndex(unsigned index) {
  if (index >= viewControllers_.size()) return;
  auto& vc = viewControllers_[index];
  // The check keeps a view that was never loaded from being loaded just to be removed.
  if (vc->isViewLoaded()) vc->view().removeFromSuperview();
  vc->removeFromParentViewController();
  // vc refers into the vector, so everything done through it has to come before the erase.
  viewControllers_.erase(viewControllers_.begin() + index);
  tabBar_->removeTabAtIndex(static_cast<int>(index));
}

void LeveyTabBarController::insertViewController(std::shared_ptr<kit::ViewController> vc, const TabImageDic& dic,
                                                 unsigned index) {
  // An index equal to the count is allowed and appends the tab, unlike in
  // removeViewControllerAtIndex.
  if (!vc || index > viewControllers_.size()) return;
  // Must come before the insert, whose move leaves vc empty.
  addChildViewController(vc);
  viewControllers_.insert(viewControllers_.begin() + index, std::move(vc));
  tabBar_->insertTabWithImageDic(dic, index);
}

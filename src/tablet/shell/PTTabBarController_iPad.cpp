/*
 * Puts a custom bar in place of the platform's tab bar: a background strip holding a second view,
 * which carries the buttons and is shifted to position them. viewDidLoad builds both, and from
 * then on placeBar sets their frames for showing, hiding and rotating alike. A tap goes through
 * onClick to setSelectedIndex, which updates the base class and then has switchButton repaint the
 * buttons. hidesTabBar_ keeps the wanted state, so that a rotation can restore it.
 */
#include "tablet/shell/PTTabBarController_iPad.h"

#include <algorithm>
#include <chrono>

#include "kit/Log.h"
#include "kit/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"

namespace {

constexpr double kAnimationSeconds = 0.2;
constexpr std::chrono::milliseconds kFirstMarkDelay{200};
constexpr double kCentreButtonWidth = 100, kCentreButtonHeight = 30;

// Each tab's pictures, by tab index: normal, then highlighted.
constexpr const char* kPictureNames[PTTabBarController_iPad::kTabCount][2] = {
    {"main_ipad.jpg", "main-highlight_ipad.jpg"},         {"category_ipad.jpg", "category-highlight_ipad.jpg"},
    {"search_ipad.jpg", "search-highlight_ipad.jpg"},     {"collect_ipad.jpg", "collect-highlight_ipad.jpg"},
    {"shopping_ipad.jpg", "shopping-highlight_ipad.jpg"},
};

}  // namespace

PTTabBarController_iPad::PTTabBarController_iPad() {
  // Both pictures of each tab are fetched once here, so switchButton only has to assign them.
  for (int tab = 0; tab < kTabCount; ++tab)
    pictures_[static_cast<std::size_t>(tab)] = {kit::imageNamed(kPictureNames[tab][0]),
                                                kit::imageNamed(kPictureNames[tab][1])};
}

// The screen's bounds with the short side as the width, whatever way the device is held.
kit::Rect PTTabBarController_iPad::portraitBounds() {
  const kit::Rect b = kit::Screen::bounds();
  return {0, 0, std::min(b.width(), b.height()), std::max(b.width(), b.height())};
}

void PTTabBarController_iPad::viewDidLoad() {
  kit::TabBarController::viewDidLoad();
  view().setBackgroundColor(kit::Color::grey(250.0 / 255));
  // The platform's bar is the second subview of the controller's view: our own takes its place.
  if (view().subviews().size() > 1 && dynamic_cast<kit::TabBar*>(view().subviews()[1].get()))
    view().subviews()[1]->removeFromSuperview();
  // These bounds are portrait, so in landscape their height is the screen's width. On a 768 x 1024
  // screen the strip is 1024 wide and starts at y = 768 - 60 = 708.
  const kit::Rect b = portraitBounds();
  newTabBarBgView_ = std::make_shared<kit::View>(kit::Rect{0, b.width() - kBarHeight, b.height(), kBarHeight});
  newTabBarBgView_->setBackgroundPattern(kit::imageNamed("tabbarbg_ipad.jpg"));
  view().addSubview(newTabBarBgView_);
  // The five buttons take 5 x 140 = 700 points, so in landscape they run from x = 167 to 867.
  newTabBarView_ = std::make_shared<kit::View>(kit::Rect{kLandscapeButtonsX, 0, b.height(), kBarHeight});
  newTabBarView_->setBackgroundColor(kit::Color::clear());
  newTabBarBgView_->addSubview(newTabBarView_);
  setupButtonItems();
  // setupButtonItems gives the buttons no pictures; they get them from this delayed call, or
  // sooner if setSelectedIndex runs first.
  kit::callAfter(lifeGuard(), kFirstMarkDelay, [this] { switchButton(); });
}

void PTTabBarController_iPad::setupButtonItems() {
  for (int tab = 0; tab < kTabCount; ++tab) {
    auto button = std::make_shared<kit::Button>(kit::Rect{kButtonWidth * tab, 0, kButtonWidth, kBarHeight});
    // The tag is the tab index that onClick reads back.
    button->setTag(tab);
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& sender) { onClick(sender); });
    newTabBarView_->addSubview(button);
    // The move empties the local pointer, so it comes after addSubview.
    buttons_[static_cast<std::size_t>(tab)] = std::move(button);
  }
}

bool PTTabBarController_iPad::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  (void)kit::TabBarController::shouldAutorotateToInterfaceOrientation(o);
  kit::logText(kit::LogLevel::Debug, "shouldAutorotateToInterfaceOrientation");
  // The base class's answer is discarded; this test alone decides.
  return kit::isLandscape(o);
}

void PTTabBarController_iPad::willRotateToInterfaceOrientation(kit::Orientation to, double) {
  // This places the bar as shown whatever hidesTabBar_ says, so the stored state is applied again
  // right after, without animation; otherwise a hidden bar would come back with a rotation.
  rotateToInterfaceOrientation(to);
  if (hidesTabBar_)
    hideTabBarAnimation(false);
  else
    showTabBarAnimation(false);
}

// Sets both frames for an orientation. A hidden strip is parked with its top on the bottom edge:
// on a 768 x 1024 screen it moves from y = 964 to 1024 in portrait and from 708 to 768 in
// landscape.
void PTTabBarController_iPad::placeBar(kit::Orientation orientation, bool hidden) {
  // The bar exists only once viewDidLoad has run; calls before that do nothing.
  if (!newTabBarBgView_) return;
  const kit::Rect b = portraitBounds();
  if (kit::isPortrait(orientation)) {
    const double width = view().frame().width();
    newTabBarBgView_->setFrame({0, hidden ? b.height() : b.height() - kBarHeight, width, kBarHeight});
    // The inner view's x moves the buttons as a group: in portrait they run from 39 to 739.
    newTabBarView_->setFrame({kPortraitButtonsX, 0, width, kBarHeight});
  } else {
    newTabBarBgView_->setFrame({0, hidden ? b.width() : b.width() - kBarHeight, b.height(), kBarHeight});
    newTabBarView_->setFrame({kLandscapeButtonsX, 0, b.height(), kBarHeight});
  }
}

void PTTabBarController_iPad::rotateToInterfaceOrientation(kit::Orientation orientation) {
  placeBar(orientation, false);
}

namespace {
kit::Orientation statusBarOrientation() {
  auto* app = kit::Application::shared();
  // Without an application object the bar is laid out for landscape.
  return app ? app->statusBarOrientation() : kit::Orientation::LandscapeLeft;
}
}  // namespace

// Showing or hiding the bar directly leaves hidesTabBar_ alone, so the next rotation returns it to
// the state last given to setHidesBottomBarWhenPushed.
void PTTabBarController_iPad::showTabBarAnimation(bool animated) {
  kit::View::animate(animated ? kAnimationSeconds : 0, [this] { placeBar(statusBarOrientation(), false); });
}

void PTTabBarController_iPad::hideTabBarAnimation(bool animated) {
  kit::View::animate(animated ? kAnimationSeconds : 0, [this] { placeBar(statusBarOrientation(), true); });
}

void PTTabBarController_iPad::setHidesBottomBarWhenPushed(bool hide, bool animation) {
  hidesTabBar_ = hide;
  if (hide)
    hideTabBarAnimation(animation);
  else
    showTabBarAnimation(animation);
}

void PTTabBarController_iPad::onClick(kit::Control& button) { setSelectedIndex(button.tag()); }

void PTTabBarController_iPad::setSelectedIndex(int index) {
  // The base goes first, because switchButton reads selectedIndex() to choose the pictures.
  kit::TabBarController::setSelectedIndex(index);
  switchButton();
}

void PTTabBarController_iPad::switchButton() {
  for (int tab = 0; tab < kTabCount; ++tab) {
    auto& button = buttons_[static_cast<std::size_t>(tab)];
    // The slots are empty until viewDidLoad fills them, so a tab may be selected before the view
    // loads.
    if (!button) continue;
    const Pictures& p = pictures_[static_cast<std::size_t>(tab)];
    // The selected tab wears its highlighted picture in the normal state too, so it looks the same
    // pressed or not.
    button->setImage(tab == selectedIndex() ? p.highlighted : p.normal);
    button->setImage(p.highlighted, kit::ControlState::Highlighted);
  }
  // Asking for view() only when it is loaded keeps a selection from loading it early.
  if (isViewLoaded()) view().setNeedsLayout();
}

std::shared_ptr<kit::ViewController> PTTabBarController_iPad::viewControllerWithTabTitle(const std::string& title,
                                                                                         const kit::Image& image) {
  auto screen = std::make_shared<kit::ViewController>();
  screen->tabBarItem().title = title;
  screen->tabBarItem().image = image;
  screen->tabBarItem().tag = 0;
  return screen;
}

std::shared_ptr<kit::Button> PTTabBarController_iPad::addCenterButtonWithImage(const kit::Image& image,
                                                                               const kit::Image& highlightImage) {
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, kCentreButtonWidth, kCentreButtonHeight});
  button->setBackgroundImage(image);
  button->setBackgroundImage(highlightImage, kit::ControlState::Highlighted);
  // Taps share onClick with the tab buttons, so the button's tag picks the tab; a caller can set
  // it on the returned button.
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& sender) { onClick(sender); });
  const kit::Rect bar = tabBar().frame();
  const kit::Point centre{bar.x() + bar.width() / 2, bar.y() + bar.height() / 2};
  // The picture's height counts here, not the button's fixed 30 points. With a bar 60 high and a
  // picture 80 high, d is 20 and the centre rises by 10; a shorter picture leaves the button on
  // the centre.
  const double d = image.height() - bar.height();
  button->setCenter(d < 0 ? centre : kit::Point{centre.x, centre.y - d / 2});
  view().addSubview(button);
  return button;
}

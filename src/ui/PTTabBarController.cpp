/*
 * Puts a row of picture buttons where the kit's tab bar was and keeps the selected tab, the marked
 * button and the room left for the content in step. A tap sets the selected index, then re-marks
 * the buttons and asks for a layout. Layout passes and requests to hide or show the bar both end
 * in placeBar, which works out the frames from the current hidden state. The bar and its buttons
 * exist only once viewDidLoad has run.
 */
#include "ui/PTTabBarController.h"

#include <chrono>

#include "kit/Timer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pictures.h"

namespace {

using kit::Button;
namespace ControlState = kit::ControlState;

// Pictures of the four tab buttons: normal, then highlighted and selected.
struct TabPictures {
  const char* normal;
  const char* selected;
};
// Row i dresses the button with tag i, and that tag becomes the selected index, so the rows must
// stand in the order of the tabs' controllers.
constexpr TabPictures kTabPictures[PTTabBarController::kTabCount] = {
    {"tabbar_main.png", "tabbar_main_over.png"},
    {"tabbar_search.png", "tabbar_search_over.png"},
    {"tabbar_collect.png", "tabbar_collect_over.png"},
    {"tabbar_shopping.png", "tabbar_shopping_over.png"},
};

constexpr double kHideSeconds = 0.2;
constexpr std::chrono::milliseconds kFirstMarkDelay{200};
const kit::Color kBarColour = kit::Color::rgb(250, 247, 242);
const kit::Color kBarLineColour = kit::Color::rgb(224, 214, 200);

}  // namespace

PTTabBarController::PTTabBarController() = default;

// The cast gives nullptr both for no tab controller and for one of another class, so callers have
// to check the result.
PTTabBarController* PTTabBarController::of(const kit::ViewController& screen) {
  return dynamic_cast<PTTabBarController*>(screen.tabBarController());
}

void PTTabBarController::viewDidLoad() {
  kit::TabBarController::viewDidLoad();
  const kit::Rect b = view().bounds();
  newTabBarView_ = std::make_shared<kit::View>(kit::Rect{0, b.height() - kBarHeight, b.width(), kBarHeight});
  newTabBarView_->setBackgroundColor(kBarColour);
  auto line = std::make_shared<kit::View>(kit::Rect{0, 0, b.width(), 1});
  line->setBackgroundColor(kBarLineColour);
  line->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
  newTabBarView_->addSubview(line);
  // The platform's bar is the second subview of the controller's view: our own takes its place.
  if (view().subviews().size() > 1 && dynamic_cast<kit::TabBar*>(view().subviews()[1].get()))
    view().subviews()[1]->removeFromSuperview();
  view().addSubview(newTabBarView_);
  setupButtonItems();
  // Nothing above marks a button, so the first mark comes from this delayed call unless a tap gets
  // there first.
  kit::callAfter(lifeGuard(), kFirstMarkDelay, [this] { switchButton(); });
}

void PTTabBarController::setupButtonItems() {
  for (int i = 0; i < kTabCount; ++i) {
    // The width is fixed: left edges fall at 0, 80, 160 and 240, and the row ends at 320 however
    // wide the bar is.
    auto button = std::make_shared<Button>(kit::Rect{kButtonWidth * i, 0, kButtonWidth, kBarHeight});
    button->setTag(i);
    button->setImage(kit::imageNamed(kTabPictures[i].normal));
    button->setImage(kit::imageNamed(kTabPictures[i].selected), ControlState::Highlighted);
    button->setImage(kit::imageNamed(kTabPictures[i].selected), ControlState::Selected);
    button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& sender) { onClick(sender); });
    newTabBarView_->addSubview(button);
    buttons_[static_cast<std::size_t>(i)] = std::move(button);
  }
}

void PTTabBarController::onClick(kit::Control& button) {
  // The index has to change first, because switchButton reads selectedIndex() back to choose the
  // button to mark.
  setSelectedIndex(button.tag());
  switchButton();
}

void PTTabBarController::switchButton() {
  for (int i = 0; i < kTabCount; ++i)
    if (auto& b = buttons_[static_cast<std::size_t>(i)]) b->setSelected(i == selectedIndex());
  // The newly selected screen may want the bar hidden where the last one did not, and its view
  // needs the content's size; the layout pass settles both through placeBar.
  if (isViewLoaded()) view().setNeedsLayout();
}

std::shared_ptr<kit::ViewController> PTTabBarController::viewControllerWithTabTitle(const std::string& title,
                                                                                    const kit::Image& image) {
  auto screen = std::make_shared<kit::ViewController>();
  screen->tabBarItem().title = title;
  screen->tabBarItem().image = image;
  return screen;
}

std::shared_ptr<kit::Button> PTTabBarController::addCenterButtonWithImage(const kit::Image& image,
                                                                          const kit::Image& highlightImage) {
  constexpr double kWidth = 100, kHeight = 30;
  auto button = std::make_shared<Button>();
  button->setBackgroundImage(image);
  button->setBackgroundImage(highlightImage, ControlState::Highlighted);
  const double barWidth = isViewLoaded() ? view().bounds().width() : kButtonWidth * kTabCount;
  button->setFrame({(barWidth - kWidth) / 2, (kBarHeight - kHeight) / 2, kWidth, kHeight});
  newTabBarView().addSubview(button);
  return button;
}

bool PTTabBarController::barShouldHide() const { return hidden_ || isTabBarHidden(); }

// With a view 480 high, the shown bar sits at y 431 and the content is 431 high; hidden, the bar
// moves to y 480 and the content takes all 480. Only the selected screen is resized here, the
// others when a layout follows their selection.
void PTTabBarController::placeBar() {
  if (!newTabBarView_) return;
  const kit::Rect b = view().bounds();
  const bool hide = barShouldHide();
  // Hidden, the bar waits just below the screen and the content takes the whole height.
  newTabBarView_->setFrame({0, hide ? b.height() : b.height() - kBarHeight, b.width(), kBarHeight});
  contentView().setFrame({0, 0, b.width(), hide ? b.height() : b.height() - kBarHeight});
  if (auto* vc = selectedViewController(); vc && vc->isViewLoaded()) vc->view().setFrame(contentView().bounds());
}

void PTTabBarController::viewWillLayoutSubviews() { placeBar(); }

void PTTabBarController::hideTabBarAnimation(bool animated) { setHidesBottomBarWhenPushed(true, animated); }

void PTTabBarController::showTabBarAnimation(bool animated) { setHidesBottomBarWhenPushed(false, animated); }

void PTTabBarController::setHidesBottomBarWhenPushed(bool hide, bool animation) {
  // Recorded even before the view is loaded, so that the first layout already places the bar
  // accordingly.
  hidden_ = hide;
  if (!isViewLoaded()) return;
  kit::View::animate(animation ? kHideSeconds : 0, [this] { placeBar(); });
}

unsigned PTTabBarController::supportedInterfaceOrientations() {
  kit::ViewController* shown = selectedViewController();
  // A navigation stack is looked through to its top screen. With no tab selected or an empty stack
  // the mask is 0, which makes shouldAutorotateToInterfaceOrientation refuse every orientation.
  if (auto* nav = dynamic_cast<kit::NavigationController*>(shown)) shown = nav->topViewController();
  return shown ? shown->supportedInterfaceOrientations() : 0;
}

bool PTTabBarController::shouldAutorotateToInterfaceOrientation(kit::Orientation o) {
  return (supportedInterfaceOrientations() & kit::orientationMask(o)) != 0;
}

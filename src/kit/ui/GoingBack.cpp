#include "kit/ui/GoingBack.h"

#include <vector>

#include "kit/ui/Control.h"
#include "kit/ui/Keys.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Popover.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

// A way back named for a screen or for a view laid over a window; one with `applies` only while that
// holds.
struct BackKeyHandler {
  const void* owner;
  LifeToken alive;
  std::function<void()> leave;
  std::function<bool()> applies;
};

std::vector<BackKeyHandler>& backKeyHandlers() {
  static auto* handlers = new std::vector<BackKeyHandler>();  // process lifetime, like the windows
  return *handlers;
}

// Calls the way back named for `owner`; false when it has none (or none that applies now).
bool takeNamedWayBack(const void* owner) {
  for (const BackKeyHandler& h : backKeyHandlers()) {
    if (h.owner != owner || (h.applies && !h.applies())) continue;
    auto leaveFn = h.leave;  // leaving may add or drop handlers
    leaveFn();
    return true;
  }
  return false;
}

// What lies on top of the key window: its topmost shown subview, and the screen whose view it is (a
// presented one over the root, a panel laid over the window) or the popover whose layer it is.
struct OnTop {
  View* layer = nullptr;
  ViewController* screen = nullptr;
  Popover* popover = nullptr;
};

OnTop whatIsOnTop() {
  Window* w = Window::keyWindow();
  if (!w) return {};
  const auto& subviews = w->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    View* layer = it->get();
    if (layer->isHidden()) continue;
    if (Popover* popover = Popover::withLayer(*layer)) return {layer, &popover->contentViewController(), popover};
    return {layer, layer->viewController(), nullptr};
  }
  return {};
}

// Down from `vc` through its containers to the child on show.
ViewController* shownScreenIn(ViewController* vc) {
  while (vc) {
    ViewController* shown = nullptr;
    for (auto& child : vc->childViewControllers())
      if (child->isViewLoaded() && child->view().window() && !child->view().isHidden()) shown = child.get();
    if (!shown) break;
    vc = shown;
  }
  return vc;
}

// The first enabled control in `view` (itself included) that acts on a tap.
Control* tappableControlIn(View& view) {
  if (view.isHidden()) return nullptr;
  if (auto* control = dynamic_cast<Control*>(&view))
    if (control->isEnabled() && control->hasActions(ControlEvent::TouchUpInside)) return control;
  for (auto& child : view.subviews())
    if (Control* found = tappableControlIn(*child)) return found;
  return nullptr;
}

enum class LeftButton { Pressed, Blank, None };

// Presses the left bar button `screen` shows, as a tap on it would.
LeftButton pressLeftButton(ViewController& screen) {
  BarButtonItem* item = screen.navigationItem().leftBarButtonItem();
  if (!item) return LeftButton::None;
  if (!item->isEnabled()) return LeftButton::Blank;
  if (View* custom = item->customView()) {
    Control* control = tappableControlIn(*custom);
    if (!control) return LeftButton::Blank;
    auto keep = control->shared_from_this();
    control->sendActions(ControlEvent::TouchUpInside);
    return LeftButton::Pressed;
  }
  if (!item->action()) return LeftButton::Blank;
  auto action = item->action();  // it may replace the item
  action();
  return LeftButton::Pressed;
}

// Takes `screen`'s own way back, if it has one; true when the key is used up (taken, or a blank
// button says there is none).
bool leave(ViewController& screen) {
  if (takeNamedWayBack(&screen)) return true;
  auto* nav = dynamic_cast<NavigationController*>(&screen);
  ViewController* top = nav ? nav->topViewController() : &screen;
  if (!top) return false;
  const bool pushed = nav && nav->viewControllers().size() > 1;
  const bool presented = screen.presentingViewController() != nullptr;
  if (!pushed && !presented) return false;
  switch (pressLeftButton(*top)) {
    case LeftButton::Pressed:
    case LeftButton::Blank:
      return true;
    case LeftButton::None:
      break;
  }
  if (pushed)
    nav->popViewController(true);
  else
    screen.dismissViewController(true);
  return true;
}

}  // namespace

void keys::onBackKey(const ViewController& screen, std::function<void()> leaveFn) {
  backKeyHandlers().push_back({&screen, screen.lifeGuard().token(), std::move(leaveFn)});
}

void keys::onBackKey(const View& layer, std::function<void()> leaveFn) {
  backKeyHandlers().push_back({&layer, layer.lifeGuard().token(), std::move(leaveFn)});
}

void keys::onBackKeyWhile(const ViewController& screen, std::function<bool()> inMode, std::function<void()> endMode) {
  backKeyHandlers().push_back({&screen, screen.lifeGuard().token(), std::move(endMode), std::move(inMode)});
}

ViewController* ui::screenOnTop() {
  const OnTop top = whatIsOnTop();
  return top.screen ? shownScreenIn(top.screen) : nullptr;
}

void ui::goBackFromTop() {
  if (screenInTransition()) return;
  std::erase_if(backKeyHandlers(), [](const BackKeyHandler& h) { return !h.alive.alive(); });
  const OnTop top = whatIsOnTop();
  if (!top.layer) return;
  auto keepLayer = top.layer->shared_from_this();
  if (takeNamedWayBack(top.layer)) return;
  // A view of no screen lies over everything (a partner's log-in page): what is under it is not
  // the user's to leave.
  if (!top.screen) return;
  auto keepScreen = top.screen->shared_from_this();
  // A pushed screen's own navigation controller is its parent: it is asked after the screen, which
  // may have its own way back.
  for (ViewController* vc = shownScreenIn(top.screen); vc; vc = vc->parentViewController()) {
    auto keep = vc->shared_from_this();
    if (leave(*vc)) return;
  }
  if (top.popover) top.popover->dismissAsTapOutside();
}

}  // namespace kit

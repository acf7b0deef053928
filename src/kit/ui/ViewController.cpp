/*
 * Builds a screen's root view on first use, links screens into parent and presenter chains, and
 * steps them through appearing and disappearing. Children and the presented screen are held by
 * shared pointers, while the links back up are raw and get cleared when the owner goes. A begin
 * call moves the state to Appearing or Disappearing and the matching end call settles it, both
 * passing on to the child on show. Presenting and dismissing run such a pair on two screens, with
 * the slide between begin and end.
 */
#include "kit/ui/ViewController.h"

#include <algorithm>

#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {
constexpr double kModalSeconds = 0.3;
}

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
  // The view is shared and may outlive this screen, so its raw back pointer is cleared, unless
  // another controller has claimed it since.
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

View& ViewController::view() { return *viewPtr(); }

std::shared_ptr<View> ViewController::viewPtr() {
  // A loadView override must reach setView before it calls view(), since view_ is still null until
  // then and the call would enter loadView again.
  if (!view_) {
    loadView();
    if (!view_)
      setView(
          std::make_shared<View>(Application::shared() ? Application::shared()->applicationFrame() : Screen::bounds()));
    // Runs with view_ already set, so viewDidLoad can use view() freely.
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = std::move(v);
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  Rect frame = Application::shared() ? Application::shared()->applicationFrame() : Screen::bounds();
  // Takes the size only: an application frame at (0, 20) of 320 x 460 gives a view at (0, 0) of
  // 320 x 460.
  auto v = std::make_shared<View>(Rect{0, 0, frame.width(), frame.height()});
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(Autoresizing::FlexibleSize);
  setView(std::move(v));
}

bool ViewController::shouldAutorotateToInterfaceOrientation(Orientation o) {
  // A container asks the screen it shows.
  if (ViewController* child = childForAppearance()) return child->shouldAutorotateToInterfaceOrientation(o);
  return Device::isTablet() ? o != Orientation::Unknown : o == Orientation::Portrait;
}

unsigned ViewController::supportedInterfaceOrientations() {
  if (ViewController* child = childForAppearance()) return child->supportedInterfaceOrientations();
  return Device::isTablet() ? OrientationMask::All : OrientationMask::Portrait;
}

Orientation ViewController::interfaceOrientation() const {
  if (Application* app = Application::shared()) return app->statusBarOrientation();
  return Device::isTablet() ? Orientation::LandscapeLeft : Orientation::Portrait;
}

void ViewController::setTitle(std::string title) {
  // Copies first, because the next line moves the string out.
  title_ = title;
  navigationItem_.setTitle(std::move(title));
}

NavigationController* ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller asked for its own gets an outer one or null.
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
  return nullptr;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  if (!child || child->parent_ == this) return;
  child->removeFromParentViewController();
  child->setParent(this);
  children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
  ViewController* p = parent_;
  if (!p) return;
  // The parent's list may hold the last reference; without this one the erase could destroy the
  // screen before setParent runs.
  auto keep = shared_from_this();
  std::erase_if(p->children_, [this](auto& c) { return c.get() == this; });
  setParent(nullptr);
}

// Reads view_ directly, so asking for the window does not load the view.
Window* ViewController::window() const { return view_ ? view_->window() : nullptr; }

Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  return nullptr;
}

// ---- appearance -------------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // A repeated begin in the same direction stops here and does not reach the child either. The
  // opposite direction passes, so an appearance can turn into a disappearance without
  // viewDidAppear.
  if (appearing && (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)) return;
  if (!appearing && (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing)) return;
  appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
  // Kept for endAppearanceTransition, which takes no argument of its own.
  appearingAnimated_ = animated;
  noteShownChanged();
  if (appearing) {
    // Loads the view if needed, so viewDidLoad comes before viewWillAppear.
    viewPtr();
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  // Containers pass it on to the child on show.
  if (ViewController* child = childForAppearance()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::Appearing) {
    // Set before the hook, so isVisible() is already true inside viewDidAppear.
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearingAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearingAnimated_);
  } else {
    return;
  }
  if (ViewController* child = childForAppearance()) child->endAppearanceTransition();
}

// ---- modal presentation -------------------------------------------------------------------------

void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
  if (!vc) return;
  // A screen that already presents one passes the request up to that one.
  if (presented_) {
    presented_->presentViewController(std::move(vc), animated, std::move(completion));
    return;
  }
  Window* w = window();
  if (!w) w = Window::keyWindow();
  // With no window to show it in, nothing is presented and the completion does not run.
  if (!w) return;
  presented_ = vc;
  vc->presenting_ = this;
  auto v = vc->viewPtr();
  const Rect target = Application::shared() ? Application::shared()->applicationFrame() : w->bounds();
  animated = animated && !View::animationsInstant();
  if (animated) noteScreenTransition(kModalSeconds);
  // An animated screen starts one height below its place: y 20 with height 460 starts at 480 and
  // slides up to 20.
  v->setFrame(animated ? target.offsetBy(0, target.height()) : target);
  beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  w->addPresentedView(v);
  // The closing block holds both screens, so neither can be destroyed before its end call.
  auto self = shared_from_this();
  View::animate(
      animated ? kModalSeconds : 0, [&] { v->setFrame(target); },
      [self, vc, completion = std::move(completion)](bool) {
        self->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
      });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // Asked of the presented screen itself: its presenter dismisses it.
  if (!presented_ && presenting_) {
    presenting_->dismissViewController(animated, std::move(completion));
    return;
  }
  if (!presented_) {
    // A screen inside a presented stack dismisses the stack.
    for (ViewController* p = parent_; p; p = p->parent_) {
      // The nearest ancestor that presents or is presented takes the request; if there is none,
      // the call ends without running the completion.
      if (p->presented_ || p->presenting_) {
        p->dismissViewController(animated, std::move(completion));
        return;
      }
    }
    return;
  }
  auto vc = presented_;
  // Whatever the presented screen shows on top of itself goes first, without animation.
  if (vc->presented_) vc->dismissViewController(false);
  auto v = vc->viewPtr();
  animated = animated && !View::animationsInstant();
  if (animated) noteScreenTransition(kModalSeconds);
  vc->beginAppearanceTransition(false, animated);
  beginAppearanceTransition(true, animated);
  auto self = shared_from_this();
  const Rect from = v->frame();
  View::animate(
      animated ? kModalSeconds : 0, [&] { v->setFrame(from.offsetBy(0, from.height())); },
      [self, vc, v, completion = std::move(completion)](bool) {
        v->removeFromSuperview();
        // Both links are cleared before the end calls, so a viewDidAppear or completion that
        // presents another screen starts from this one instead of being passed up to the one
        // leaving.
        vc->presenting_ = nullptr;
        self->presented_.reset();
        vc->endAppearanceTransition();
        self->endAppearanceTransition();
        if (completion) completion();
      });
}

}  // namespace kit

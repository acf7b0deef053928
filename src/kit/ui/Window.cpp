#include "kit/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kit/Clock.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Internal.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/ScrollView.h"

namespace kit {
namespace {
constexpr double kMultiTapDistance = 20;
constexpr double kContentTouchDelay = 0.15;  // how long a scroll view holds a touch back from its content

std::vector<Window*>& registry() {
  static std::vector<Window*> windows;
  return windows;
}

Window* gKey = nullptr;
Window* gTouchWindow = nullptr;  // the window that took the current touch

// The scroll view a tap on the status bar scrolls to the top: the only one on screen that asks.
ScrollView* scrollToTopTarget(View& v, int& count) {
  if (v.isHidden()) return nullptr;
  ScrollView* found = nullptr;
  if (auto* sv = dynamic_cast<ScrollView*>(&v); sv && sv->scrollsToTop()) {
    found = sv;
    ++count;
  }
  for (auto& child : v.subviews())
    if (ScrollView* inner = scrollToTopTarget(*child, count)) found = inner;
  return found;
}

bool onStatusBar(Point screen) {
  Application* app = Application::shared();
  return app && !app->isStatusBarHidden() && app->statusBarFrame().contains(screen);
}

struct LastTap {
  Point where;
  double when = -1;
  int count = 0;
} gLastTap;
}  // namespace

struct Window::TouchState {
  Touch touch;
  std::shared_ptr<View> view;  // where the touch began
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  std::vector<std::shared_ptr<ScrollView>> scrollers;  // innermost first
  std::shared_ptr<ScrollView> captured;
  bool viewCancelled = false;
  bool wandered = false;  // moved past the tap slop at some time: a drag, never a tap
  Point start;
  double began = 0;
};

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  setHidden(true);
  registry().push_back(this);
  watchVisibility(true);
}

Window::~Window() {
  std::erase(registry(), this);
  if (gKey == this) gKey = nullptr;
  if (gTouchWindow == this) gTouchWindow = nullptr;
}

std::vector<Window*> Window::windows() {
  std::vector<Window*> out;
  for (Window* w : registry())
    if (!w->isHidden()) out.push_back(w);
  std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
  return out;
}

void Window::setWindowLevel(double level) {
  level_ = level;
  ui::requestRedraw();
}

void Window::makeKeyWindow() {
  if (gKey == this) return;
  gKey = this;
  noteShownChanged();
}

void Window::makeKeyAndVisible() {
  makeKeyWindow();
  const bool wasHidden = isHidden();
  setHidden(false);
  if (wasHidden && root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
  ui::requestRedraw();
}

bool Window::isKeyWindow() const { return gKey == this; }
Window* Window::keyWindow() { return gKey; }

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  if (vc == root_) return;
  auto old = root_;
  const bool visible = !isHidden();
  if (old && visible) old->beginAppearanceTransition(false, false);
  if (vc && visible) vc->beginAppearanceTransition(true, false);
  if (old && old->isViewLoaded()) old->view().removeFromSuperview();
  root_ = std::move(vc);
  if (root_) {
    auto v = root_->viewPtr();
    insertSubview(v, 0);
    layoutRoot();
  }
  if (old && visible) old->endAppearanceTransition();
  if (root_ && visible) root_->endAppearanceTransition();
}

void Window::layoutRoot() {
  if (!root_ || !root_->isViewLoaded()) return;
  Rect frame = Application::shared() ? Application::shared()->applicationFrame() : bounds();
  root_->view().setFrame(frame);
  for (auto& sub : subviews()) {
    // Modal screens follow the same frame.
    auto* vc = sub->viewController();
    if (vc && vc != root_.get() && vc->presentingViewController()) sub->setFrame(frame);
  }
}

void Window::addPresentedView(std::shared_ptr<View> v) { addSubview(std::move(v)); }

void Window::didAddSubview(View*) { noteShownChanged(); }

void Window::willRemoveSubview(View*) { noteShownChanged(); }

void Window::visibilityChanged() { noteShownChanged(); }

// ---- touches and the wheel -------------------------------------------------------------------------------------

bool Window::dispatchScreenZoom(Point screen, double factor) {
  ui::layoutAllWindows();
  auto all = windows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = *it;
    const Point local{screen.x - w->frame().x(), screen.y - w->frame().y()};
    View* hit = w->hitTest(local);
    if (!hit) continue;
    for (View* v = hit; v; v = v->superview()) {
      auto* scroll = dynamic_cast<ScrollView*>(v);
      if (!scroll) continue;
      const Point inContent = scroll->convertPointFrom(local, nullptr);
      const Point offset = scroll->contentOffset();
      if (scroll->zoomBy(factor, {inContent.x - offset.x, inContent.y - offset.y})) return true;
    }
    return false;
  }
  return false;
}

Window* ui::touchTargetAt(Point screen, bool* statusBar) {
  if (statusBar) *statusBar = false;
  ui::layoutAllWindows();
  auto all = Window::windows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = *it;
    // The status bar lies between the normal windows and those above it.
    if (w->windowLevel() < WindowLevel::StatusBar && onStatusBar(screen)) {
      if (statusBar) *statusBar = true;
      return nullptr;
    }
    if (w->hitTest({screen.x - w->frame().x(), screen.y - w->frame().y()})) return w;
  }
  return nullptr;
}

void Window::dispatchScreenTouch(TouchPhase phase, Point screen, double timestamp, std::chrono::milliseconds late) {
  if (phase == TouchPhase::Began) {
    bool statusBar = false;
    gTouchWindow = ui::touchTargetAt(screen, &statusBar);
    if (statusBar) {
      int count = 0;
      ScrollView* target = keyWindow() ? scrollToTopTarget(*keyWindow(), count) : nullptr;
      if (target && count == 1) target->scrollToTop();
      return;
    }
  }
  Window* w = gTouchWindow;
  if (!w) return;
  w->sendTouch(phase, {screen.x - w->frame().x(), screen.y - w->frame().y()}, timestamp, late);
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) gTouchWindow = nullptr;
}

void Window::sendTouch(TouchPhase phase, Point location, double timestamp, std::chrono::milliseconds late) {
  if (phase == TouchPhase::Began) {
    Touch t;
    t.phase = phase;
    t.windowLocation = location;
    t.previousWindowLocation = location;
    t.timestamp = timestamp;
    t.window = this;
    // Taps are counted by the desktop's own double-click interval, as the pointer's bursts are.
    const double multiTapSeconds = std::chrono::duration<double>(doubleClickInterval()).count();
    const bool again = timestamp - gLastTap.when < multiTapSeconds &&
                       std::hypot(location.x - gLastTap.where.x, location.y - gLastTap.where.y) < kMultiTapDistance;
    t.tapCount = again ? gLastTap.count + 1 : 1;
    beginTouch(t, late);
    return;
  }
  if (!touch_) return;
  Touch& t = touch_->touch;
  t.previousWindowLocation = t.windowLocation;
  t.windowLocation = location;
  t.timestamp = timestamp;
  t.phase = phase;
  if (phase == TouchPhase::Moved) {
    moveTouch(t);
  } else if (phase == TouchPhase::Ended) {
    endTouch(t);
  } else {
    auto state = std::move(touch_);
    for (auto& g : state->recognizers) {
      g->touchCancelled(t);
      g->reset();
    }
    if (state->captured)
      state->captured->dragEnded(t);
    else if (state->view && !state->viewCancelled)
      state->view->touchesCancelled(t);
    for (auto& sv : state->scrollers) sv->touchUp();
  }
}

void Window::beginTouch(const Touch& first, std::chrono::milliseconds late) {
  layoutIfNeeded();
  auto state = std::make_unique<TouchState>();
  state->touch = first;
  state->start = first.windowLocation;
  state->began = first.timestamp;
  View* hit = hitTest(first.windowLocation);
  // A chooser that has only just appeared drops the touch: it is the second click of the double
  // click that opened it, and nothing under it takes the touch either. Nor does a screen moving in
  // or out: what lies under the finger is on its way.
  if (!hit || pressesHeld(*hit, kit::now() - late) || screenInTransition()) return;
  state->view = hit->shared_from_this();
  state->touch.view = hit;
  for (View* v = hit; v; v = v->superview()) {
    for (auto& g : v->gestureRecognizers()) {
      if (!g->isEnabled()) continue;
      if (g->shouldReceiveTouch && !g->shouldReceiveTouch(state->touch)) continue;
      state->recognizers.push_back(g);
    }
    if (auto* sv = dynamic_cast<ScrollView*>(v))
      state->scrollers.push_back(std::static_pointer_cast<ScrollView>(sv->shared_from_this()));
  }
  touch_ = std::move(state);
  std::vector<std::weak_ptr<GestureRecognizer>> peers(touch_->recognizers.begin(), touch_->recognizers.end());
  for (auto& g : touch_->recognizers) g->setPeers(peers);
  Touch& t = touch_->touch;
  for (auto& sv : std::vector(touch_->scrollers)) sv->touchDown(t);
  for (auto& g : std::vector(touch_->recognizers)) g->touchBegan(t);
  if (touch_) touch_->view->touchesBegan(t);
}

void Window::cancelViewTouch(const Touch& t) {
  if (!touch_ || touch_->viewCancelled) return;
  touch_->viewCancelled = true;
  auto view = touch_->view;
  view->touchesCancelled(t);
}

void Window::moveTouch(Touch& t) {
  auto& state = *touch_;
  if (std::hypot(t.windowLocation.x - state.start.x, t.windowLocation.y - state.start.y) > kTapSlop)
    state.wandered = true;
  if (state.captured) {
    state.captured->dragMoved(t);
    return;
  }
  for (auto& g : std::vector(state.recognizers)) {
    g->touchMoved(t);
    if (g->hasRecognized() && g->cancelsTouchesInView()) cancelViewTouch(t);
  }
  if (!touch_) return;
  // A scroll view that can move this way takes the touch over (innermost first).
  for (auto& sv : state.scrollers) {
    // The move as the scroll view's content sees it (a turned ancestor turns it).
    const View* frame = sv->superview();
    const Point now = t.locationIn(frame);
    const Point start = frame ? frame->convertPointFrom(state.start, nullptr) : state.start;
    if (!sv->canCaptureDrag({now.x - start.x, now.y - start.y})) continue;
    const bool contentHasIt = !sv->delaysContentTouches() || t.timestamp - state.began >= kContentTouchDelay;
    if (contentHasIt && !sv->canCancelContentTouches() && state.view.get() != sv.get()) continue;
    bool panning = false;
    for (auto& g : state.recognizers) panning = panning || g->hasRecognized();
    if (panning) break;  // a pan recogniser already has it
    state.captured = sv;
    for (auto& g : std::vector(state.recognizers)) g->touchCancelled(t);
    cancelViewTouch(t);
    Touch begin = t;
    begin.windowLocation = state.start;
    sv->dragBegan(begin);
    sv->dragMoved(t);
    return;
  }
  if (!state.viewCancelled) state.view->touchesMoved(t);
}

void Window::endTouch(Touch& t) {
  auto state = std::move(touch_);
  bool recognized = false;
  for (auto& g : std::vector(state->recognizers)) {
    if (state->captured) break;
    g->touchEnded(t);
    recognized = recognized || (g->hasRecognized() && g->cancelsTouchesInView());
  }
  if (state->captured) {
    state->captured->dragEnded(t);
  } else if (!state->viewCancelled) {
    // A drag that nothing took over (a vertical drag on a sideways pager, a drag over a button)
    // ends as cancelled: the views that act on a tap act on touchesEnded only, so the rule holds
    // for every control, cell and page without each of them measuring the move.
    if (recognized || state->wandered)
      state->view->touchesCancelled(t);
    else
      state->view->touchesEnded(t);
  }
  for (auto& g : state->recognizers) g->reset();
  for (auto& sv : state->scrollers) sv->touchUp();
  // A drag does not count towards a double tap either.
  gLastTap = state->wandered ? LastTap{} : LastTap{t.windowLocation, t.timestamp, t.tapCount};
}

}  // namespace kit

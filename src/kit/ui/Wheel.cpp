// The desktop's mouse wheel: it scrolls the scroll view under the pointer, as desktop users expect,
// and zooms where something zooms (the desktop has no pinch).

#include <algorithm>
#include <cmath>

#include "kit/ui/Internal.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace kit::ui {
namespace {
constexpr double kWheelNotchPoints = 40;  // how far one notch of the wheel scrolls

// The offset one turn of `delta` points moves to: a paging view turns one page each way instead.
Point wheelTarget(const ScrollView& s, Point from, Point delta, bool moveX, bool moveY) {
  Point target = from;
  if (s.isPagingEnabled()) {
    const Size page = s.frame().size;
    auto turn = [](double offset, double d, double size) {
      if (d == 0 || size <= 0) return offset;
      return (std::round(offset / size) + (d > 0 ? 1 : -1)) * size;
    };
    if (moveX) target.x = turn(from.x, delta.x, page.width);
    if (moveY) target.y = turn(from.y, delta.y, page.height);
  } else {
    if (moveX) target.x += delta.x;
    if (moveY) target.y += delta.y;
  }
  const Point lo = s.minOffset(), hi = s.maxOffset();
  return {std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)};
}

// A high-resolution wheel or a touchpad sends a notch in several small turns: a pager adds them up
// and turns one page a whole notch, rather than a page for every small turn.
struct PagerTurn {
  std::weak_ptr<View> pager;
  Point pending;
};
PagerTurn& pagerTurn() {
  static PagerTurn turn;
  return turn;
}

// The part of `delta` a pager acts on now: whole notches, the rest kept for the next turn.
Point wholeNotches(ScrollView& s, Point delta) {
  PagerTurn& turn = pagerTurn();
  if (turn.pager.lock().get() != &s) turn = {std::static_pointer_cast<View>(s.shared_from_this()), {}};
  // A turn the other way starts afresh.
  if (turn.pending.x * delta.x < 0) turn.pending.x = 0;
  if (turn.pending.y * delta.y < 0) turn.pending.y = 0;
  turn.pending = {turn.pending.x + delta.x, turn.pending.y + delta.y};
  auto whole = [](double& pending) {
    if (std::abs(pending) < kWheelNotchPoints - 1e-6) return 0.0;
    const double d = pending;
    pending = 0;
    return d;
  };
  return {whole(turn.pending.x), whole(turn.pending.y)};
}

bool scrollOne(ScrollView& s, Point delta) {
  if (!s.isScrollEnabled()) return false;
  const Point lo = s.minOffset(), hi = s.maxOffset();
  const bool moveX = hi.x > lo.x, moveY = hi.y > lo.y;
  // A view that moves only sideways (a pager, a row of pictures) takes the wheel's turns too.
  if (!moveY && moveX && delta.x == 0) delta = {delta.y, 0};
  const Point from = s.contentOffset();
  if (s.isPagingEnabled()) {
    // Whether a whole notch this way would move it at all: at its end, a view around it may take it.
    const double notch = kWheelNotchPoints;
    const Point unit{delta.x == 0 ? 0 : std::copysign(notch, delta.x),
                     delta.y == 0 ? 0 : std::copysign(notch, delta.y)};
    if (wheelTarget(s, from, unit, moveX, moveY) == from) return false;
    delta = wholeNotches(s, delta);
    if (delta == Point{}) return true;  // part of a notch: taken, the page turns once it is whole
  }
  const Point target = wheelTarget(s, from, delta, moveX, moveY);
  if (target == from) return false;  // at its end: a scroll view around it may take the wheel
  auto keep = s.shared_from_this();
  auto* d = s.delegate().get();
  if (d) d->scrollViewWillBeginDecelerating(s);
  s.setContentOffset(target, false);
  // It ends as a flick ends, so pagers and lists that act when scrolling stops act on the wheel too.
  if ((d = s.delegate().get())) d->scrollViewDidEndDecelerating(s);
  return true;
}

}  // namespace

bool turnWheel(Point screen, double notchesDown, double notchesRight) {
  if (notchesDown == 0 && notchesRight == 0) return false;
  // Turning the wheel away from the user zooms in, 10 % a notch.
  if (notchesDown != 0 && Window::dispatchScreenZoom(screen, std::pow(1.1, -notchesDown))) return true;
  return scrollByWheel(screen, {notchesRight * kWheelNotchPoints, notchesDown * kWheelNotchPoints});
}

bool scrollByWheel(Point screen, Point delta) {
  Window* w = touchTargetAt(screen);
  if (!w) return false;
  View* hit = w->hitTest({screen.x - w->frame().x(), screen.y - w->frame().y()});
  for (View* v = hit; v; v = v->superview()) {
    auto* scroll = dynamic_cast<ScrollView*>(v);
    if (!scroll) continue;
    // The turn as the scroll view's content sees it: a turned view scrolls the way it reads.
    Point along = delta;
    if (const View* around = scroll->superview()) {
      const Point o = around->convertPointFrom({0, 0}, nullptr);
      const Point d = around->convertPointFrom(delta, nullptr);
      along = {d.x - o.x, d.y - o.y};
    }
    if (scrollOne(*scroll, along)) return true;
  }
  return false;
}

}  // namespace kit::ui

#include "kit/qt/ui/CoveringView.h"

#include <QRectF>
#include <QTransform>

#include <cmath>
#include <vector>

#include "kit/ui/Animator.h"
#include "kit/ui/Internal.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::ui {
namespace {

// Where a view lies on the screen, and what the views clipping it leave of the screen to it. Only
// views drawn plainly take part (moved, not turned, scaled, faded, animated or masked): they land
// where their frames say, and their backgrounds are drawn as those rectangles.
struct Walk {
  QRectF need;
  const View* found = nullptr;

  static bool drawnPlainly(const View& v) {
    return !v.isHidden() && v.alpha() >= 1 && v.transform().isIdentity() && !Animator::shared().animating(v) &&
           !(v.extras() && v.extras()->hasMask);
  }

  // `origin`: where the superview's content origin lies on the screen; `visible`: what the clipping
  // views above leave.
  void visit(const View& v, QPointF origin, QRectF visible) {
    if (!drawnPlainly(v)) return;
    const Rect f = v.frame();
    const QRectF onScreen(origin.x() + f.x(), origin.y() + f.y(), f.width(), f.height());
    // A rounded view keeps its rectangle only inside its corners.
    const double r = v.cornerRadius();
    const QRectF opaque = onScreen.adjusted(r, r, -r, -r);
    if (v.backgroundColor().a >= 1 && (opaque & visible).contains(need)) found = &v;
    if (v.clipsToBounds()) {
      visible &= opaque;
      if (!visible.intersects(need)) return;
    }
    const Rect b = v.bounds();
    const QPointF content(onScreen.x() - b.x(), onScreen.y() - b.y());
    for (const auto& child : v.subviews()) visit(*child, content, visible);
  }
};

// The device pixels of `need` that opaque views among the subviews walked, and theirs, hide: each
// view's opaque background, or drawing that hides it, inside its corners and inside what the views
// clipping it leave. Coordinates are those of the view whose subviews are walked.
struct HiddenWalk {
  QTransform toDevice;
  QRectF need;
  std::vector<QRect> hidden;

  void visit(const View& v, QPointF origin, QRectF visible) {
    const Rect f = v.frame();
    const QRectF at(origin.x() + f.x(), origin.y() + f.y(), f.width(), f.height());
    // Most views lie elsewhere: that is looked at first.
    if (v.clipsToBounds() && !at.intersects(need)) return;
    if (!Walk::drawnPlainly(v)) return;
    const double r = v.cornerRadius();
    const QRectF opaque = at.adjusted(r, r, -r, -r);
    if (v.backgroundColor().a >= 1 || v.drawingHidesBackground()) hide(opaque & visible & need);
    if (v.clipsToBounds()) visible &= opaque;
    const Rect b = v.bounds();
    const QPointF content(at.x() - b.x(), at.y() - b.y());
    for (const auto& child : v.subviews()) visit(*child, content, visible);
  }

  // Only the pixels `part` covers whole: one it covers in part still shows what lies under it.
  void hide(const QRectF& part) {
    if (part.isEmpty()) return;
    const QRectF onDevice = toDevice.mapRect(part);
    constexpr double kSlack = 1e-6;
    const int left = static_cast<int>(std::ceil(onDevice.left() - kSlack));
    const int top = static_cast<int>(std::ceil(onDevice.top() - kSlack));
    const int right = static_cast<int>(std::floor(onDevice.right() + kSlack));
    const int bottom = static_cast<int>(std::floor(onDevice.bottom() + kSlack));
    if (right > left && bottom > top) hidden.emplace_back(left, top, right - left, bottom - top);
  }
};

}  // namespace

std::vector<QRect> pixelsShowingUnder(const View& v, const QTransform& toDevice, const QRect& area) {
  HiddenWalk walk{toDevice, toDevice.inverted().mapRect(QRectF(area)), {}};
  const Rect b = v.bounds();
  const QRectF visible =
      v.clipsToBounds() ? QRectF(0, 0, v.frame().width(), v.frame().height()) : QRectF(-1e9, -1e9, 2e9, 2e9);
  for (const auto& child : v.subviews()) walk.visit(*child, QPointF(-b.x(), -b.y()), visible);
  // What of `area` each hiding rectangle leaves, a rectangle at a time: a few of them, each
  // leaving at most four pieces of each piece it falls on.
  std::vector<QRect> left = {area}, next;
  for (const QRect& h : walk.hidden) {
    next.clear();
    for (const QRect& piece : left) {
      const QRect cut = piece & h;
      if (cut.isEmpty()) {
        next.push_back(piece);
        continue;
      }
      if (cut.top() > piece.top()) next.emplace_back(piece.left(), piece.top(), piece.width(), cut.top() - piece.top());
      if (cut.bottom() < piece.bottom())
        next.emplace_back(piece.left(), cut.bottom() + 1, piece.width(), piece.bottom() - cut.bottom());
      if (cut.left() > piece.left())
        next.emplace_back(piece.left(), cut.top(), cut.left() - piece.left(), cut.height());
      if (cut.right() < piece.right())
        next.emplace_back(cut.right() + 1, cut.top(), piece.right() - cut.right(), cut.height());
    }
    left.swap(next);
  }
  return left;
}

const View* topmostCoveringView(const QRect& area) {
  Walk walk{QRectF(area)};
  const QRectF everywhere(-1e9, -1e9, 2e9, 2e9);
  for (const Window* w : Window::windows()) walk.visit(*w, {0, 0}, everywhere);
  return walk.found;
}

}  // namespace kit::ui

#include "kit/qt/ui/CoveringView.h"

#include <QRectF>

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

}  // namespace

const View* topmostCoveringView(const QRect& area) {
  Walk walk{QRectF(area)};
  const QRectF everywhere(-1e9, -1e9, 2e9, 2e9);
  for (const Window* w : Window::windows()) walk.visit(*w, {0, 0}, everywhere);
  return walk.found;
}

}  // namespace kit::ui

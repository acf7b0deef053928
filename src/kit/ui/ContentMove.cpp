#include "kit/ui/ContentMove.h"

#include <typeinfo>

#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Window.h"

// Whether a scroll's new frame can be the last frame's pixels moved, plus the strip that came into
// view: only when every pixel of the scrolling view's area is its content, drawn the same wherever
// the content lies, and nothing else draws there.

namespace kit::ui {
namespace {

// Drawing a little past a view's bounds (an antialiased edge, a shadow, a glyph's overhang) still
// counts as drawing there: the margin, in points, as the renderer counts it.
constexpr double kOverhang = 8;

bool shows(const View& v) { return !v.isHidden() && v.alpha() > 0.004; }

bool hasPatternOrMask(const View& v) { return v.extras() && (v.extras()->hasPattern || v.extras()->hasMask); }

// Whether `v`, or what it holds, may draw into `area` (window points).
bool drawsInto(const View& v, const Rect& area) {
  if (!shows(v)) return false;
  if (!v.transform().isIdentity()) return true;
  if (v.convertRectTo(v.bounds(), nullptr).insetBy(-kOverhang, -kOverhang).intersects(area)) return true;
  if (v.clipsToBounds()) return false;
  for (const auto& child : v.subviews())
    if (drawsInto(*child, area)) return true;
  return false;
}

// Whether a sibling of `v` drawn over it (`over`) or under it reaches into `area`.
bool siblingDrawsInto(const View& v, const Rect& area, bool over) {
  const View* parent = v.superview();
  if (!parent) return false;
  bool pastV = false;
  for (const auto& sibling : parent->subviews()) {
    if (sibling.get() == &v) {
      pastV = true;
      continue;
    }
    if (pastV == over && drawsInto(*sibling, area)) return true;
  }
  return false;
}

// A view that draws its background colour and nothing else of its own: the same at every point.
bool drawsOnlyItsColour(const View& v) {
  return typeid(v) == typeid(View) && !hasPatternOrMask(v) && v.cornerRadius() <= 0 && v.borderWidth() <= 0;
}

// Whether what lies under the content in `area` looks the same at every point of it: the view's own
// opaque background, or, under a clear one, plain views down to an opaque one, with nothing else
// under the content there.
bool plainUnderneath(const View& view, const Rect& area) {
  for (const View* v = &view; v; v = v->superview()) {
    if (v != &view && !drawsOnlyItsColour(*v)) return false;
    if (v->backgroundColor().a >= 1) return true;
    if (siblingDrawsInto(*v, area, false)) return false;
  }
  return false;  // the window shows what lies under it
}

// Whether a window above `window`, or the status bar, covers part of `screenArea`.
bool coveredOnScreen(const Window& window, const Rect& screenArea) {
  bool above = false;
  for (const Window* w : Window::windows()) {
    if (w == &window) {
      above = true;
      continue;
    }
    if (above && w->frame().intersects(screenArea)) return true;
  }
  const Application* app = Application::shared();
  return app && !app->isStatusBarHidden() && app->statusBarFrame().intersects(screenArea);
}

}  // namespace

bool contentMovesAsPixels(const View& view, const Rect& screenArea) {
  if (!view.clipsToBounds() || view.cornerRadius() > 0 || view.borderWidth() > 0 || hasPatternOrMask(view))
    return false;
  const Window* window = view.window();
  if (!window) return false;
  const Rect w = window->frame();
  const Rect area = screenArea.offsetBy(window->bounds().x() - w.x(), window->bounds().y() - w.y());
  for (const View* v = &view; v; v = v->superview()) {
    if (v->alpha() < 1) return false;  // the content is blended with what lies under it
    // Drawn over the content: an ancestor's border, a sibling above; a mask draws through a layer.
    if (v != &view && (v->borderWidth() > 0 || (v->extras() && v->extras()->hasMask))) return false;
    if (siblingDrawsInto(*v, area, true)) return false;
  }
  return plainUnderneath(view, area) && !coveredOnScreen(*window, screenArea);
}

}  // namespace kit::ui

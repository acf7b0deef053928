#include "kit/ui/ContentMove.h"

#include <algorithm>
#include <cmath>
#include <optional>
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

// Where `v`, and what it holds, may draw (window points), or nothing when that cannot be told (a
// turned view draws where its turn takes it).
std::optional<Rect> drawnBounds(const View& v) {
  if (!v.transform().isIdentity()) return std::nullopt;
  Rect r = v.convertRectTo(v.bounds(), nullptr).insetBy(-kOverhang, -kOverhang);
  if (v.clipsToBounds()) return r;
  for (const auto& child : v.subviews()) {
    if (!shows(*child)) continue;
    const auto c = drawnBounds(*child);
    if (!c) return std::nullopt;
    r = r.united(*c);
  }
  return r;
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

// `screenArea` (screen points) in window points, and back.
Rect inWindow(const Window& window, const Rect& screenArea) {
  const Rect w = window.frame();
  return screenArea.offsetBy(window.bounds().x() - w.x(), window.bounds().y() - w.y());
}
Rect onScreen(const Window& window, const Rect& windowArea) {
  const Rect w = window.frame();
  return windowArea.offsetBy(w.x() - window.bounds().x(), w.y() - window.bounds().y());
}

}  // namespace

std::optional<BandOver> bandDrawnOver(const View& view, const Rect& screenArea) {
  const Window* window = view.window();
  if (!window) return std::nullopt;
  const Rect area = inWindow(*window, screenArea);
  // What the siblings drawn over the content, and over the views holding it, may draw there, and
  // the rows that one of them, plain and opaque across the area's width, hides whole.
  std::optional<Rect> over;
  std::optional<Rect> hides;
  for (const View* v = &view; v && v->superview(); v = v->superview()) {
    bool pastV = false;
    for (const auto& sibling : v->superview()->subviews()) {
      if (sibling.get() == v) {
        pastV = true;
        continue;
      }
      if (!pastV || !drawsInto(*sibling, area)) continue;
      const auto drawn = drawnBounds(*sibling);
      if (!drawn) return std::nullopt;
      const Rect r = drawn->intersected(area);
      over = over ? over->united(r) : r;
      const Rect frame = sibling->convertRectTo(sibling->bounds(), nullptr);
      if (drawsOnlyItsColour(*sibling) && sibling->backgroundColor().a >= 1 && sibling->alpha() >= 1 &&
          frame.minX() <= area.minX() && frame.maxX() >= area.maxX()) {
        // Its whole rows alone: a row it covers in part blends its edge with what lies under it.
        const double top = std::ceil(frame.minY()), bottom = std::floor(frame.maxY());
        if (bottom > top && (!hides || bottom - top > hides->height()))
          hides = Rect{area.x(), top, area.width(), bottom - top};
      }
    }
  }
  if (!over || over->isEmpty() || over->minX() > area.minX() || over->maxX() < area.maxX()) return std::nullopt;
  // Across the whole width, from the top edge or down to the bottom one, leaving some of the area.
  Rect band;
  if (over->minY() <= area.minY() && over->maxY() < area.maxY())
    band = {area.x(), area.y(), area.width(), over->maxY() - area.y()};
  else if (over->maxY() >= area.maxY() && over->minY() > area.minY())
    band = {area.x(), over->minY(), area.width(), area.maxY() - over->minY()};
  else
    return std::nullopt;
  BandOver result{onScreen(*window, band), {onScreen(*window, band), Rect{}}};
  if (hides && hides->minY() < band.maxY() && hides->maxY() > band.minY()) {
    result.drawnAgain[0] =
        onScreen(*window, {band.x(), band.y(), band.width(), std::max(0.0, hides->minY() - band.y())});
    result.drawnAgain[1] =
        onScreen(*window, {band.x(), hides->maxY(), band.width(), std::max(0.0, band.maxY() - hides->maxY())});
  }
  return result;
}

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

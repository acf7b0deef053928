#include "kit/qt/ui/Render.h"

#include <cmath>
#include <functional>
#include <optional>
#include <QPainterPath>

#include "kit/Log.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ImageImpl.h"
#include "kit/qt/ui/CoveringView.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/StatusBarClock.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Window.h"

namespace kit::ui {
namespace {

// Layers of masked views being drawn: what is drawn into a layer is not on the window yet.
int gLayerDepth = 0;

// The screen's area being redrawn, when only part of it is (renderScreen's).
const QRegion* gRedrawn = nullptr;

// The bounds of what the screen's paint may change (the paint's own clip), in device pixels; an
// empty rectangle while the whole is drawn.
QRect gPaintBounds;

// Whether clipping to `local` (painter space) would clip nothing the paint may change.
bool clipChangesNothing(const QPainter& p, const QRectF& local) {
  if (gPaintBounds.isEmpty() || gLayerDepth > 0 || p.transform().type() > QTransform::TxScale) return false;
  // A pixel's margin: Qt rounds a rectangle clip's edges to whole pixels.
  return p.transform().mapRect(local).contains(QRectF(gPaintBounds).adjusted(-1, -1, 1, 1));
}

// The view whose background hides all that is drawn before it in the area being redrawn, and
// whether the drawing has yet to reach it: until then only the views on the way to it are entered,
// and nothing of theirs is drawn.
const View* gCover = nullptr;
bool gBeforeCover = false;

// Whether `v` lies on the way to the covering view (is it, or holds it), while the drawing has yet
// to reach that view. Views before it that do not hold it are not drawn at all.
bool onTheWayToCover(const View& v) { return &v == gCover || gCover->isDescendantOf(&v); }

// Drawing a little past its bounds (an antialiased edge, a shadow, a glyph's overhang) still counts
// as drawing inside them: the margin, in screen points.
constexpr double kOverhang = 8;

// Whether what `v` draws in `local` (its own coordinates) can touch the area being redrawn. Inside
// a masked view's layer the painter draws into the layer, not the screen: everything counts.
bool touchesRedrawn(const QPainter& p, const QRectF& local) {
  if (!gRedrawn || gLayerDepth > 0) return true;
  const QRectF onScreen = p.transform().mapRect(local).adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
  return gRedrawn->intersects(onScreen.toAlignedRect());
}

// Tells the desktop window's paint listener where `v` lands.
void reportPainted(const QPainter& p, const View& v, const QRectF& local) {
  if (gLayerDepth > 0 || !screenIsPainting()) return;
  const auto& listener = screenPaintListener();
  if (!listener) return;
  const QRectF r = p.transform().mapRect(local);
  listener(v, Rect{r.x(), r.y(), r.width(), r.height()});
}

// The corner radius that draws, within the area being redrawn, what `radius` draws: none where
// that area keeps clear of the corners and the view lies on the pixel grid (a scroll's strip across
// a card's middle), for there its rounded outline covers the pixels its rectangle does, and a
// rectangle is filled and clipped to without tracing curves.
double radiusThere(const QPainter& p, const QRectF& local, double radius, double border) {
  if (radius <= 0 || !gRedrawn || gLayerDepth > 0 || p.transform().type() > QTransform::TxScale) return radius;
  if (!onPixelGrid(p.transform().mapRect(local))) return radius;
  // What an ancestor clips away (a scroll view's edge along a card's top) is not drawn there.
  const QRect shows = p.hasClipping() ? p.transform().mapRect(p.clipBoundingRect()).toAlignedRect() : QRect();
  // How far in from its edges a corner's curve reaches, its border's stroke included.
  const double r = std::min(radius, std::min(local.width(), local.height()) / 2) + border;
  for (const QPointF corner : {local.topLeft(), local.topRight() - QPointF(r, 0), local.bottomLeft() - QPointF(0, r),
                               local.bottomRight() - QPointF(r, r)}) {
    // A pixel more on each side takes in the antialiased edge where the curve meets the straight.
    QRect square = p.transform().mapRect(QRectF(corner, QSizeF(r, r))).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (p.hasClipping()) square &= shows;
    if (!square.isEmpty() && gRedrawn->intersects(square)) return radius;
  }
  return 0;
}

// A view's plain background, filled where part of the screen is drawn again only where the views
// drawn over it leave it to show: a card's picture and its button hide most of the card's white, and
// the cards most of the page under them, in a scroll's strip. On whole pixels alone, and drawn at
// full strength, for elsewhere an edge pixel shows both.
void fillBackground(QPainter& p, const View& v, const QRectF& local, const QColor& color) {
  const QTransform& t = p.transform();
  if (!gRedrawn || gLayerDepth > 0 || v.subviews().empty() || p.opacity() < 1 || t.type() > QTransform::TxScale ||
      t.m11() <= 0 || t.m22() <= 0 || !onPixelGrid(t.mapRect(local)))
    return fillSolidRect(p, local, color);
  const QRect area = t.mapRect(local).toRect() & gRedrawn->boundingRect();
  if (area.isEmpty()) return;
  fillDevicePixels(p, pixelsShowingUnder(v, t, area), color);
}

// While it lives, the part of the screen being drawn again is only what of it lies in `local`
// (painter space): a view drawn in bands of rows draws in each band only what shows there.
class RedrawnWithin {
 public:
  RedrawnWithin(const QPainter& p, const QRectF& local)
      : outer_(gRedrawn),
        outerArea_(redrawnArea()),
        narrowed_(*gRedrawn & p.transform().mapRect(local).toAlignedRect()) {
    gRedrawn = &narrowed_;
    redrawnArea().onDevice = narrowed_.boundingRect();
  }
  ~RedrawnWithin() {
    gRedrawn = outer_;
    redrawnArea() = outerArea_;
  }
  RedrawnWithin(const RedrawnWithin&) = delete;
  RedrawnWithin& operator=(const RedrawnWithin&) = delete;

 private:
  const QRegion* outer_;
  RedrawnArea outerArea_;
  QRegion narrowed_;
};

// Where part of the screen is drawn again, that part's bounds in the painter's space (`t`, a move
// and a scale), widened by the overhang; nothing while the whole is drawn, in a layer, under a turn
// or while a paint listener watches every view drawn.
std::optional<QRectF> redrawnBoundsIn(const QTransform& t) {
  if (!gRedrawn || gLayerDepth > 0 || t.type() > QTransform::TxScale || screenPaintListener()) return std::nullopt;
  const QRectF bounds = t.inverted().mapRect(QRectF(gRedrawn->boundingRect()));
  const double mx = kOverhang / std::abs(t.m11()), my = kOverhang / std::abs(t.m22());
  return bounds.adjusted(-mx, -my, mx, my);
}

// Whether `child` lands where its frame says: not turned, not animating.
bool placedByFrame(const View& child) { return child.transform().isIdentity() && !Animator::shared().animating(child); }

// Whether `child`, placed by its frame, draws nothing in `redrawn` (its parent's bounds' space): it
// draws nothing outside its frame (it clips its subviews, or has none), and its frame lies away.
bool drawsAwayFrom(const QRectF& redrawn, const View& child) {
  if (!child.clipsToBounds() && !child.subviews().empty()) return false;
  const Rect f = child.frame();
  return f.maxX() <= redrawn.left() || f.minX() >= redrawn.right() || f.maxY() <= redrawn.top() ||
         f.minY() >= redrawn.bottom();
}

// The painter already in the view's bounds' coordinates.
void renderSubviewsWithin(QPainter& p, const View& v, const Rect& b) {
  const std::optional<QRectF> redrawn = redrawnBoundsIn(p.transform());
  for (const auto& child : v.subviews()) {
    if (placedByFrame(*child)) {
      // Subviews outside a clipping view's visible area cannot show: skip them cheaply.
      if (v.clipsToBounds() && !child->frame().intersects(b)) continue;
      // Nor can one away from the part being drawn again: it is not even moved to.
      if (redrawn && drawsAwayFrom(*redrawn, *child)) continue;
    }
    renderView(p, *child);
  }
}

// The painter in the view's own coordinates.
void renderSubviews(QPainter& p, const View& v) {
  const Rect b = v.bounds();
  const QTransform outer = p.transform();
  const bool scrolled = b.x() != 0 || b.y() != 0;
  if (scrolled) p.translate(-b.x(), -b.y());
  renderSubviewsWithin(p, v, b);
  if (scrolled) p.setTransform(outer);
}

// The view's own drawing, its subviews and its drawing over them, inside the clip `clip` sets
// (none when empty; `curved`: one traced from a curve). The painter is left as it was found, for
// the caller puts back only its transform and opacity: a clip is saved and restored (a QPainter
// save copies the whole state), a scroll's offset is undone, and a view's drawing is put back by
// what it changed (PainterImpl.h).
void renderInside(QPainter& p, const View& v, bool covered, bool curved, const std::function<void()>& clip) {
  const Rect b = v.bounds();
  const QTransform outer = p.transform();
  const bool scrolled = b.x() != 0 || b.y() != 0;
  if (clip) {
    p.save();
    clip();
  }
  if (scrolled) p.translate(-b.x(), -b.y());
  if (curved) ++curvedClipsInForce();
  Painter::Impl impl;
  impl.painter = &p;
  Painter painter(&impl);
  if (!covered) const_cast<View&>(v).draw(painter, b);
  impl.putStateBack();
  renderSubviewsWithin(p, v, b);
  const_cast<View&>(v).drawAfterSubviews(painter);
  impl.putStateBack();
  if (curved) --curvedClipsInForce();
  if (clip)
    p.restore();
  else if (scrolled)
    p.setTransform(outer);
}

// The rows between a rounded view's corners, where its clip is the plain rectangle it is there,
// when part of the screen is drawn again: Qt traces every row of a clip's curve, however few of
// them the part takes in (a scroll's strip across a card's corners), and tracing only the corners'
// rows draws the view in three bands. Views are then drawn more than once, each within its band:
// not while a paint listener watches every view drawn.
std::optional<StraightRows> rowsToDrawApart(const QPainter& p, const QRectF& local, double radius) {
  if (!gRedrawn || gLayerDepth > 0 || screenPaintListener()) return std::nullopt;
  return straightRows(p, local, radius);
}

// A rounded view's content and subviews in three bands of rows, those of its top corners, those
// between, and those of its bottom corners, each band clipped as the whole view's rounded clip
// clips there: the same pixels. A band outside the area being redrawn is not drawn.
void renderInRows(QPainter& p, const View& v, const QRectF& local, double radius, const StraightRows& rows,
                  bool covered) {
  auto band = [&](double from, double to) { return QRectF(local.left() - 1, from, local.width() + 2, to - from); };
  const QRectF topRows = band(local.top() - 1, rows.top), bottomRows = band(rows.bottom, local.bottom() + 1);
  if (touchesRedrawn(p, topRows)) {
    const RedrawnWithin within(p, topRows);
    renderInside(p, v, covered, true,
                 [&] { p.setClipPath(roundedEnd(p, local, radius, rows.top, true), Qt::IntersectClip); });
  }
  const QRectF between(local.left(), rows.top, local.width(), rows.bottom - rows.top);
  if (touchesRedrawn(p, between)) {
    const RedrawnWithin within(p, between);
    renderInside(p, v, covered, false, [&] { p.setClipRect(between, Qt::IntersectClip); });
  }
  if (touchesRedrawn(p, bottomRows)) {
    const RedrawnWithin within(p, bottomRows);
    renderInside(p, v, covered, true,
                 [&] { p.setClipPath(roundedEnd(p, local, radius, rows.bottom, false), Qt::IntersectClip); });
  }
}

// The view's own content, subviews and border, in its own coordinates. Outside the area being
// redrawn only its subviews are looked at (they may lie outside it), and none if it clips them.
void renderContent(QPainter& p, const View& v, const QRectF& local) {
  if (!touchesRedrawn(p, local)) {
    if (!v.clipsToBounds()) renderSubviews(p, v);
    return;
  }
  if (gBeforeCover && &v == gCover) gBeforeCover = false;
  // A view holding the covering view is covered where it draws before its subviews.
  const bool covered = gBeforeCover;
  const double radius = radiusThere(p, local, v.cornerRadius(), v.borderWidth());
  // A view's own opaque drawing over all of it hides its background, where the background is a
  // plain rectangle of whole pixels drawn at full strength.
  const bool backgroundHidden =
      radius <= 0 && p.opacity() >= 1 && v.drawingHidesBackground() && onPixelGrid(p.transform().mapRect(local));
  if (!covered && !backgroundHidden && !v.backgroundColor().isClear()) {
    if (radius > 0)
      fillRoundedRect(p, local, radius, qtColor(v.backgroundColor()));
    else
      fillBackground(p, v, local, qtColor(v.backgroundColor()));
  }
  const View::Extras* x = v.extras();
  if (!covered && x && x->hasPattern && !x->pattern.isNull()) {
    p.save();
    if (radius > 0) p.setClipPath(roundedRect(local, radius), Qt::IntersectClip);
    p.drawTiledPixmap(local, QPixmap::fromImage(x->pattern.impl()->image));
    p.restore();
  }
  if (!v.clipsToBounds()) {
    renderInside(p, v, covered, false, {});
  } else if (radius <= 0 && clipChangesNothing(p, local)) {
    // A clip costs a save and more each time the antialiasing is turned (PainterImpl.h).
    renderInside(p, v, covered, false, {});
  } else if (radius <= 0) {
    const bool turned = p.transform().type() > QTransform::TxScale;
    renderInside(p, v, covered, turned, [&] { p.setClipRect(local, Qt::IntersectClip); });
  } else if (const auto rows = rowsToDrawApart(p, local, radius)) {
    renderInRows(p, v, local, radius, *rows, covered);
  } else {
    renderInside(p, v, covered, true, [&] { p.setClipPath(roundedRect(local, radius), Qt::IntersectClip); });
  }
  if (v.borderWidth() > 0) strokeRoundedBorder(p, local, radius, v.borderWidth(), qtColor(v.borderColor()));
}

// A masked view is drawn into a layer first; the mask's opaque parts keep it.
void renderMasked(QPainter& p, const View& v, const QRectF& local) {
  const double scale = std::max(1.0, p.worldTransform().m11());
  QImage layer = makeCanvas(v.frame().size, scale);
  ++gLayerDepth;
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.scale(scale, scale);
    renderContent(lp, v, local);
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    if (!v.extras()->mask.isNull()) lp.drawImage(local, v.extras()->mask.impl()->image);
  }
  --gLayerDepth;
  p.drawImage(local, layer);
}

}  // namespace

QImage makeCanvas(Size size, double scale) {
  QImage image(std::max(1, static_cast<int>(std::ceil(size.width * scale))),
               std::max(1, static_cast<int>(std::ceil(size.height * scale))), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void renderView(QPainter& p, const View& v) {
  if (v.isHidden() || (gBeforeCover && !onTheWayToCover(v))) return;
  Animator& animator = Animator::shared();
  const bool animating = animator.animating(v);
  const Rect f = animating ? animator.presentationFrame(v) : v.frame();
  const double alpha = animating ? animator.presentationAlpha(v) : v.alpha();
  if (alpha <= 0.004) return;
  const AffineTransform t = animating ? animator.presentationTransform(v) : v.transform();
  const Point bounce = animating ? animator.bounceOffset(v) : Point{};
  // What drawing the view changes of the painter is put back by each step that changed it; here
  // its place and opacity.
  const QTransform outer = p.transform();
  const double outerOpacity = p.opacity();
  p.translate(f.x() + bounce.x, f.y() + bounce.y);
  if (!t.isIdentity()) {
    p.translate(f.width() / 2, f.height() / 2);
    p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
    p.translate(-f.width() / 2, -f.height() / 2);
  }
  if (alpha < 1) p.setOpacity(outerOpacity * alpha);
  const QRectF local(0, 0, f.width(), f.height());
  reportPainted(p, v, local);
  if (v.extras() && v.extras()->hasMask) {
    // The mask clips its subviews too: nothing of it can show outside its bounds.
    if (touchesRedrawn(p, local)) renderMasked(p, v, local);
  } else {
    renderContent(p, v, local);
  }
  p.setTransform(outer);
  if (alpha < 1) p.setOpacity(outerOpacity);
}

namespace {

// Draws the screen, or the part `redrawn` of it (screen points), onto a painter whose own
// coordinates are the screen's moved by `canvasAt`: the screen point at the device's top left.
void drawScreen(QPainter& p, const QRegion* redrawn, QPoint canvasAt) {
  const QRegion onDevice = redrawn ? redrawn->translated(-canvasAt) : QRegion();
  if (!canvasAt.isNull()) p.translate(-canvasAt);
  gRedrawn = redrawn ? &onDevice : nullptr;
  gPaintBounds = onDevice.boundingRect();
  redrawnArea() = redrawn ? RedrawnArea{&p, onDevice.boundingRect()} : RedrawnArea{};
  layoutAllWindows();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A view that paints the whole of a redrawn area hides what lies under it there (the screen's
  // black, the window's and each container's background): it is not drawn. Views drawn under a
  // paint listener are all shown to it.
  gCover = redrawn && !screenPaintListener() ? topmostCoveringView(redrawn->boundingRect()) : nullptr;
  gBeforeCover = gCover != nullptr;
  const Rect screen = Screen::bounds();
  if (!gCover) fillSolidRect(p, QRectF(0, 0, screen.width(), screen.height()), Qt::black);
  Application* app = Application::shared();
  const bool statusBar = app && !app->isStatusBarHidden();
  bool statusDrawn = false;
  auto drawStatusBar = [&] {
    if (!statusBar || statusDrawn) return;
    statusDrawn = true;
    const Rect r = app->statusBarFrame();
    // A redraw elsewhere (a scroll's strip) leaves the bar's pixels as they are: its text is laid
    // out, and the clock read (the local time zone looked up on disk), only when it is drawn.
    if (redrawn && !redrawn->intersects(QRectF(r.x(), r.y(), r.width(), r.height()).toAlignedRect())) return;
    fillSolidRect(p, QRectF(r.x(), r.y(), r.width(), r.height()), Qt::black);
    p.setPen(Qt::white);
    const std::string clock = statusBarClockText();
    // What the desktop window shows; a snapshot's picture shows nothing on it.
    if (screenIsPainting()) statusBarClockDrawn(clock);
    const Font font = Font::boldSystem(12);
    TextLines line = layoutText(toQString(clock), font, r.width(), 0, LineBreakMode::Clip, 1);
    drawTextLines(p, line, r.x(), r.y() + (r.height() - line.height()) / 2, r.width(), TextAlignment::Center);
    TextLines carrier = layoutText(QStringLiteral("Lumora"), Font::system(12), 0, 0, LineBreakMode::Clip, 1);
    drawTextLines(p, carrier, r.x() + 6, r.y() + (r.height() - carrier.height()) / 2, 0, TextAlignment::Left);
  };
  for (Window* w : Window::windows()) {
    if (w->windowLevel() >= WindowLevel::StatusBar) drawStatusBar();
    renderView(p, *w);
  }
  drawStatusBar();
  gRedrawn = nullptr;
  gPaintBounds = QRect();
  redrawnArea() = {};
  gCover = nullptr;
  gBeforeCover = false;
}

}  // namespace

void renderScreen(QPainter& p, const QRegion* redrawn) { drawScreen(p, redrawn, QPoint()); }

void renderScreenArea(QPainter& p, const QRect& area) {
  const QRegion redrawn(area);
  drawScreen(p, &redrawn, area.topLeft());
}

}  // namespace kit::ui

namespace kit {

bool View::snapshot(const std::string& path) const {
  ui::ensureGuiApplication();
  const_cast<View*>(this)->layoutIfNeeded();
  const double scale = Screen::scale();
  QImage image = ui::makeCanvas(frame().size, scale);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.translate(-frame().x(), -frame().y());
    ui::renderView(p, *this);
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    kit::log(LogLevel::Warning, "snapshot: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

Image View::renderImage() const {
  ui::ensureGuiApplication();
  const_cast<View*>(this)->layoutIfNeeded();
  QImage image = ui::makeCanvas(frame().size, 1.0);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-frame().x(), -frame().y());
    ui::renderView(p, *this);
  }
  return fromQImage(std::move(image));
}

}  // namespace kit

namespace kit::Screen {

bool snapshot(const std::string& path) {
  ui::ensureGuiApplication();
  const double s = scale();
  QImage image = ui::makeCanvas(bounds().size, s);
  {
    QPainter p(&image);
    p.scale(s, s);
    ui::renderScreen(p);
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    kit::log(LogLevel::Warning, "screen snapshot: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace kit::Screen

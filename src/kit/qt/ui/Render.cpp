#include "kit/qt/ui/Render.h"

#include <cmath>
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

QPainterPath outline(const QRectF& r, double radius) {
  QPainterPath path;
  if (radius > 0)
    path.addRoundedRect(r, radius, radius);
  else
    path.addRect(r);
  return path;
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

// The painter already in the view's bounds' coordinates.
void renderSubviewsWithin(QPainter& p, const View& v, const Rect& b) {
  for (const auto& child : v.subviews()) {
    // Subviews outside a clipping view's visible area cannot show: skip them cheaply.
    if (v.clipsToBounds() && child->transform().isIdentity() && !Animator::shared().animating(*child) &&
        !child->frame().intersects(b))
      continue;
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
      p.fillPath(outline(local, radius), qtColor(v.backgroundColor()));
    else
      fillSolidRect(p, local, qtColor(v.backgroundColor()));
  }
  const View::Extras* x = v.extras();
  if (!covered && x && x->hasPattern && !x->pattern.isNull()) {
    p.save();
    if (radius > 0) p.setClipPath(outline(local, radius), Qt::IntersectClip);
    p.drawTiledPixmap(local, QPixmap::fromImage(x->pattern.impl()->image));
    p.restore();
  }
  const Rect b = v.bounds();
  // Drawing here leaves the painter's state as it found it, for the caller puts back only its
  // transform and opacity: a clip is saved and restored (a QPainter save copies the whole state),
  // a scroll's offset is undone, and a view's drawing is put back by what it changed (PainterImpl.h).
  const QTransform outer = p.transform();
  const bool scrolled = b.x() != 0 || b.y() != 0;
  const bool curvedClip = v.clipsToBounds() && (radius > 0 || p.transform().type() > QTransform::TxScale);
  if (v.clipsToBounds()) {
    p.save();
    if (radius > 0)
      p.setClipPath(outline(local, radius), Qt::IntersectClip);
    else
      p.setClipRect(local, Qt::IntersectClip);
  }
  if (scrolled) p.translate(-b.x(), -b.y());
  if (curvedClip) ++curvedClipsInForce();
  Painter::Impl impl;
  impl.painter = &p;
  Painter painter(&impl);
  if (!covered) const_cast<View&>(v).draw(painter, b);
  impl.putStateBack();
  renderSubviewsWithin(p, v, b);
  const_cast<View&>(v).drawAfterSubviews(painter);
  impl.putStateBack();
  if (curvedClip) --curvedClipsInForce();
  if (v.clipsToBounds())
    p.restore();
  else if (scrolled)
    p.setTransform(outer);
  if (v.borderWidth() > 0) {
    const double w = v.borderWidth();
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    p.setPen(QPen(qtColor(v.borderColor()), w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline(local.adjusted(w / 2, w / 2, -w / 2, -w / 2), std::max(0.0, radius - w / 2)));
    p.setPen(pen);
    p.setBrush(brush);
  }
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

void renderScreen(QPainter& p, const QRegion* redrawn) {
  gRedrawn = redrawn;
  redrawnArea() = redrawn ? RedrawnArea{&p, redrawn->boundingRect()} : RedrawnArea{};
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
  redrawnArea() = {};
  gCover = nullptr;
  gBeforeCover = false;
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

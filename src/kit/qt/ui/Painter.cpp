#include <QImage>
#include <QLinearGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kit/Image.h"
#include "kit/qt/ImageImpl.h"
#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"
#include "kit/qt/ui/TextEngine.h"

namespace kit {
namespace ui {

QColor qtColor(const Color& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }
QRectF qtRect(const Rect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

namespace {

constexpr double kPi = std::numbers::pi;

// The tangent arc of "arc to point": from the current point toward p1, turning toward p2.
void arcToPoint(QPainterPath& path, QPointF p1, QPointF p2, double radius) {
  const QPointF p0 = path.currentPosition();
  const QPointF v1 = p0 - p1, v2 = p2 - p1;
  const double l1 = std::hypot(v1.x(), v1.y()), l2 = std::hypot(v2.x(), v2.y());
  if (l1 == 0 || l2 == 0 || radius <= 0) {
    path.lineTo(p1);
    return;
  }
  const double cosA = (v1.x() * v2.x() + v1.y() * v2.y()) / (l1 * l2);
  const double angle = std::acos(std::clamp(cosA, -1.0, 1.0));
  if (angle < 1e-9 || std::abs(angle - kPi) < 1e-9) {
    path.lineTo(p1);
    return;
  }
  const double tangent = radius / std::tan(angle / 2);
  const QPointF t1 = p1 + v1 * (tangent / l1), t2 = p1 + v2 * (tangent / l2);
  const QPointF bisector = v1 / l1 + v2 / l2;
  const double bl = std::hypot(bisector.x(), bisector.y());
  const double centreDist = radius / std::sin(angle / 2);
  const QPointF centre = p1 + bisector * (centreDist / bl);
  path.lineTo(t1);
  const double a1 = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
  const double a2 = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
  double sweep = a2 - a1;
  while (sweep > kPi) sweep -= 2 * kPi;
  while (sweep < -kPi) sweep += 2 * kPi;
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  // Qt's angles are in degrees and grow counter-clockwise (toward -y).
  path.arcTo(box, -a1 * 180 / kPi, -sweep * 180 / kPi);
}

}  // namespace

QPainterPath qtPath(const Path& path) {
  QPainterPath out;
  for (const Path::Element& e : path.elements()) {
    const double* v = e.v;
    switch (e.op) {
      case Path::Op::Move:
        out.moveTo(v[0], v[1]);
        break;
      case Path::Op::Line:
        out.lineTo(v[0], v[1]);
        break;
      case Path::Op::ArcTo:
        arcToPoint(out, {v[0], v[1]}, {v[2], v[3]}, v[4]);
        break;
      case Path::Op::Arc: {
        const double r = v[2];
        double sweep = v[4] - v[3];
        const bool clockwise = v[5] != 0;
        // Clockwise on screen (y down) means decreasing angle in these coordinates.
        if (clockwise && sweep > 0) sweep -= 2 * kPi * std::ceil(sweep / (2 * kPi));
        if (!clockwise && sweep < 0) sweep += 2 * kPi * std::ceil(-sweep / (2 * kPi));
        const QRectF box(v[0] - r, v[1] - r, 2 * r, 2 * r);
        const QPointF start(v[0] + r * std::cos(v[3]), v[1] + r * std::sin(v[3]));
        if (out.elementCount() == 0)
          out.moveTo(start);
        else
          out.lineTo(start);
        out.arcTo(box, -v[3] * 180 / kPi, -sweep * 180 / kPi);
        break;
      }
      case Path::Op::Rect:
        out.addRect(v[0], v[1], v[2], v[3]);
        break;
      case Path::Op::RoundedRect:
        out.addRoundedRect(v[0], v[1], v[2], v[3], v[4], v[4]);
        break;
      case Path::Op::Ellipse:
        out.addEllipse(v[0], v[1], v[2], v[3]);
        break;
      case Path::Op::Close:
        out.closeSubpath();
        break;
    }
  }
  return out;
}

namespace {
bool onWholePixel(double v) { return std::abs(v - std::round(v)) < 1e-6; }
}  // namespace

bool onPixelGrid(const QRectF& r) {
  return onWholePixel(r.left()) && onWholePixel(r.top()) && onWholePixel(r.right()) && onWholePixel(r.bottom());
}

int& curvedClipsInForce() {
  thread_local int count = 0;
  return count;
}

RedrawnArea& redrawnArea() {
  thread_local RedrawnArea area;
  return area;
}

std::optional<QRectF> redrawnPartIn(const QPainter& p) {
  const RedrawnArea& area = redrawnArea();
  if (area.painter != &p || p.transform().type() > QTransform::TxScale) return std::nullopt;
  return p.transform().inverted().mapRect(QRectF(area.onDevice));
}

namespace {

// Whether nothing drawn in `r` can land in the part of the device being drawn again: Qt would clip
// it all away, after setting up for it.
bool outsideRedrawn(const QPainter& p, const QRectF& r) {
  const RedrawnArea& area = redrawnArea();
  return area.painter == &p && !p.transform().mapRect(r).toAlignedRect().intersects(area.onDevice);
}

// Whether a solid fill on whole pixels (`onDevice`) may be made with antialiasing off: turning it
// off and on has Qt set up every clip the painter holds again. A rectangle clip costs little, but a
// curve is traced again (twice a fill), and there the rasterizer is cheaper; so it is for a fill of
// few rows (a separator, a border's edge), for which the set-up costs more than the rows.
bool mayFillAsBlocks(const QPainter& p, const QRectF& onDevice, bool clippedToCurve) {
  constexpr int kFewestRows = 32;
  if (!p.testRenderHint(QPainter::Antialiasing) || p.transform().type() > QTransform::TxScale) return false;
  if (p.hasClipping() && (clippedToCurve || curvedClipsInForce() > 0)) return false;
  const RedrawnArea& area = redrawnArea();
  const double rowsDrawn = area.painter == &p ? std::min(onDevice.bottom(), area.onDevice.bottom() + 1.0) -
                                                    std::max(onDevice.top(), double(area.onDevice.top()))
                                              : onDevice.height();
  return rowsDrawn >= kFewestRows;
}

// What of `r` (painter space) can land in the part of the device being drawn again, a pixel
// around it kept: Qt's rasterizer walks every row of a fill however few of them its clip leaves (a
// card's side, 600 rows, in a strip of 50 across the card's top). Cut on whole pixels outside that
// part, each pixel in it is covered as before.
QRectF withinRedrawn(const QPainter& p, const QRectF& r) {
  const RedrawnArea& area = redrawnArea();
  const QTransform& t = p.transform();
  if (area.painter != &p || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return r;
  const QRectF onDevice = t.mapRect(r);
  const QRectF around = QRectF(area.onDevice).adjusted(-1, -1, 1, 1);
  if (around.contains(onDevice)) return r;
  return t.inverted().mapRect(onDevice & around);
}

}  // namespace

void fillSolidRect(QPainter& p, const QRectF& whole, const QColor& color, bool clippedToCurve) {
  if (outsideRedrawn(p, whole)) return;
  const QRectF r = withinRedrawn(p, whole);
  const QRectF onDevice = p.transform().mapRect(r);
  if (!onPixelGrid(onDevice) || !mayFillAsBlocks(p, onDevice, clippedToCurve)) return p.fillRect(r, color);
  // Every pixel it touches it covers whole: without antialiasing the same pixels, filled as spans.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(r, color);
  p.setRenderHint(QPainter::Antialiasing, true);
}

void fillDevicePixels(QPainter& p, const std::vector<QRect>& blocks, const QColor& color) {
  if (blocks.empty()) return;
  QRect bounds;
  for (const QRect& block : blocks) bounds |= block;
  const QTransform back = p.transform().inverted();
  const bool asBlocks = mayFillAsBlocks(p, bounds, false);
  if (asBlocks) p.setRenderHint(QPainter::Antialiasing, false);
  for (const QRect& block : blocks) p.fillRect(back.mapRect(QRectF(block)), color);
  if (asBlocks) p.setRenderHint(QPainter::Antialiasing, true);
}

QPainterPath roundedRect(const QRectF& r, double radius) {
  QPainterPath path;
  if (radius > 0)
    path.addRoundedRect(r, radius, radius);
  else
    path.addRect(r);
  return path;
}

std::optional<StraightRows> straightRows(const QPainter& p, const QRectF& r, double cornerRows) {
  constexpr double kFewestRows = 32;
  const QTransform& t = p.transform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
  const QRectF onDevice = t.mapRect(r);
  if (!onPixelGrid(onDevice)) return std::nullopt;
  const double top = std::ceil(onDevice.top() + cornerRows * t.m22() - 1e-9);
  const double bottom = std::floor(onDevice.bottom() - cornerRows * t.m22() + 1e-9);
  if (bottom - top < kFewestRows) return std::nullopt;
  const QTransform back = t.inverted();
  return StraightRows{back.map(QPointF(0, top)).y(), back.map(QPointF(0, bottom)).y()};
}

namespace {

// The columns a shape reaching `reach` in from its left and right edges needs, of those from
// `left` to `right`, where a painter draws only part of its device again: its edges moved to
// `reach` outside that part's columns (never inward of a corner's reach of each other) leave the
// pixels in that part as they were, for a pixel's coverage depends only on the outline within it,
// and there the outline is the same straight top and bottom.
std::pair<double, double> columnsNeeded(const QPainter& p, double left, double right, double reach) {
  const std::optional<QRectF> shown = redrawnPartIn(p);
  if (!shown || p.transform().m11() <= 0) return {left, right};
  double from = std::max(left, shown->left() - reach), to = std::min(right, shown->right() + reach);
  if (to - from < 2 * reach) {
    if (from == left)
      to = std::min(right, from + 2 * reach);
    else
      from = std::max(left, to - 2 * reach);
  }
  return {from, to};
}

}  // namespace

QPainterPath roundedEnd(const QPainter& p, const QRectF& r, double radius, double flatAt, bool top, double beyond,
                        bool closed) {
  // Qt's own arithmetic for a rounded rectangle's corners, for the very curves of the whole one.
  const double halfWidth = r.width() / 2, halfHeight = r.height() / 2;
  const double xRadius = halfWidth == 0 ? 0 : 100 * std::min(radius, halfWidth) / halfWidth;
  const double yRadius = halfHeight == 0 ? 0 : 100 * std::min(radius, halfHeight) / halfHeight;
  const double rxx2 = r.width() * xRadius / 100, ryy2 = r.height() * yRadius / 100;
  // A corner the part being drawn again keeps clear of moves out to the columns it needs.
  const auto [from, to] = columnsNeeded(p, r.left(), r.right(), radius + beyond + 2);
  const double x = from == r.left() ? r.x() : from;
  const double right = to == r.right() ? r.x() + r.width() : to;
  const double y = r.y(), h = r.height();
  const bool rounded = xRadius > 0 && yRadius > 0;
  QPainterPath path;
  if (top) {
    path.moveTo(x, flatAt);
    if (rounded) {
      path.arcTo(x, y, rxx2, ryy2, 180, -90);
      path.arcTo(right - rxx2, y, rxx2, ryy2, 90, -90);
    } else {
      path.lineTo(x, y);
      path.lineTo(right, y);
    }
    path.lineTo(right, flatAt);
  } else {
    path.moveTo(right, flatAt);
    if (rounded) {
      path.arcTo(right - rxx2, y + h - ryy2, rxx2, ryy2, 0, -90);
      path.arcTo(x, y + h - ryy2, rxx2, ryy2, 270, -90);
    } else {
      path.lineTo(right, y + h);
      path.lineTo(x, y + h);
    }
    path.lineTo(x, flatAt);
  }
  if (closed) path.closeSubpath();
  return path;
}

namespace {

// Whether `p` draws only part of its device again, and only in columns that `r` spans.
bool redrawnOnlyWithinColumns(const QPainter& p, const QRectF& r) {
  const RedrawnArea& area = redrawnArea();
  if (area.painter != &p || p.transform().type() > QTransform::TxScale) return false;
  const QRectF onDevice = p.transform().mapRect(r);
  return onDevice.left() <= area.onDevice.left() && onDevice.right() >= area.onDevice.right() + 1;
}

}  // namespace

void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& color, bool clippedToCurve) {
  const auto rows = straightRows(p, r, radius);
  if (radius <= 0 || !rows) return p.fillPath(roundedRect(r, radius), color);
  if (!outsideRedrawn(p, QRectF(r.left(), r.top(), r.width(), rows->top - r.top())))
    p.fillPath(roundedEnd(p, r, radius, rows->top, true), color);
  fillSolidRect(p, QRectF(r.left(), rows->top, r.width(), rows->bottom - rows->top), color, clippedToCurve);
  if (!outsideRedrawn(p, QRectF(r.left(), rows->bottom, r.width(), r.bottom() - rows->bottom)))
    p.fillPath(roundedEnd(p, r, radius, rows->bottom, false), color);
}

void strokeRoundedBorder(QPainter& p, const QRectF& r, double radius, double width, const QColor& color,
                         bool clippedToCurve) {
  const QPen pen(color, width);
  const QRectF middle = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  const double middleRadius = std::max(0.0, radius - width / 2);
  const QPen outerPen = p.pen();
  const QBrush outerBrush = p.brush();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const auto rows = straightRows(p, r, std::max(radius, width));
  // The sides' blocks must be whole pixels wide, as the stroke along them covers them.
  const bool wholeSides = rows && onPixelGrid(p.transform().mapRect(QRectF(r.left(), 0, width, 1)));
  if (!wholeSides) {
    p.drawPath(roundedRect(middle, middleRadius));
  } else {
    // Away from the corners (and the antialiased pixel where a square one's sides meet) an end is
    // a straight edge, which the stroke covers in whole rows as deep as it is wide.
    const double reach = radius + width + 1;
    // Elsewhere it is traced open, its ends cut flat on the rows where the sides' blocks begin.
    QPen openPen = pen;
    openPen.setCapStyle(Qt::FlatCap);
    auto drawEnd = [&](bool top) {
      const QRectF edge(r.left() + reach, top ? r.top() : r.bottom() - width, r.width() - 2 * reach, width);
      if (edge.width() > 0 && redrawnOnlyWithinColumns(p, edge)) return fillSolidRect(p, edge, color, clippedToCurve);
      const QRectF endRows = top ? QRectF(r.left(), r.top(), r.width(), rows->top - r.top())
                                 : QRectF(r.left(), rows->bottom, r.width(), r.bottom() - rows->bottom);
      if (outsideRedrawn(p, endRows)) return;
      p.setPen(openPen);
      p.drawPath(roundedEnd(p, middle, middleRadius, top ? rows->top : rows->bottom, top, width, false));
      p.setPen(pen);
    };
    drawEnd(true);
    const QRectF sides(r.left(), rows->top, width, rows->bottom - rows->top);
    fillSolidRect(p, sides, color, clippedToCurve);
    fillSolidRect(p, sides.translated(r.width() - width, 0), color, clippedToCurve);
    drawEnd(false);
  }
  p.setPen(outerPen);
  p.setBrush(outerBrush);
}

void drawPicture(QPainter& p, const QRectF& into, const QImage& pixels, bool clippedToCurve) {
  // See-through, Qt's two routes round the blend apart.
  if (!p.testRenderHint(QPainter::SmoothPixmapTransform) || p.transform().type() > QTransform::TxTranslate ||
      p.opacity() < 1 || pixels.devicePixelRatio() != 1)
    return p.drawImage(into, pixels);
  const QRectF onDevice = p.transform().mapRect(into);
  if (!onPixelGrid(onDevice) || std::lround(onDevice.width()) != pixels.width() ||
      std::lround(onDevice.height()) != pixels.height())
    return p.drawImage(into, pixels);
  // Pixel for pixel onto whole pixels, smoothing changes nothing: without it Qt copies the rows.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (p.hasClipping() && (clippedToCurve || curvedClipsInForce() > 0)) {
    // Under a curve Qt cannot copy: it blends the rows as spans, and hands more than 96 of them at
    // once to its thread pool and waits for it. In bands of fewer rows the same rows are blended
    // here, without waking a thread (a card's picture under its rounded corners: six).
    constexpr int kBandRows = 64;
    for (int top = 0; top < pixels.height(); top += kBandRows)
      p.drawImage(into.topLeft() + QPointF(0, top), pixels, QRect(0, top, pixels.width(), kBandRows));
  } else {
    p.drawImage(into.topLeft(), pixels);
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

}  // namespace ui

// A save of the view's own lies above the one its drawing is put back from, so that its restore
// finds the state it saved.
void Painter::save() { impl_->changingState().save(); }
void Painter::restore() { impl_->painter->restore(); }
void Painter::translate(double dx, double dy) { impl_->changingState().translate(dx, dy); }
void Painter::scale(double sx, double sy) { impl_->changingState().scale(sx, sy); }
void Painter::rotate(double radians) { impl_->changingState().rotate(radians * 180 / std::numbers::pi); }
void Painter::concat(const AffineTransform& t) {
  impl_->changingState().setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}
void Painter::setAlpha(double alpha) {
  QPainter& p = impl_->changingState();
  p.setOpacity(p.opacity() * alpha);
}
void Painter::setFillColor(const Color& c) { impl_->fill = ui::qtColor(c); }
void Painter::setStrokeColor(const Color& c) { impl_->stroke = ui::qtColor(c); }
void Painter::setLineWidth(double w) { impl_->lineWidth = w; }

void Painter::fillRect(const Rect& r) {
  ui::fillSolidRect(*impl_->painter, ui::qtRect(r), impl_->fill, impl_->clippedToCurve);
}

void Painter::strokeRect(const Rect& r) {
  QPainter& p = *impl_->painter;
  p.save();
  p.setPen(QPen(impl_->stroke, impl_->lineWidth));
  p.setBrush(Qt::NoBrush);
  p.drawRect(ui::qtRect(r));
  p.restore();
}

void Painter::fillEllipse(const Rect& r) {
  QPainter& p = *impl_->painter;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(impl_->fill);
  p.drawEllipse(ui::qtRect(r));
  p.restore();
}

void Painter::drawLine(Point from, Point to) {
  QPainter& p = *impl_->painter;
  p.save();
  p.setPen(QPen(impl_->stroke, impl_->lineWidth));
  p.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
  p.restore();
}

void Painter::fillPath(const Path& path) { impl_->painter->fillPath(ui::qtPath(path), impl_->fill); }

void Painter::strokePath(const Path& path) {
  impl_->painter->strokePath(ui::qtPath(path), QPen(impl_->stroke, impl_->lineWidth));
}

void Painter::clipToRect(const Rect& r) {
  QPainter& p = impl_->changingState();
  if (p.transform().type() > QTransform::TxScale) impl_->clippedToCurve = true;
  p.setClipRect(ui::qtRect(r), Qt::IntersectClip);
}

void Painter::clipToPath(const Path& path) {
  impl_->clippedToCurve = true;
  impl_->changingState().setClipPath(ui::qtPath(path), Qt::IntersectClip);
}

void Painter::drawImage(const Image& image, const Rect& into) {
  if (image.isNull() || into.isEmpty()) return;
  ui::drawPicture(*impl_->painter, ui::qtRect(into), image.impl()->image, impl_->clippedToCurve);
}

void Painter::drawImageTiled(const Image& image, const Rect& area) {
  if (image.isNull() || area.isEmpty()) return;
  impl_->painter->drawTiledPixmap(ui::qtRect(area), QPixmap::fromImage(image.impl()->image));
}

namespace {

// A separable box blur run three times: close enough to a Gaussian for shadows.
void blurAlpha(QImage& image, int radius) {
  if (radius <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
      auto at = [&](int i) -> QRgb& {
        return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? o : i))[horizontal ? i : o];
      };
      for (int i = 0; i < inner; ++i) line[static_cast<std::size_t>(i)] = qAlpha(at(i));
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += line[static_cast<std::size_t>(std::clamp(i, 0, inner - 1))];
      for (int i = 0; i < inner; ++i) {
        const int a = sum / (2 * radius + 1);
        const QRgb c = at(i);
        // Premultiplied: the colour shrinks with the alpha.
        const int old = std::max(1, qAlpha(c));
        at(i) = qRgba(qRed(c) * a / old, qGreen(c) * a / old, qBlue(c) * a / old, a);
        sum += line[static_cast<std::size_t>(std::clamp(i + radius + 1, 0, inner - 1))] -
               line[static_cast<std::size_t>(std::clamp(i - radius, 0, inner - 1))];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

// A transparent canvas in device pixels for `rect` (points, in the painter's space).
QImage scratchFor(const QPainter& p, const Rect& rect) {
  const QRectF device = p.worldTransform().mapRect(ui::qtRect(rect));
  QImage out(std::max(1, static_cast<int>(std::ceil(device.width()))),
             std::max(1, static_cast<int>(std::ceil(device.height()))), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  return out;
}

}  // namespace

void Painter::drawImageWithShadow(const Image& image, const Rect& into, Size offset, double blur, const Color& shadow) {
  if (image.isNull() || into.isEmpty()) return;
  QPainter& p = *impl_->painter;
  const double scale = std::abs(p.worldTransform().m11()) > 0 ? std::abs(p.worldTransform().m11()) : 1;
  const Rect area = into.insetBy(-blur, -blur);
  QImage shade = scratchFor(p, area);
  {
    QPainter s(&shade);
    s.setRenderHint(QPainter::SmoothPixmapTransform);
    s.drawImage(QRectF(blur * scale, blur * scale, into.width() * scale, into.height() * scale), image.impl()->image);
    s.setCompositionMode(QPainter::CompositionMode_SourceIn);
    s.fillRect(shade.rect(), ui::qtColor(shadow));
  }
  blurAlpha(shade, static_cast<int>(std::lround(blur * scale)));
  p.drawImage(ui::qtRect(area.offsetBy(offset.width, offset.height)), shade);
  p.drawImage(ui::qtRect(into), image.impl()->image);
}

void Painter::fillLinearGradient(Point from, Point to, const Color& start, const Color& end) {
  QPainter& p = *impl_->painter;
  QLinearGradient gradient(QPointF(from.x, from.y), QPointF(to.x, to.y));
  gradient.setColorAt(0, ui::qtColor(start));
  gradient.setColorAt(1, ui::qtColor(end));
  gradient.setSpread(QGradient::PadSpread);
  const QRectF everything =
      p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
  p.fillRect(everything, gradient);
}

void Painter::fillMask(const Image& mask, const Rect& rect, const Color& color) {
  fillMaskWithGradient(mask, rect, color, color);
}

void Painter::fillMaskWithGradient(const Image& mask, const Rect& rect, const Color& bottom, const Color& top) {
  if (mask.isNull() || rect.isEmpty()) return;
  QPainter& p = *impl_->painter;
  QImage fill = scratchFor(p, rect);
  {
    QPainter f(&fill);
    QLinearGradient gradient(QPointF(0, fill.height()), QPointF(0, 0));
    gradient.setColorAt(0, ui::qtColor(bottom));
    gradient.setColorAt(1, ui::qtColor(top));
    f.fillRect(fill.rect(), gradient);
    f.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    f.setRenderHint(QPainter::SmoothPixmapTransform);
    f.drawImage(QRectF(fill.rect()), mask.impl()->image);
  }
  p.drawImage(ui::qtRect(rect), fill);
}

void Painter::drawText(std::string_view text, const Rect& rect, const Font& font, TextAlignment align,
                       LineBreakMode mode, int maxLines) {
  ui::drawText(*impl_->painter,
               {text, font, ui::qtRect(rect), align, mode, maxLines, impl_->fill, impl_->clippedToCurve});
}

}  // namespace kit

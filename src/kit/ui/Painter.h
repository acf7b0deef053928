#pragma once
// The drawing surface a view's draw() receives: paths, fills, strokes, clips, pictures, text and
// transforms in the view's own point coordinates.

#include <memory>
#include <string_view>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

namespace kit {

class Image;

// A path is kept as a list of drawing commands so that it needs no platform type.
class Path {
 public:
  enum class Op { Move, Line, ArcTo, Arc, Rect, RoundedRect, Ellipse, Close };
  struct Element {
    Op op;
    double v[6] = {};
  };

  Path& moveTo(Point p);
  Path& lineTo(Point p);
  // A circular arc tangent to the lines current->p1 and p1->p2 (the classic "arc to point").
  Path& arcTo(Point p1, Point p2, double radius);
  // An arc of a circle from `startAngle` to `endAngle` (radians, 0 = +x, growing toward +y).
  Path& addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  Path& addRect(const Rect& r);
  Path& addRoundedRect(const Rect& r, double radius);
  Path& addEllipse(const Rect& r);
  Path& close();

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }

 private:
  std::vector<Element> elements_;
};

class Painter {
 public:
  struct Impl;
  explicit Painter(Impl* impl) : impl_(impl) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void save();
  void restore();
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double radians);
  void concat(const AffineTransform& t);
  void setAlpha(double alpha);  // multiplies into the current opacity

  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setLineWidth(double w);

  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipse(const Rect& r);
  void drawLine(Point from, Point to);
  void fillPath(const Path& p);
  void strokePath(const Path& p);
  void clipToRect(const Rect& r);
  void clipToPath(const Path& p);

  void drawImage(const Image& image, const Rect& into);
  void drawImageTiled(const Image& image, const Rect& area);
  // The picture with a shadow of its shape under it, moved by `offset` and blurred by `blur` points.
  void drawImageWithShadow(const Image& image, const Rect& into, Size offset, double blur, const Color& shadow);
  // Fills everything inside the clip with a linear gradient from `start` at `from` to `end` at `to`,
  // extended beyond both ends.
  void fillLinearGradient(Point from, Point to, const Color& start, const Color& end);
  // Fills `rect` with the colour where `mask` (stretched over the rect) is opaque, in proportion to its alpha.
  void fillMask(const Image& mask, const Rect& rect, const Color& color);
  // The same with a vertical gradient, `bottom` at the rect's bottom edge and `top` at its top.
  void fillMaskWithGradient(const Image& mask, const Rect& rect, const Color& bottom, const Color& top);
  // Draws text laid out in `rect` the way a label does; the fill colour is the text colour.
  void drawText(std::string_view text, const Rect& rect, const Font& font, TextAlignment align = TextAlignment::Left,
                LineBreakMode mode = LineBreakMode::TailTruncation, int maxLines = 1);

  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

}  // namespace kit

/*
 * Plain value types for points, sizes, rectangles, insets, transforms and colours, with the
 * arithmetic on them. Operations return a new value and leave their operands as they were, so
 * calls can be chained. y grows downwards, and a rectangle with a zero or negative side counts as
 * empty; such sizes are neither refused nor clamped when one is made. Equality compares doubles
 * exactly, with no tolerance.
 */
#pragma once
// Point-based geometry and colours of the view layer. A point is a logical unit: the phone screen
// is 320 x 480 points whatever its pixel density.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kit {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // The left and top edges are inside, the right and bottom ones outside, so a point on an edge
  // shared by two neighbours belongs to one of them: x = 100 lies in 100..200, not in 0..100.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool intersects(const Rect& r) const {
    // The comparisons are strict: rectangles that merely touch do not intersect, and an empty one
    // intersects nothing.
    return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() &&
           minY() < r.maxY();
  }
  Rect intersected(const Rect& r) const {
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Without an overlap the result is the default rectangle at 0, 0, so its origin says nothing
    // about where the two lay.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // The smallest rectangle holding both.
  Rect united(const Rect& r) const {
    // Empty rectangles are not skipped: {100, 100, 50, 50} united with a default Rect gives {0, 0,
    // 150, 150}. A running union has to start from its first real rectangle.
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    return {x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  Rect insetBy(double dx, double dy) const {
    // Negative insets grow the rectangle on both sides: -8, -8 turns 100 x 20 into 116 x 36.
    // Insets of more than half a side leave a negative size, which isEmpty reports.
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

inline Rect insetRect(const Rect& r, const EdgeInsets& in) {
  return {r.x() + in.left, r.y() + in.top, r.width() - in.left - in.right, r.height() - in.top - in.bottom};
}

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform rotation(double radians) {
    double s = std::sin(radians), co = std::cos(radians);
    // A positive angle turns the x axis towards the y axis: a quarter turn takes (1, 0) to about
    // (0, 1).
    return {co, s, -s, co, 0, 0};
  }
  static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

  // An exact test: a full turn built by rotation keeps a rounding error and is not the identity.
  bool isIdentity() const { return *this == AffineTransform{}; }
  // This transform followed by `t`.
  AffineTransform then(const AffineTransform& t) const {
    // Order matters: scale(2, 2).then(translation(10, 0)) takes (1, 1) to (12, 2), the other way
    // round to (22, 2).
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  AffineTransform inverted() const {
    double det = a * d - b * c;
    // A transform that flattens the plane has no inverse; the identity stands in and avoids a
    // division by zero.
    if (det == 0) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// RGBA colour, components 0..1.
struct Color {
  double r = 0, g = 0, b = 0, a = 0;

  static Color rgb(int red, int green, int blue, double alpha = 1.0) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
  }
  static Color grey(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color red() { return {1, 0, 0, 1}; }
  static Color lightGrey() { return grey(2.0 / 3.0); }
  static Color darkGrey() { return grey(1.0 / 3.0); }
  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  // Looks at alpha alone, so white with alpha 0 is clear although it does not equal clear().
  bool isClear() const { return a <= 0; }
  friend bool operator==(const Color&, const Color&) = default;
};

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

}  // namespace kit

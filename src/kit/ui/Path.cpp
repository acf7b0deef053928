/*
 * Records a path as a list of commands, each an Op with its numbers in the order its method stores
 * them. Nothing is computed or checked here, so whatever reads elements() must use the same order.
 * Each method returns the path itself, so calls can be chained.
 */
#include "kit/ui/Painter.h"

namespace kit {

Path& Path::moveTo(Point p) {
  elements_.push_back({Op::Move, {p.x, p.y}});
  return *this;
}

Path& Path::lineTo(Point p) {
  elements_.push_back({Op::Line, {p.x, p.y}});
  return *this;
}

Path& Path::arcTo(Point p1, Point p2, double radius) {
  elements_.push_back({Op::ArcTo, {p1.x, p1.y, p2.x, p2.y, radius}});
  return *this;
}

Path& Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  // An arc fills all six slots of v, the direction being stored as 1.0 or 0.0 because the slots
  // are doubles.
  elements_.push_back({Op::Arc, {center.x, center.y, radius, startAngle, endAngle, clockwise ? 1.0 : 0.0}});
  return *this;
}

Path& Path::addRect(const Rect& r) {
  elements_.push_back({Op::Rect, {r.x(), r.y(), r.width(), r.height()}});
  return *this;
}

Path& Path::addRoundedRect(const Rect& r, double radius) {
  elements_.push_back({Op::RoundedRect, {r.x(), r.y(), r.width(), r.height(), radius}});
  return *this;
}

Path& Path::addEllipse(const Rect& r) {
  elements_.push_back({Op::Ellipse, {r.x(), r.y(), r.width(), r.height()}});
  return *this;
}

Path& Path::close() {
  elements_.push_back({Op::Close, {}});
  return *this;
}

}  // namespace kit

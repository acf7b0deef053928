#pragma once
// Qt side of kit::Painter: the QPainter a view draws on, with the current fill and stroke.

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include "kit/ui/Painter.h"

namespace kit {

struct Painter::Impl {
  QPainter* painter = nullptr;
  QColor fill = Qt::black;
  QColor stroke = Qt::black;
  double lineWidth = 1;
};

namespace ui {
QColor qtColor(const Color& c);
QPainterPath qtPath(const Path& path);
QRectF qtRect(const Rect& r);
}  // namespace ui

}  // namespace kit

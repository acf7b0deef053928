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
// Fills `r` with `color` as QPainter::fillRect does, the same pixels; where `r` lands on whole
// pixels it is filled as the block of pixels it is, for an antialiased fill sends even a plain
// rectangle through Qt's scanline rasterizer (a screen's black fill cost a scroll's strip more than
// its pictures did).
void fillSolidRect(QPainter& p, const QRectF& r, const QColor& color);
// Whether each edge of `r` lies on a whole pixel.
bool onPixelGrid(const QRectF& r);
}  // namespace ui

}  // namespace kit

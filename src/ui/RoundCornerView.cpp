#include "ui/RoundCornerView.h"

kit::Path RoundCornerView::outline(const kit::Rect& r) {
  kit::Path path;
  path.moveTo({r.minX(), r.midY()});
  path.arcTo({r.minX(), r.minY()}, {r.midX(), r.minY()}, kCornerRadius);
  path.arcTo({r.maxX(), r.minY()}, {r.maxX(), r.midY()}, kCornerRadius);
  path.arcTo({r.maxX(), r.maxY()}, {r.midX(), r.maxY()}, kCornerRadius);
  path.arcTo({r.minX(), r.maxY()}, {r.minX(), r.midY()}, kCornerRadius);
  path.close();
  return path;
}

void RoundCornerView::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  painter.setFillColor(kit::Color::white());
  painter.fillPath(outline(dirty));
}

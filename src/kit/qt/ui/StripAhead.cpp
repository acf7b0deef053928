#include "kit/qt/ui/StripAhead.h"

#include <utility>

#include "kit/qt/ui/Render.h"

namespace kit::ui {

void StripAhead::expect(const QRect& strip) {
  strip_ = QRect();
  expected_ = strip;
}

void StripAhead::drawExpected(QImage::Format format, double pixelsPerPoint) {
  const QRect strip = std::exchange(expected_, QRect());
  if (strip.isEmpty()) return;
  const QSize pixels = strip.size() * pixelsPerPoint;
  // A scroll's strips keep one size frame after frame: the last one's picture is drawn over.
  if (picture_.size() != pixels || picture_.format() != format) picture_ = QImage(pixels, format);
  picture_.setDevicePixelRatio(pixelsPerPoint);
  drawing_ = strip;
  touchedWhileDrawing_ = false;
  {
    QPainter p(&picture_);
    renderScreenArea(p, strip);
  }
  drawing_ = QRect();
  // A view drawn may have asked for a redraw there (a picture it started to load).
  if (!touchedWhileDrawing_) strip_ = strip;
}

void StripAhead::forgetIfTouching(const QRect& area) {
  if (area.intersects(drawing_)) touchedWhileDrawing_ = true;
  if (area.intersects(strip_)) strip_ = QRect();
}

void StripAhead::forget() {
  if (!drawing_.isEmpty()) touchedWhileDrawing_ = true;
  strip_ = QRect();
}

void StripAhead::forgetMoved(const QRect& area) {
  forgetIfTouching(area);
  if (area.intersects(expected_)) expected_ = QRect();
}

QRegion StripAhead::leftToDraw(const QRegion& region) {
  expected_ = QRect();
  if (strip_.isEmpty()) return region;
  if (!(QRegion(strip_) - region).isEmpty()) {
    strip_ = QRect();
    return region;
  }
  return region - strip_;
}

void StripAhead::putInto(QPainter& painter) {
  const QRect strip = std::exchange(strip_, QRect());
  if (strip.isEmpty()) return;
  // Clipped to the strip, which the paint's region holds whole: where that region is more than one
  // rectangle (a band redrawn beside the strip), Qt would otherwise blend the strip's rows as spans
  // through its thread pool rather than copy them.
  painter.save();
  painter.setClipRect(strip);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(strip.topLeft(), picture_);
  painter.restore();
}

}  // namespace kit::ui

#pragma once
// A scroll's strip drawn ahead. A scroll has the X server move the pixels already shown at once;
// the strip that came into view is then drawn into a picture of its own while the server moves
// them, just before the window's paint, which copies it in. Through X shared memory Qt waits for
// the server before it paints where it last sent from (a strip at the same edge each frame): drawn
// in the paint, the strip would wait for the move first.
//
// The strip shows what the screen shows when it is drawn: whatever asks for a redraw that touches
// it afterwards has it drawn in the paint instead.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

namespace kit::ui {

class StripAhead {
 public:
  // A scroll brought `strip` (screen points, on the pixel grid) into view: it is to be drawn ahead.
  void expect(const QRect& strip);
  bool expecting() const { return !expected_.isEmpty(); }
  // Draws the strip expected, in the pixel format the window's paint draws in and at its pixels a
  // point.
  void drawExpected(QImage::Format format, double pixelsPerPoint);

  // What is drawn again in `area` (screen points) may change the strip drawn: it is drawn in the
  // paint.
  void forgetIfTouching(const QRect& area);
  void forget();
  // Qt moves what waits to be drawn in a moved `area` with its pixels: a strip there, drawn or
  // expected, would land elsewhere.
  void forgetMoved(const QRect& area);

  // The part of a paint's `region` left to draw once the strip is copied in: all of it when there is
  // no strip, or the region does not hold it whole (then the strip is forgotten).
  QRegion leftToDraw(const QRegion& region);
  // Copies the strip into the paint, over whatever was drawn there. A strip serves the paint that
  // follows it alone: after it, none is drawn or expected.
  void putInto(QPainter& painter);

 private:
  QImage picture_;
  QRect expected_;  // the strip to draw; empty while none is
  QRect drawing_;   // the strip being drawn
  QRect strip_;     // where the picture goes; empty while there is none
  bool touchedWhileDrawing_ = false;
};

}  // namespace kit::ui

#pragma once
// Qt side of kit::Painter: the QPainter a view draws on, with the current fill and stroke.

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <optional>
#include <vector>

#include "kit/ui/Painter.h"

namespace kit {

struct Painter::Impl {
  QPainter* painter = nullptr;
  QColor fill = Qt::black;
  QColor stroke = Qt::black;
  double lineWidth = 1;
  // Whether the view's own drawing clipped to a curve, or to a rectangle turned off the pixel axes.
  // Kept until its drawing ends, though a restore in it may have lifted the clip.
  bool clippedToCurve = false;
  // Whether the painter's state was saved when the view's drawing first went to change it (a
  // transform, an alpha, a clip): only then is there anything to put back after it. Most views only
  // fill and draw, and a QPainter save copies its whole state.
  bool stateSaved = false;

  // The painter, its state saved first if this drawing has not changed it yet.
  QPainter& changingState() {
    if (!stateSaved) {
      painter->save();
      stateSaved = true;
    }
    return *painter;
  }
  // Puts back what the drawing changed of the painter's state.
  void putStateBack() {
    if (!stateSaved) return;
    painter->restore();
    stateSaved = false;
  }
};

namespace ui {
QColor qtColor(const Color& c);
QPainterPath qtPath(const Path& path);
QRectF qtRect(const Rect& r);
// How many clips to a curve (a rounded view clipping its subviews, a clip turned off the pixel
// axes) the views being drawn on this thread are under. Qt traces such a clip with the antialiasing
// of the moment, and traces it again whenever that changes.
int& curvedClipsInForce();
// The part of a painter's device that the renderer is drawing again (a scroll's strip), in device
// pixels: drawing elsewhere on that painter is clipped away. No painter while the whole is drawn.
struct RedrawnArea {
  const QPainter* painter = nullptr;
  QRect onDevice;
};
RedrawnArea& redrawnArea();
// The part being drawn again in `p`'s own space, when `p` is the renderer's painter and its space is
// only moved and scaled; nothing otherwise (the whole drawn, another painter, a turn).
std::optional<QRectF> redrawnPartIn(const QPainter& p);
// Fills `r` with `color` as QPainter::fillRect does, the same pixels; where `r` lands on whole
// pixels it is filled as the block of pixels it is, for an antialiased fill sends even a plain
// rectangle through Qt's scanline rasterizer (a screen's black fill cost a scroll's strip more than
// its pictures did). Nothing is set up for a fill wholly outside the part being drawn again.
// `clippedToCurve`: the caller's own clip is one, besides those in force.
void fillSolidRect(QPainter& p, const QRectF& r, const QColor& color, bool clippedToCurve = false);
// Fills the blocks of whole device pixels `blocks` with `color`, as fillSolidRect would.
void fillDevicePixels(QPainter& p, const std::vector<QRect>& blocks, const QColor& color);
// A rectangle with corners of `radius` (none: a plain one).
QPainterPath roundedRect(const QRectF& r, double radius);
// The rows of a rectangle `r` whose corners reach `cornerRows` in from its top and its bottom,
// between which lie only its straight sides: in the painter's space, each on a whole device row.
// Nothing off the pixel grid, under a turn or a flip, or where those rows would be too few to be
// worth the trouble.
struct StraightRows {
  double top = 0, bottom = 0;
};
std::optional<StraightRows> straightRows(const QPainter& p, const QRectF& r, double cornerRows);
// One end of the rounded rectangle `r` (`top`, or the bottom one), cut flat on the whole device
// row `flatAt` (a row of StraightRows): in the rows from that end to `flatAt` it traces the pixels
// the whole one traces there, and none past them, so it is drawn or clipped to without a clip to
// those rows; Qt traces every row of a path however few of them are drawn. Where `p` draws only
// part of its device again (a scroll's strip) it is as wide as that part needs, the corners it
// keeps clear of left out: Qt traces every column too. `beyond`: how far past its edges its drawing
// reaches (a stroke's half width and more); not `closed`: the open outline a border strokes, with
// flat caps, along its sides and across that end.
QPainterPath roundedEnd(const QPainter& p, const QRectF& r, double radius, double flatAt, bool top, double beyond = 0,
                        bool closed = true);
// Fills the rounded rectangle `r` (corners of `radius`) as QPainter::fillPath does, the same
// pixels. Qt traces every row of a path however little of it is drawn (a scroll's strip across a
// card): on the pixel grid only the rows that hold the corners are traced, and the rows between
// filled as the block of pixels they are (`clippedToCurve` as for fillSolidRect).
void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& color, bool clippedToCurve = false);
// Draws a border of `width` inside `r`, its outer corners of `radius`, as QPainter::drawPath does
// with a pen of that width along its middle, the same pixels; on the pixel grid the straight sides
// between the corners' rows are filled as blocks.
void strokeRoundedBorder(QPainter& p, const QRectF& r, double radius, double width, const QColor& color,
                         bool clippedToCurve = false);
// Draws `pixels` into `into` as QPainter::drawImage does, the same pixels. A smoothed draw sends
// even a picture shown pixel for pixel through Qt's span filler, which hands a tall picture's rows
// out to its thread pool and waits for them (a card's picture in a scroll's strip: six pieces);
// one that lands pixel for pixel on whole pixels is copied row by row instead, or under a clip
// traced from a curve (`clippedToCurve`, or one in force) blended in bands too short for the pool.
void drawPicture(QPainter& p, const QRectF& into, const QImage& pixels, bool clippedToCurve = false);
// Whether each edge of `r` lies on a whole pixel.
bool onPixelGrid(const QRectF& r);
}  // namespace ui

}  // namespace kit

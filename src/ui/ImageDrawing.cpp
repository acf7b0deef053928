/*
 * Works out picture sizes in points and sets up the y flips for drawing raw pixels.
 */
#include "ui/ImageDrawing.h"

#include "kit/ui/Application.h"

namespace ImageDrawing {

bool turnsSideways(int orientation) {
  return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

kit::Size pointSize(const kit::Image& image) {
  const double scale = image.scale() > 0 ? image.scale() : 1;
  const kit::Size pixels{image.width() / scale, image.height() / scale};
  return turnsSideways(image.orientation()) ? kit::Size{pixels.height, pixels.width} : pixels;
}

void drawRawBitmap(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect) {
  painter.save();
  // Together with the flip this maps y to minY + maxY - y, so the rectangle mirrors onto itself:
  // for y from 10 to 30, 10 goes to 30 and 30 to 10.
  painter.translate(0, rect.minY() + rect.maxY());
  painter.scale(1, -1);
  painter.drawImage(image, rect);
  painter.restore();
}

void flipToBitmapSpace(kit::ImageContext& context) {
  context.painter().translate(0, context.size().height);
  context.painter().scale(1, -1);
}

double screenScale() { return kit::Screen::scale() > 0 ? kit::Screen::scale() : 1; }

}  // namespace ImageDrawing

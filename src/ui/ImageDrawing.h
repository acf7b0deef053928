#pragma once
// What the picture operations share: picture sizes in points and pixels, and drawing a picture's raw
// pixels the way the platform's low-level drawing does (the first row at the rectangle's larger y),
// so that the operations can keep the platform's transforms as they are.

#include "kit/Image.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/ImageContext.h"
#include "kit/ui/Painter.h"

namespace ImageDrawing {

// The picture's size in points as shown: its pixels over its scale, sides swapped for a picture
// flagged left or right (orientations 2, 3, 6, 7).
kit::Size pointSize(const kit::Image& image);
// The pixels, as they are stored.
inline kit::Size pixelSize(const kit::Image& image) { return {double(image.width()), double(image.height())}; }
bool turnsSideways(int orientation);

// Draws the stored pixels into `rect` with the first row at rect's maxY (the low-level convention).
void drawRawBitmap(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect);
// Turns a context's space so that y grows upward from its bottom edge, as a plain bitmap's does.
void flipToBitmapSpace(kit::ImageContext& context);

// The main screen's scale, for contexts that are opened "at the screen's scale".
double screenScale();

}  // namespace ImageDrawing

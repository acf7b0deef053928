/*
 * Stretches, crops, rounds and rotates pictures by redrawing them into new contexts. Most public
 * operations are thin entries to shared helpers: stretch, crop, cropCentre and rotatedByRadians.
 * The operations with "ex" in their names scale through a flipped bitmap space but use the same
 * crop. Null pictures and empty sizes come back as null pictures from the stretching and cropping
 * helpers, so chained steps can pass them on.
 */
#include "ui/ImageScale.h"

#include <cmath>

#include "kit/ui/ImageContext.h"
#include "ui/ImageDrawing.h"

namespace ImageScale {
namespace {

constexpr double kCornerScale = 5;

kit::Image stretch(const kit::Image& image, kit::Size size) {
  if (image.isNull() || size.width <= 0 || size.height <= 0) return {};
  kit::ImageContext context(size);
  context.painter().drawImage(image, {0, 0, size.width, size.height});
  return context.image();
}

kit::Image crop(const kit::Image& image, const kit::Rect& rect) {
  if (image.isNull() || rect.isEmpty()) return {};
  const double H = image.height();
  kit::ImageContext context(rect.size);
  kit::Painter& p = context.painter();
  p.translate(0, rect.height());
  p.scale(1, -1);
  // The vertical offset turns a distance from the top into the upward space set above. For H = 100
  // and a rect at y = 10 of height 30 the picture spans -60 to 40; row 10 then falls on y = 30,
  // the canvas's top edge.
  ImageDrawing::drawRawBitmap(p, image, {-rect.x(), rect.y() - (H - rect.height()), double(image.width()), H});
  return context.image();
}

kit::Image cropCentre(const kit::Image& image, kit::Size size, kit::Image (*scale)(const kit::Image&, kit::Size),
                      kit::Image (*cut)(const kit::Image&, const kit::Rect&)) {
  // The scaling and cutting functions are passed in so that both public variants share this
  // arithmetic. For 400 x 200 cut to 100 x 100, the scaled picture is 200 x 100 and the cut starts
  // at x = 50, y = 0.
  const kit::Image scaled = scale(image, calculateNewSizeForCroppingBox(image, size));
  const kit::Size s = ImageDrawing::pointSize(scaled);
  return cut(scaled, {(s.width - size.width) / 2, (s.height - size.height) / 2, size.width, size.height});
}

}  // namespace

kit::Image scaleToSize(const kit::Image& image, kit::Size size) { return stretch(image, size); }
kit::Image rescaleImageToSize(const kit::Image& image, kit::Size size) { return stretch(image, size); }
kit::Image cropImageToRect(const kit::Image& image, const kit::Rect& rect) { return crop(image, rect); }

kit::Size calculateNewSizeForCroppingBox(const kit::Image& image, kit::Size box) {
  const kit::Size s = ImageDrawing::pointSize(image);
  // Guards the divisions below; a null picture ends here with an empty size.
  if (s.width <= 0 || s.height <= 0) return {};
  // For a 100 x 100 box, a 200 x 400 picture gives 100 x 200 and a 400 x 200 one gives 200 x 100.
  if (s.width < s.height) return {box.width, box.width * s.height / s.width};
  return {box.height * s.width / s.height, box.height};
}

kit::Image cropCenterAndScaleImageToSize(const kit::Image& image, kit::Size size) {
  return cropCentre(image, size, &rescaleImageToSize, &cropImageToRect);
}

kit::Image createRoundedRectImage(const kit::Image& image, kit::Size size) {
  // Fractions are dropped, so 99.7 becomes 99 and a side below 1 gives a null picture.
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  if (image.isNull() || w <= 0 || h <= 0) return {};
  kit::ImageContext bitmap({double(w), double(h)});
  // With y growing upward, the first row that drawRawBitmap puts at the larger y comes out on top.
  ImageDrawing::flipToBitmapSpace(bitmap);
  kit::Painter& p = bitmap.painter();
  // The platform path is built in a space scaled by 5 (radius 1 there); here in pixels directly.
  const double fw = w / kCornerScale, fh = h / kCornerScale, k = kCornerScale;
  kit::Path path;
  // Starts halfway up the right edge; each arc takes a corner and the middle of the next side. At
  // 100 x 60, fw * k is 100 and fh * k is 60, so the first corner is (100, 60).
  path.moveTo({fw * k, fh / 2 * k});
  path.arcTo({fw * k, fh * k}, {fw / 2 * k, fh * k}, k);
  path.arcTo({0, fh * k}, {0, fh / 2 * k}, k);
  path.arcTo({0, 0}, {fw / 2 * k, 0}, k);
  path.arcTo({fw * k, 0}, {fw * k, fh / 2 * k}, k);
  path.close();
  // The clip affects only later drawing, so it has to come before the bitmap.
  p.clipToPath(path);
  ImageDrawing::drawRawBitmap(p, image, {0, 0, double(w), double(h)});
  return bitmap.image();
}

kit::Image exRescaleImageToSize(const kit::Image& image, kit::Size size) {
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  if (image.isNull() || w <= 0 || h <= 0) return {};
  kit::ImageContext bitmap({double(w), double(h)});
  ImageDrawing::flipToBitmapSpace(bitmap);
  ImageDrawing::drawRawBitmap(bitmap.painter(), image, {0, 0, double(w), double(h)});
  return bitmap.image();
}

kit::Image exCropImageToRect(const kit::Image& image, const kit::Rect& rect) {
  // The plain bitmap is flipped to the top-left convention first, which makes the crop the same
  // as the drawing-context one.
  return crop(image, rect);
}

kit::Image exCropCenterAndScaleImageToSize(const kit::Image& image, kit::Size size) {
  return cropCentre(image, size, &exRescaleImageToSize, &exCropImageToRect);
}

// No pixel is redrawn. Only the flag changes, so pointSize reports 40 x 30 pixels as 30 x 40.
kit::Image imageRotated(const kit::Image& image, double) { return image.withScale(1).withOrientation(3); }

kit::Image rotatedByRadians(const kit::Image& image, double radians) {
  if (image.isNull()) return {};
  const kit::Size s = ImageDrawing::pointSize(image);
  // Absolute values keep the box positive for every angle. A quarter turn makes c about 0 and sn
  // 1, so 100 x 50 needs 50 x 100.
  const double c = std::abs(std::cos(radians)), sn = std::abs(std::sin(radians));
  // The box of a view of the picture's size turned by the angle.
  const kit::Size turned{s.width * c + s.height * sn, s.width * sn + s.height * c};
  kit::ImageContext context(turned);
  kit::Painter& p = context.painter();
  // The origin moves to the canvas centre before the turn, and the picture is drawn centred on it,
  // so it turns about its own middle. The flip after the turn cancels the one in drawRawBitmap.
  p.translate(turned.width / 2, turned.height / 2);
  p.rotate(radians);
  p.scale(1, -1);
  ImageDrawing::drawRawBitmap(p, image, {-s.width / 2, -s.height / 2, s.width, s.height});
  return context.image();
}

kit::Image rotateUIImage(const kit::Image& image, double degrees) {
  // The factor turns degrees into radians: 90 becomes about 1.5708.
  return rotatedByRadians(image, degrees * 0.017453292);
}

kit::Image cropCenterOfImage(const kit::Image& image) {
  const double w = image.width(), h = image.height();
  // The longer side loses the same amount at both ends: 200 x 300 is cut from y = 50 to 250.
  if (w < h) return cropImageToRect(image, {0, (h - w) / 2, w, w});
  return cropImageToRect(image, {(w - h) / 2, 0, h, h});
}

kit::Image imageAdapterOfName(const std::string& name, const std::string& type) {
  auto picture = kit::Image::named(name + "." + type);
  return picture ? *picture : kit::Image();
}

kit::Image whiteImage() {
  kit::ImageContext context({5, 5});
  // Both ends are white, so the gradient is a plain fill.
  context.painter().fillLinearGradient({2.5, 0}, {2.5, 5}, kit::Color::white(), kit::Color::white());
  return context.image();
}

}  // namespace ImageScale

/*
 * Redraws pictures turned by an angle, upright from their orientation flag, or in grey. Turning is
 * left to ImageScale; the other two draw the raw pixels into a flipped bitmap, and the grey one
 * then rewrites each pixel.
 */
#include "ui/ImageUtils.h"

#include <numbers>

#include "kit/ui/ImageContext.h"
#include "ui/ImageDrawing.h"
#include "ui/ImageScale.h"

namespace ImageUtils {

kit::Image imageRotatedByDegrees(const kit::Image& image, double degrees) {
  return ImageScale::rotatedByRadians(image, degrees * std::numbers::pi / 180);
}

kit::Image fixOrientation(const kit::Image& image) {
  const int o = image.orientation();
  // Null, already upright and unknown codes need no redraw and come back unchanged.
  if (image.isNull() || o == 0 || o < 0 || o > 7) return image;
  const kit::Size s = ImageDrawing::pointSize(image);
  const double w = s.width, h = s.height, pi = std::numbers::pi;
  using T = kit::AffineTransform;
  T transform = T::identity();
  // Each step applies before the ones already in the transform, as the platform's transform calls do.
  auto then = [&](const T& step) { transform = step.then(transform); };
  if (o == 1 || o == 5) {
    then(T::translation(w, h));
    then(T::rotation(pi));
  } else if (o == 2 || o == 6) {
    then(T::translation(w, 0));
    then(T::rotation(pi / 2));
  } else if (o == 3 || o == 7) {
    then(T::translation(0, h));
    then(T::rotation(-pi / 2));
  }
  // Being added last, the mirroring reaches the pixels first and the turn follows. Its width is
  // therefore that of the unturned picture: w for codes 4 and 5, h for 6 and 7.
  if (o == 4 || o == 5) {
    then(T::translation(w, 0));
    then(T::scale(-1, 1));
  } else if (o == 6 || o == 7) {
    then(T::translation(h, 0));
    then(T::scale(-1, 1));
  }
  kit::ImageContext bitmap({std::trunc(w), std::trunc(h)});
  ImageDrawing::flipToBitmapSpace(bitmap);
  bitmap.painter().concat(transform);
  // The transform expects the stored shape, so the upright sides are swapped back: 400 x 300
  // stored with code 3 has w = 300 and h = 400 and is drawn into 400 x 300.
  const kit::Rect into = ImageDrawing::turnsSideways(o) ? kit::Rect{0, 0, h, w} : kit::Rect{0, 0, w, h};
  ImageDrawing::drawRawBitmap(bitmap.painter(), image, into);
  return bitmap.image();
}

kit::Image convertToGrayscale(const kit::Image& image) {
  if (image.isNull()) return image;
  const kit::Size s = ImageDrawing::pointSize(image);
  const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
  if (w <= 0 || h <= 0) return {};
  kit::ImageContext bitmap({double(w), double(h)});
  ImageDrawing::flipToBitmapSpace(bitmap);
  ImageDrawing::drawRawBitmap(bitmap.painter(), image, {0, 0, double(w), double(h)});
  std::vector<std::uint32_t> pixels = bitmap.image().premultipliedPixels();
  for (std::uint32_t& px : pixels) {
    const std::uint32_t a = px >> 24, r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    // The weights add up to 1, so grey does not exceed the largest channel and stays valid beside
    // the unchanged alpha. Red 200, green 100 and blue 50 give 124.5, cut to 124.
    const auto grey = static_cast<std::uint32_t>(0.3 * r + 0.59 * g + 0.11 * b);
    px = (a << 24) | (grey << 16) | (grey << 8) | grey;
  }
  // The same whole w and h sized the bitmap, so the pixel rows keep their length.
  return kit::Image::fromPremultipliedPixels(w, h, pixels);
}

}  // namespace ImageUtils

#include "model/ImageUtil.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// One transparent pixel: the kit makes pictures only by decoding, so a blank one is this, stretched.
constexpr std::string_view kTransparentPixelPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x00\x02\x00\x00\x05\x00\x01"
    "\x7a\x5e\xab\x3f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    68);

kit::Image blank(int width, int height) {
  auto pixel = kit::Image::decode(kTransparentPixelPng);
  return pixel ? pixel->scaled(width, height) : kit::Image();
}

}  // namespace

kit::Image ImageUtil::fillSize(const kit::Image& image, int width, int height) {
  if (width <= 0 || height <= 0) return kit::Image();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return blank(width, height);
  const double scale =
      std::max(static_cast<double>(width) / image.width(), static_cast<double>(height) / image.height());
  // The part of the picture that covers the frame is cut out first and only it is scaled: scaling
  // the whole picture of a very long or very tall source first would need a huge intermediate.
  const int coveredWidth = std::clamp(static_cast<int>(std::lround(width / scale)), 1, image.width());
  const int coveredHeight = std::clamp(static_cast<int>(std::lround(height / scale)), 1, image.height());
  return image
      .cropped((image.width() - coveredWidth) / 2, (image.height() - coveredHeight) / 2, coveredWidth, coveredHeight)
      .scaled(width, height);
}

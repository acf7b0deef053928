/*
 * Redraws a picture's pixels for the orientation codes 1 to 7. The output size is settled first,
 * then each output pixel is looked up backwards: source() tells which input pixel lands there, so
 * no output pixel is left unset. The result keeps the input's scale.
 */
#include "partners/tencent-weibo/composer/ImageRotation.h"

#include <cstdint>
#include <vector>

namespace tcwb {

kit::Image rotateImage(const kit::Image& image, int orientation) {
  if (orientation <= 0 || orientation > 7 || image.isNull()) return image;
  const int w = image.width();
  const int h = image.height();
  const std::vector<std::uint32_t> in = image.premultipliedPixels();
  // source() indexes the buffer without a bounds check, so it must hold exactly w * h pixels;
  // otherwise the picture goes back unturned.
  if (in.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return image;
  // Left and right turns (2, 3, 6, 7) swap the sides.
  const bool turned = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
  const int outW = turned ? h : w;
  const int outH = turned ? w : h;
  // Takes output coordinates. With a 3 by 2 picture and code 3 the output is 2 by 3, and output
  // (0, 0) reads input (0, 1): the bottom left corner moves to the top left.
  auto source = [&](int x, int y) -> std::uint32_t {
    int sx = x, sy = y;
    switch (orientation) {
      case 1:
        sx = w - 1 - x;
        sy = h - 1 - y;
        break;  // down: half a turn
      case 2:
        sx = w - 1 - y;
        sy = x;
        break;  // left: a quarter turn anticlockwise
      case 3:
        sx = y;
        sy = h - 1 - x;
        break;  // right: a quarter turn clockwise
      case 4:
        sx = w - 1 - x;
        break;  // up mirrored
      case 5:
        sy = h - 1 - y;
        break;  // down mirrored
      case 6:
        sx = y;
        sy = x;
        break;  // left mirrored
      case 7:
        sx = w - 1 - y;
        sy = h - 1 - x;
        break;  // right mirrored
      default:
        break;
    }
    return in[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x) out[static_cast<std::size_t>(y) * static_cast<std::size_t>(outW) + x] = source(x, y);
  return kit::Image::fromPremultipliedPixels(outW, outH, out).withScale(image.scale());
}

}  // namespace tcwb

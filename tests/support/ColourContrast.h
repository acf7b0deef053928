#pragma once
// Whether text reads on its ground: the contrast ratio of two colours (1 to 21, from their relative
// luminance; 4.5 : 1 is the usual floor for body text), the contrast of the pixels drawn in an area
// of a window's picture, and the mean colour of a package picture a title is drawn on. Header only:
// for the view tests, which link the kit's pictures.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "kit/ui/Geometry.h"
#include "kit/ui/Pictures.h"

namespace testsupport {

inline double contrastRatio(const kit::Color& a, const kit::Color& b) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  auto luminance = [&](const kit::Color& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of one 0xAARRGGBB pixel, its alpha left out.
inline kit::Color colourOf(std::uint32_t argb) {
  return {((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0, 1};
}

// How far apart the darkest and the lightest pixel of `area` (in points) of a window's picture are
// drawn: for text of one colour on a ground of one colour, the text's contrast as the user sees it.
// `scale` is the picture's pixels per point.
inline double contrastWithin(const kit::Image& shot, double scale, const kit::Rect& area) {
  const auto pixels = shot.premultipliedPixels();
  auto luminance = [](const kit::Color& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  kit::Color darkest{1, 1, 1, 1}, lightest{0, 0, 0, 1};
  const int top = std::max(0, static_cast<int>(area.y() * scale));
  const int bottom = std::min(shot.height(), static_cast<int>(area.maxY() * scale));
  const int left = std::max(0, static_cast<int>(area.x() * scale));
  const int right = std::min(shot.width(), static_cast<int>(area.maxX() * scale));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const kit::Color c = colourOf(pixels[static_cast<std::size_t>(y * shot.width() + x)]);
      if (luminance(c) < luminance(darkest)) darkest = c;
      if (luminance(c) > luminance(lightest)) lightest = c;
    }
  return contrastRatio(darkest, lightest);
}

// The mean colour of an opaque picture of the package.
inline kit::Color meanColourOfPicture(const std::string& name) {
  const auto pixels = kit::imageNamed(name).premultipliedPixels();
  double r = 0, g = 0, b = 0;
  for (std::uint32_t p : pixels) {
    r += (p >> 16) & 0xff;
    g += (p >> 8) & 0xff;
    b += p & 0xff;
  }
  const double n = 255.0 * static_cast<double>(std::max<std::size_t>(1, pixels.size()));
  return {r / n, g / n, b / n, 1};
}

}  // namespace testsupport

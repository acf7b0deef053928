#pragma once
// Whether a text reads on its ground: the contrast ratio of two colours (1 to 21, from their relative
// luminance; body text wants at least 4.5 : 1), and the colours a text and its ground show on screen.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "kit/ui/Geometry.h"
#include "kit/ui/Pictures.h"

namespace screentest {

inline double contrast(const kit::Color& a, const kit::Color& b) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  auto luminance = [&](const kit::Color& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline kit::Color colourOf(std::uint32_t argb) {
  return {((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0, 1};
}

// The mean colour of an opaque picture of the package.
inline kit::Color meanColour(const std::string& name) {
  const auto pixels = kit::imageNamed(name).premultipliedPixels();
  double r = 0, g = 0, b = 0;
  for (std::uint32_t p : pixels) {
    r += (p >> 16) & 0xff;
    g += (p >> 8) & 0xff;
    b += p & 0xff;
  }
  const double n = 255.0 * std::max<std::size_t>(1, pixels.size());
  return {r / n, g / n, b / n, 1};
}

}  // namespace screentest

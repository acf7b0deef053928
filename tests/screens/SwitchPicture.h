#pragma once
// What a slide switch with the shipped pictures shows, read from its drawing: the "on" picture is
// green, the "off" one grey, and outside both the pill is see-through.

#include <cstdint>
#include <cstdlib>

#include "kit/Image.h"
#include "kit/ui/View.h"

namespace switchtest {

enum class Shown { On, Off, Nothing };

inline Shown shownAt(const kit::View& sw, int x, int y) {
  const kit::Image drawn = sw.renderImage();
  const auto pixels = drawn.premultipliedPixels();
  const std::uint32_t p = pixels.at(static_cast<std::size_t>(y * drawn.width() + x));
  const int a = static_cast<int>(p >> 24), r = static_cast<int>((p >> 16) & 0xff),
            g = static_cast<int>((p >> 8) & 0xff);
  if (a < 250) return Shown::Nothing;
  if (g - r > 40) return Shown::On;
  return std::abs(g - r) < 24 ? Shown::Off : Shown::Nothing;
}

// The state's picture across the pill of a 60 x 29 switch: near both ends and either side of the
// label in the middle.
inline bool showsAcross(const kit::View& sw, Shown want) {
  for (int x : {6, 16, 44, 54})
    if (shownAt(sw, x, 14) != want) return false;
  return true;
}

}  // namespace switchtest

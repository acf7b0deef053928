#pragma once
// The phone screen modes that some pictures and layouts are chosen by, in pixels.

#include "kit/ui/Application.h"

namespace ScreenModes {

// The tall phone (640 x 1136 pixels).
inline bool isTallPhone() {
  const kit::Size mode = kit::Screen::pixelSize();
  return mode.width == 640 && mode.height == 1136;
}

// The small high-density phone (640 x 960 pixels).
inline bool isSmallHighDensityPhone() {
  const kit::Size mode = kit::Screen::pixelSize();
  return mode.width == 640 && mode.height == 960;
}

}  // namespace ScreenModes

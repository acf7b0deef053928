#pragma once
// Aspect-fill of a picture into a frame: the picture is scaled by the larger of the two ratios so
// it covers the frame, centred, and what sticks out is cut off.

#include "kit/Image.h"

class ImageUtil {
 public:
  // A picture of exactly width x height; a null picture gives a blank (transparent) one.
  static kit::Image fillSize(const kit::Image& image, int width, int height);
};

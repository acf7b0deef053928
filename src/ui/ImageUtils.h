#pragma once
// Picture operations of the "UIImageUtils" group: rotation by degrees, standing a flagged picture
// upright, and a grey copy. (The group's bounded upright redraw is ImageHelper::scaleAndRotateImage.)

#include "kit/Image.h"

namespace ImageUtils {

kit::Image imageRotatedByDegrees(const kit::Image& image, double degrees);
// The picture redrawn so that its flag is "up"; an upright picture comes back as the same object.
kit::Image fixOrientation(const kit::Image& image);
// grey = 0.3 red + 0.59 green + 0.11 blue of each pixel, truncated; alpha unchanged.
kit::Image convertToGrayscale(const kit::Image& image);

}  // namespace ImageUtils

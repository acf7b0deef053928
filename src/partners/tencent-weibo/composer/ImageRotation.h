#pragma once
// Pictures turned upright for the composers: the pixels are redrawn the way the orientation flag
// says they are meant to be shown (codes 0 up, 1 down, 2 left, 3 right, 4..7 the same mirrored).

#include "kit/Image.h"

namespace tcwb {

// An upright copy; orientation 0, or any code outside 0..7 (a flag from outside), gives the picture
// back as it is.
kit::Image rotateImage(const kit::Image& image, int orientation);

}  // namespace tcwb

#pragma once
// The account utilities' operations that need the screen: an alert and picture helpers. VanuUtils
// itself lives with the network code, below the widgets, so these sit here beside the kit's alert
// and the picture operations they use.

#include <string>

#include "kit/Image.h"

class VanuUtilsUi {
 public:
  // An alert with this title, no message and the single button "确定".
  static void showAlert(const std::string& title);

  // The picture redrawn upright as its orientation flag says (width and height swap for the
  // quarter turns); an upright picture comes back as it is.
  static kit::Image rotateImage(const kit::Image& image);
  // The same with the orientation given as an EXIF code, 1 (upright) to 8. Another code is logged
  // ("Invalid image orientation") and the picture comes back as it is.
  static kit::Image rotateImage(const kit::Image& image, int exifOrientation);

  // Log lines for looking into a picture: its size in points, and for the first also its pixel
  // size and orientation flag.
  static void printImageInfo(const kit::Image& image);
  static void printImageSize(const kit::Image& image);
};

#include "ui/VanuUtilsUi.h"

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "ui/ImageDrawing.h"
#include "ui/ImageUtils.h"

namespace {

// EXIF orientation codes 1..8 as the kit's orientation flags (0 up, 1 down, 2 left, 3 right,
// 4..7 the same mirrored).
constexpr int kFlagOfExifCode[] = {0, 4, 1, 5, 6, 3, 7, 2};

}  // namespace

void VanuUtilsUi::showAlert(const std::string& title) { kit::AlertView::make(title, "", nullptr, "确定")->show(); }

kit::Image VanuUtilsUi::rotateImage(const kit::Image& image) { return ImageUtils::fixOrientation(image); }

kit::Image VanuUtilsUi::rotateImage(const kit::Image& image, int exifOrientation) {
  if (exifOrientation < 1 || exifOrientation > 8) {
    kit::log(kit::LogLevel::Warning, "Invalid image orientation %d", exifOrientation);
    return image;
  }
  return ImageUtils::fixOrientation(image.withOrientation(kFlagOfExifCode[exifOrientation - 1]));
}

void VanuUtilsUi::printImageInfo(const kit::Image& image) {
  printImageSize(image);
  kit::log(kit::LogLevel::Debug, "CGImage size : %d * %d", image.width(), image.height());
  kit::log(kit::LogLevel::Debug, "imageOrientation: %d", image.orientation());
}

void VanuUtilsUi::printImageSize(const kit::Image& image) {
  const kit::Size size = ImageDrawing::pointSize(image);
  kit::log(kit::LogLevel::Debug, "UIImage size :%f * %f", size.width, size.height);
}

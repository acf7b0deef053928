#pragma once
// The pixels behind a kit::Image (Qt side only).

#include <QImage>

#include "kit/Image.h"

namespace kit {
struct Image::Impl {
  QImage image;
  int orientation = 0;
  double scale = 1;
};
}  // namespace kit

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

// Loads the image plugins, which the first decode waits for otherwise: whatever the format, the
// reader asks each plugin in turn whether it decodes it. Any thread.
void prepareImageDecoders();
}  // namespace kit

/*
 * Lets callers draw in points on an in-memory canvas and take the result as an Image. The
 * constructor links canvas, QPainter and Painter; image() then copies whatever has been drawn so
 * far.
 */
#include "kit/ui/ImageContext.h"

#include <QImage>
#include <QPainter>

#include "kit/qt/Convert.h"
#include "kit/qt/ui/PainterImpl.h"

namespace kit {

// Members are destroyed in reverse order, so each outlives those below that point to it.
struct ImageContext::Impl {
  QImage canvas;
  QPainter qpainter;
  Painter::Impl painterImpl;
  std::unique_ptr<Painter> painter;
};

ImageContext::ImageContext(Size size, double scale, bool opaque)
    : impl_(std::make_unique<Impl>()), size_(size), scale_(scale > 0 ? scale : 1) {
  // Fractions are cut off: 10.5 points at scale 1.5 give 15 pixels. An empty size still gets one
  // pixel, as QPainter cannot begin on a null image.
  const int w = std::max(1, static_cast<int>(size.width * scale_));
  const int h = std::max(1, static_cast<int>(size.height * scale_));
  impl_->canvas = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  impl_->canvas.fill(opaque ? Qt::white : Qt::transparent);
  impl_->qpainter.begin(&impl_->canvas);
  impl_->qpainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  impl_->qpainter.scale(scale_, scale_);
  impl_->painterImpl.painter = &impl_->qpainter;
  impl_->painter = std::make_unique<Painter>(&impl_->painterImpl);
}

ImageContext::~ImageContext() { impl_->qpainter.end(); }

Painter& ImageContext::painter() { return *impl_->painter; }

Image ImageContext::image() const { return fromQImage(impl_->canvas.copy()).withScale(scale_); }

}  // namespace kit

#pragma once
// An off-screen drawing surface that yields a picture: the counterpart of the platform's image
// context. Drawing is in points, from the top-left corner; the picture has `scale` pixels per point.
// Usable on any thread (one context per thread at a time).

#include <memory>

#include "kit/Image.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Painter.h"

namespace kit {

class ImageContext {
 public:
  // A canvas of `size` points (truncated to whole pixels), transparent unless `opaque` (then white).
  explicit ImageContext(Size size, double scale = 1.0, bool opaque = false);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  Painter& painter();
  Size size() const { return size_; }
  double scale() const { return scale_; }
  // What has been drawn so far, flagged with the context's scale.
  Image image() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Size size_;
  double scale_;
};

}  // namespace kit

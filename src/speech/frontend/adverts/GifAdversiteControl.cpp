/*
 * Loads an advert animation from disk, sizes it to the view by its first frame and plays it, and
 * passes the current advert's link to openAdvertUrl on touch.
 */
#include "speech/frontend/adverts/GifAdversiteControl.h"

#include "kit/Files.h"
#include "kit/Image.h"

kit::Rect GifAdversiteControl::fitRect(kit::Size size, kit::Size bounds) {
  // A picture without area gets an empty rectangle, which also keeps the divisions below from
  // dividing by zero.
  if (size.width <= 0 || size.height <= 0) return {0, 0, 0, 0};
  const double w = size.width, h = size.height, W = bounds.width, H = bounds.height;
  // A 200x100 picture in a 100x100 view is the wider shape (2 > 1): it takes the full width, is 50
  // high and starts at y 25.
  if (w / h > W / H) return {0, (H - W * h / w) / 2, W, W * h / w};
  return {(W - H * w / h) / 2, 0, H * w / h, H};
}

void GifAdversiteControl::setAnimationImage(const AnimationImage& image) {
  animationImage_ = image;
  if (imageView_) imageView_->removeFromSuperview();
  imageView_ = std::make_shared<kit::ImageView>(kit::Rect{});
  auto bytes = kit::files::readAll(image.imageName);
  // A read error is carried on as a decode error, so one test below covers both.
  auto animation = bytes ? kit::Image::decodeAnimation(*bytes) : std::unexpected(bytes.error());
  if (animation && !animation->frames.empty()) {
    const kit::Image& first = animation->frames.front();
    imageView_->setFrame(
        fitRect({static_cast<double>(first.width()), static_cast<double>(first.height())}, frame().size));
    imageView_->setImage(first);
    if (animation->frames.size() > 1) {
      imageView_->setAnimationImages(animation->frames);
      // Without a usable duration each frame counts 0.1 s, so 12 frames run for 1.2 s.
      imageView_->setAnimationDuration(animation->duration > 0 ? animation->duration
                                                               : 0.1 * static_cast<double>(animation->frames.size()));
      imageView_->startAnimating();
    }
  }
  addSubview(imageView_);
}

void GifAdversiteControl::touchesBegan(const kit::Touch& t) {
  openAdvertUrl(animationImage_.link);
  kit::View::touchesBegan(t);
}

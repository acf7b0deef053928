#pragma once
// The waiting state's advert animation: the GIF of the current advert set, fitted into the view
// keeping its shape; touching it opens its link. Main thread.
#include <memory>

#include "kit/ui/ImageView.h"
#include "speech/frontend/adverts/AdvertiseData.h"

class GifAdversiteControl : public kit::View {
 public:
  explicit GifAdversiteControl(const kit::Rect& frame) : kit::View(frame) {}

  // Shows the animation of the file at its imageName (an empty view when it does not decode).
  void setAnimationImage(const AnimationImage& image);
  const AnimationImage& animationImage() const { return animationImage_; }
  kit::ImageView* imageView() const { return imageView_.get(); }
  // Where a picture of `size` goes in a view of `bounds` (centred, shape kept).
  static kit::Rect fitRect(kit::Size size, kit::Size bounds);

  void touchesBegan(const kit::Touch& t) override;

 private:
  AnimationImage animationImage_;
  std::shared_ptr<kit::ImageView> imageView_;
};

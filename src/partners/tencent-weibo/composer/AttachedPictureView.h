#pragma once
// The composer's picture thumbnail in the tool bar: a 24 x 24 picture in a frame; a tap anywhere on
// it asks for the large preview.

#include <functional>
#include <memory>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

class AttachedPictureView : public kit::View {
 public:
  explicit AttachedPictureView(const kit::Rect& frame = {});

  void setAttachedImage(const kit::Image& image);
  const kit::Image* attachedImage() const { return picture_ ? &picture_->image() : nullptr; }
  // The thumbnail was tapped.
  std::function<void()> onClicked;

 private:
  void clicked();

  std::shared_ptr<kit::ImageView> picture_;
  std::shared_ptr<kit::Button> frameButton_;
};

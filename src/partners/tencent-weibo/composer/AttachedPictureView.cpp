/*
 * Shows the attached picture as a small thumbnail under a frame button. setAttachedImage rebuilds
 * both views for each picture, and a tap on either one goes through clicked to the onClicked
 * callback. Until the first call there is no picture, and attachedImage gives null.
 */
#include "partners/tencent-weibo/composer/AttachedPictureView.h"

#include "kit/ui/GestureRecognizer.h"

AttachedPictureView::AttachedPictureView(const kit::Rect& frame) : kit::View(frame) {}

void AttachedPictureView::setAttachedImage(const kit::Image& image) {
  // Without these removals the old views would stay beneath the new ones.
  if (picture_) picture_->removeFromSuperview();
  if (frameButton_) frameButton_->removeFromSuperview();
  picture_ = std::make_shared<kit::ImageView>(kit::Rect{16, 5, 24, 24});
  picture_->setImage(image);
  picture_->setUserInteractionEnabled(true);
  picture_->addGestureRecognizer(
      std::make_shared<kit::TapGestureRecognizer>(lifeGuard(), [this](auto&) { clicked(); }));
  addSubview(picture_);
  frameButton_ = std::make_shared<kit::Button>(bounds());
  if (auto frameImage = kit::Image::named("composeImageFrame.png")) {
    frameButton_->setImage(*frameImage);
    // The same picture for the pressed state, so the frame keeps its look under a finger.
    frameButton_->setImage(*frameImage, kit::ControlState::Highlighted);
  }
  frameButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { clicked(); });
  addSubview(frameButton_);
}

void AttachedPictureView::clicked() {
  if (onClicked) onClicked();
}

/*
 * Shows one attached picture inside a border, with a delete button at its top left corner.
 * attachImage removes the views of the previous picture, sizes the border view with previewFrame
 * and builds the new ones; both buttons lead to onDelete. The view does not remove the picture
 * itself when delete is pressed, which is left to the callback.
 */
#include "partners/tencent-weibo/composer/AttachedPictureCtrlView.h"

AttachedPictureCtrlView::AttachedPictureCtrlView(const kit::Rect& frame) : kit::View(frame) {
  baseView_ = std::make_shared<kit::ImageView>(bounds());
  baseView_->setUserInteractionEnabled(true);
  addSubview(baseView_);
}

// A 360 x 240 picture becomes 180 x 120 and is placed at (0, 30); a 100 x 50 one keeps its size
// and lies at (40, 65).
kit::Rect AttachedPictureCtrlView::previewFrame(double width, double height) {
  double w = width, h = height;
  if (width >= 179.99 || height >= 179.99) {
    if (width > height) {
      w = kBox;
      h = height * kBox / width;
    } else {
      h = kBox;
      w = width * kBox / height;
    }
  }
  // Cuts fractions off: 500 x 333 scales to a height of 119.88, which becomes 119.
  w = static_cast<int>(w);
  h = static_cast<int>(h);
  return {(kBox - w) / 2, (kBox - h) / 2, w, h};
}

void AttachedPictureCtrlView::clearPicture() {
  // The casts give the three pointers one common type for the list. They are null before the first
  // picture.
  for (auto* view : {static_cast<kit::View*>(picture_.get()), static_cast<kit::View*>(deleteButton_.get()),
                     static_cast<kit::View*>(touchTarget_.get())})
    if (view) view->removeFromSuperview();
}

void AttachedPictureCtrlView::attachImage(const kit::Image& image) {
  clearPicture();
  const kit::Rect frame = previewFrame(image.width() / image.scale(), image.height() / image.scale());
  baseView_->setFrame(frame);
  if (auto border = kit::Image::named("composepic_biankuang.png")) baseView_->setImage(*border);
  // In the border view's coordinates, leaving 3 points of border visible on each side.
  picture_ = std::make_shared<kit::ImageView>(kit::Rect{3, 3, frame.width() - 6, frame.height() - 6});
  picture_->setImage(image);
  picture_->setCornerRadius(3);
  picture_->setClipsToBounds(true);
  baseView_->addSubview(picture_);
  auto pressed = [this](kit::Control&) {
    if (onDelete) onDelete();
  };
  deleteButton_ = std::make_shared<kit::Button>(kit::Rect{frame.x() - 8, frame.y() - 8, 20, 20});
  if (auto del = kit::Image::named("composeImageDel.png")) deleteButton_->setImage(*del);
  deleteButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), pressed);
  // A 58 x 58 target around the 20 x 20 button makes it easier to hit. It is added first, so the
  // visible button lies above it.
  touchTarget_ = std::make_shared<kit::Button>(kit::Rect{frame.x() - 10, frame.y() - 10, 58, 58});
  touchTarget_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), pressed);
  addSubview(touchTarget_);
  addSubview(deleteButton_);
}

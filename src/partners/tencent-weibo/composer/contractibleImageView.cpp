/*
 * An image view with a small "x" button in its top left corner, which can be swapped.
 */
#include "partners/tencent-weibo/composer/contractibleImageView.h"

contractibleImageView::contractibleImageView() {
  setUserInteractionEnabled(true);
  auto button = std::make_shared<kit::Button>(kit::Rect{0, 0, 10, 10}, kit::ButtonType::RoundedRect);
  button->setTitle("x");
  setDeledateBtn(std::move(button));
}

void contractibleImageView::setDeledateBtn(std::shared_ptr<kit::Button> button) {
  // The old button is detached first, or it would stay visible; passing null just removes it.
  if (deledateBtn_) deledateBtn_->removeFromSuperview();
  deledateBtn_ = std::move(button);
  if (deledateBtn_) addSubview(deledateBtn_);
}

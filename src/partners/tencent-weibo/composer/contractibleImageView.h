#pragma once
// A picture with a small "x" button at its top left; the owner gives the button its action.

#include <memory>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

class contractibleImageView : public kit::ImageView {
 public:
  contractibleImageView();

  kit::Button& deledateBtn() { return *deledateBtn_; }
  void setDeledateBtn(std::shared_ptr<kit::Button> button);

 private:
  std::shared_ptr<kit::Button> deledateBtn_;
};

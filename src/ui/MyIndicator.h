#pragma once
// A loading mark: eight frames cycling over 2.8 s from the moment it is made, with a line of text
// under it.

#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class MyIndicator : public kit::View {
 public:
  static constexpr double kMarkSize = 30;

  explicit MyIndicator(const kit::Rect& frame = {});

  kit::ImageView& loadingImageView() { return *loadingImageView_; }
  // Empty unless the owner sets a text.
  kit::Label& label() { return *label_; }

  // The mark runs from creation; these do nothing.
  void startAnimating() {}
  void stopAnimating() {}

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> loadingImageView_;
  std::shared_ptr<kit::Label> label_;
};

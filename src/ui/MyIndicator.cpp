#include "ui/MyIndicator.h"

#include "kit/ui/Font.h"
#include "ui/LoadingAnimation.h"

namespace {
constexpr double kLabelHeight = 20;
}  // namespace

MyIndicator::MyIndicator(const kit::Rect& frame) : kit::View(frame) {
  loadingImageView_ = makeLoadingAnimation(kLoadingIndicatorPrefix, {0, 0, kMarkSize, kMarkSize}, 2.8);
  loadingImageView_->setBackgroundColor(kit::Color::clear());
  addSubview(loadingImageView_);
  loadingImageView_->startAnimating();

  label_ = std::make_shared<kit::Label>();
  label_->setFont(kit::Font::system(12));
  label_->setTextColor(kit::Color::rgb(154, 152, 155));
  label_->setTextAlignment(kit::TextAlignment::Center);
  addSubview(label_);
  layoutSubviews();
}

void MyIndicator::layoutSubviews() {
  const kit::Rect b = bounds();
  loadingImageView_->setFrame({b.midX() - kMarkSize / 2, b.midY() - kMarkSize / 2, kMarkSize, kMarkSize});
  label_->setFrame({0, b.midY() + kMarkSize / 2 + 4, b.width(), kLabelHeight});
}

/*
 * Builds the panel, spinner and title once, then shows or hides them as a whole. Positions come
 * from the bounds at construction, so pass the final size there. The title can be set at any time
 * and stays between runs.
 */
#include "partners/tencent-weibo/composer/UIWaitingView.h"

#include "kit/ui/Font.h"

UIWaitingView::UIWaitingView(const kit::Rect& frame) : kit::View(frame) {
  setHidden(true);
  setBackgroundColor(kit::Color::clear());
  // Separate from the spinner and title, so its 0.7 alpha applies to the background alone.
  panel_ = std::make_shared<kit::View>(bounds());
  panel_->setBackgroundColor(kit::Color::black());
  panel_->setAlpha(0.7);
  panel_->setCornerRadius(3);
  addSubview(panel_);
  indicator_ = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::WhiteLarge);
  indicator_->setFrame({(bounds().width() - 35) / 2, 30, 35, 35});
  addSubview(indicator_);
  title_ = std::make_shared<kit::Label>(kit::Rect{0, 100, bounds().width(), 16});
  title_->setFont(kit::Font::system(16));
  title_->setTextColor(kit::Color::white());
  title_->setBackgroundColor(kit::Color::clear());
  title_->setTextAlignment(kit::TextAlignment::Center);
  addSubview(title_);
}

void UIWaitingView::startActivityLoading() {
  setHidden(false);
  indicator_->startAnimating();
}

void UIWaitingView::endActivityLoading() {
  // Stopped as well as hidden, so the spinner does not keep animating unseen.
  indicator_->stopAnimating();
  setHidden(true);
}

void UIWaitingView::setTitle(const std::string& title) { title_->setText(title); }

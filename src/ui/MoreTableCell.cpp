#include "ui/MoreTableCell.h"

#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "ui/LoadingAnimation.h"

namespace {

constexpr double kSideMargin = 5;
constexpr double kSpinnerGap = 10;

}  // namespace

MoreTableCell::MoreTableCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
  const double side = kit::Device::isTablet() ? 42 : 30;
  spinner_ = makeLoadingAnimation(kLoadingIndicatorPrefix, {25, 25, side, side}, 1.0);
  contentView().addSubview(spinner_);

  title_ = std::make_shared<kit::Label>();
  title_->setFont(kit::Font::boldSystem(kit::Device::isTablet() ? 16 : 14));
  title_->setTextColor(kit::Color::rgb(154, 152, 155));
  title_->setTextAlignment(kit::TextAlignment::Center);
  title_->setBackgroundColor(kit::Color::clear());
  contentView().addSubview(title_);
}

void MoreTableCell::setLoadingMore(bool loading) {
  if (loading) {
    title_->setText(kLoadingTitle);
    spinner_->startAnimating();
  } else {
    title_->setText(kMoreTitle);
    spinner_->stopAnimating();
  }
  setNeedsLayout();
}

void MoreTableCell::showLoadFailed() {
  title_->setText(kLoadFailedTitle);
  spinner_->stopAnimating();
  setNeedsLayout();
}

void MoreTableCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  if (isEditing()) return;
  const kit::Rect content = contentView().bounds();
  kit::Rect title{kSideMargin, 0, content.width() - 2 * kSideMargin, content.height()};
  if (spinner_->isAnimating()) {
    // The spinner and the (centred) text sit side by side, the pair centred in the row; the
    // text's width is taken as fixed so that the row does not jump as its text changes.
    const double textWidth = kit::Device::isTablet() ? 150 : 100;
    const kit::Size s = spinner_->frame().size;
    const double pairLeft = content.midX() - (s.width + kSpinnerGap + textWidth) / 2;
    spinner_->setFrame({pairLeft, (content.height() - s.height) / 2, s.width, s.height});
    title.origin.x += (s.width + kSpinnerGap) / 2;
  }
  title_->setFrame(title);
}

/*
 * Builds a tappable cell from a picture, a title band, a title and a loading mark, with a badge
 * that can be added later. The constructor places the parts from the cell's first size and starts
 * the loading mark; the owner reaches the parts through the accessors. A tap runs click, which
 * passes the cell to the delegate. Only the badge is placed in layoutSubviews, because its
 * position follows the title's text.
 */
#include "ui/ImageTextGrid.h"

#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Pictures.h"
#include "ui/LoadingAnimation.h"

namespace {

constexpr double kActivitySize = 30;
constexpr double kBadgeGap = 12;

kit::Font titleFont() { return kit::Font::boldSystem(kit::Device::isTablet() ? 16 : 14); }

}  // namespace

ImageTextGrid::ImageTextGrid(const kit::Rect& frame) : kit::View(frame) {
  const double w = frame.width(), h = frame.height();
  setBackgroundColor(kit::Color::clear());

  // Later subviews lie over earlier ones, so the picture is added first and the title after its
  // band.
  imageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, w, h});
  imageView_->setClipsToBounds(true);
  imageView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  imageView_->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  addSubview(imageView_);

  labelBg_ = std::make_shared<kit::View>(kit::Rect{0, h - kBandHeight, w, kBandHeight});
  labelBg_->setBackgroundPattern(kit::imageNamed("list_name_bg.jpg"));
  // The band stretches with the cell's width and keeps to its bottom edge when the height changes.
  labelBg_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleTopMargin);
  addSubview(labelBg_);

  label_ = std::make_shared<kit::Label>(kit::Rect{10, h - 35, w - 20, 30});
  label_->setFont(titleFont());
  label_->setTextAlignment(kit::TextAlignment::Left);
  label_->setTextColor(kit::Color::rgb(101, 101, 101));
  label_->setBackgroundColor(kit::Color::clear());
  addSubview(label_);

  // Centred in the area above the band.
  activityView_ = makeLoadingAnimation(
      kLoadingImagePrefix,
      {(w - kActivitySize) / 2, (h - kBandHeight - kActivitySize) / 2, kActivitySize, kActivitySize}, 1.0);
  addSubview(activityView_);
  activityView_->startAnimating();

  addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { click(); }));
}

void ImageTextGrid::setChefIcon(std::shared_ptr<kit::ImageView> icon) {
  // The old badge leaves the view first, so the cell holds at most one; passing null just removes
  // it.
  if (chefIcon_) chefIcon_->removeFromSuperview();
  chefIcon_ = std::move(icon);
  if (chefIcon_) addSubview(chefIcon_);
  // A new badge has no place until the next layout measures the title.
  setNeedsLayout();
}

void ImageTextGrid::click() {
  if (auto* d = delegate_.get()) d->imageTextGridClicked(*this);
}

void ImageTextGrid::layoutSubviews() {
  if (!chefIcon_ || chefIcon_->image().isNull()) return;
  const kit::Rect title = label_->frame();
  const double textWidth = kit::measureText(label_->text(), label_->font()).width;
  // After the text; a text wider than its label ends where the label cuts it, less the badge.
  const double textEnd = textWidth > title.width() ? title.width() - kBadgeSize : textWidth;
  // For a title at x = 10 whose text is 60 wide, the badge starts at 10 + 60 + 12 = 82.
  chefIcon_->setFrame({title.x() + textEnd + kBadgeGap, frame().height() - 30, kBadgeSize, kBadgeSize});
}

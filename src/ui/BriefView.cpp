/*
 * Stacks a text part above a bottom strip that carries the fold mark. The constructor creates the
 * parts with provisional frames, and layoutSubviews then derives the heights from the measured
 * text and toggles_, ending with the view's own height. setToggles only stores the flag, so
 * nothing moves until the next layout.
 */
#include "ui/BriefView.h"

#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"

namespace {

constexpr double kLabelInset = 10;
constexpr double kTopLineHeight = 5;
constexpr double kFoldedLines = 2;
constexpr double kFoldAfterLines = 3;

}  // namespace

BriefView::BriefView(const kit::Rect& frame) : kit::View(frame) {
  const double w = frame.width();
  topView_ = std::make_shared<kit::View>(kit::Rect{0, 0, w, 0});
  addSubview(topView_);
  topLine_ = std::make_shared<kit::View>(kit::Rect{0, 0, w, kTopLineHeight});
  topLine_->setBackgroundColor(kit::Color::rgb(238, 236, 232));
  topView_->addSubview(topLine_);
  // layoutSubviews keeps this width, so the frame given at construction decides where lines break:
  // 320 wide gives a 300-point label.
  briefLabel_ = std::make_shared<kit::Label>(kit::Rect{kLabelInset, kLabelInset, w - 2 * kLabelInset, 0});
  briefLabel_->setFont(kit::Font::system(14));
  briefLabel_->setTextAlignment(kit::TextAlignment::Left);
  briefLabel_->setLineBreakMode(kit::LineBreakMode::WordWrap);
  briefLabel_->setNumberOfLines(0);
  topView_->addSubview(briefLabel_);

  bottomView_ = std::make_shared<kit::View>(kit::Rect{0, 0, w, kBottomHeight});
  addSubview(bottomView_);
  bottomBand_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, 320, 10});
  bottomBand_->setImage(kit::imageNamed("chef_bottom.png"));
  bottomView_->addSubview(bottomBand_);
  togglesFlag_ = std::make_shared<kit::ImageView>(kit::imageNamed("cpdes_open.png"));
  bottomView_->addSubview(togglesFlag_);
}

double BriefView::fullTextHeight() const {
  const kit::Label& label = *briefLabel_;
  return kit::measureText(label.text(), label.font(), {label.frame().width(), 0}).height;
}

// With a line height of 17 the limit is 51: three lines stay whole, four (68) fold.
bool BriefView::isFoldable() const { return fullTextHeight() > kFoldAfterLines * briefLabel_->font().lineHeight(); }

void BriefView::layoutSubviews() {
  kit::Label& label = *briefLabel_;
  const double width = label.frame().width();
  double height = fullTextHeight();
  if (isFoldable()) {
    togglesFlag_->setHidden(false);
    togglesFlag_->setImage(kit::imageNamed(toggles_ ? "cpdes_close.png" : "cpdes_open.png"));
    label.setNumberOfLines(toggles_ ? 0 : static_cast<int>(kFoldedLines));
    if (!toggles_) height = kFoldedLines * label.font().lineHeight();
  } else {
    togglesFlag_->setHidden(true);
    label.setNumberOfLines(0);
  }
  label.setFrame({kLabelInset, kLabelInset, width, height});

  const double w = frame().width();
  // The 20 points are the label's inset above and below. Two folded lines of 17 give 34 + 20 = 54,
  // and 74 with the bottom strip.
  const double topHeight = height + 20;
  topView_->setFrame({0, 0, w, topHeight});
  bottomView_->setFrame({0, topHeight, w, kBottomHeight});
  // Measured after the open or close picture was set, so the frame fits the one now showing.
  const kit::Size mark = kit::imageSize(togglesFlag_->image());
  togglesFlag_->setFrame({w - mark.width - kLabelInset, (kBottomHeight - mark.height) / 2, mark.width, mark.height});
  // Setting the frame can bring on another layout; the check lets that pass end without setting it
  // again.
  if (frame().height() != topHeight + kBottomHeight) {
    setFrame({frame().origin, {w, topHeight + kBottomHeight}});
  }
}

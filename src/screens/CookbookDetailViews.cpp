/*
 * Builds the views of a recipe page in two stages. The constructors create and style the child
 * views once, and layoutSubviews later derives the frames from the view's current size, its fonts
 * and its pictures. Callers fill in texts and pictures through the accessors. A step also measures
 * its text during layout and may change its own height, so that height is settled only after
 * layout has run.
 */
#include "screens/CookbookDetailViews.h"

#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"

namespace {

constexpr double kHeaderTitleWidth = 200;
constexpr double kOrderSide = 20;
constexpr double kStepTextTop = 10;
// The step text's width beside a picture (the layout measures step heights at this width).
constexpr double kStepTextWidthWithPicture = 183;
// Equal to the phone picture's side: a text lower than the picture leaves the step's height as it
// was given.
constexpr double kTallStepText = 75;

// The tablet's step: a larger disc and picture, the text in a wide column between them.
constexpr double kTabletInset = 20;
constexpr double kTabletOrderSide = 30;
constexpr double kTabletTextGap = 10;
constexpr double kTabletTextWidthWithPicture = 380;
constexpr double kTabletTextWidthAlone = 525;
constexpr double kTabletPictureGap = 23;

std::shared_ptr<kit::Label> greyLabel(const kit::Font& font) {
  auto label = std::make_shared<kit::Label>();
  label->setTextColor(kit::Color::grey(0.4));
  label->setBackgroundColor(kit::Color::clear());
  label->setFont(font);
  return label;
}

// Working byte by byte is sound for UTF-8, because the byte of an ASCII colon never occurs inside
// a multibyte character. The result can be longer in bytes than the input.
std::string withWideColons(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ':')
      out += "：";
    else
      out += c;
  }
  return out;
}

}  // namespace

// ---- header ---------------------------------------------------------------------------------------

CookbookDetailHeaderView::CookbookDetailHeaderView(const kit::Rect& frame, const std::string& iconName,
                                                   const std::string& title)
    : kit::View(frame), tablet_(kit::Device::isTablet()) {
  setBackgroundColor(bandColor());
  hImgView_ = std::make_shared<kit::ImageView>();
  hImgView_->setImage(kit::imageNamed(iconName));
  addSubview(hImgView_);
  titleLabel_ = std::make_shared<kit::Label>();
  titleLabel_->setText(title);
  titleLabel_->setTextColor(kit::Color::white());
  titleLabel_->setFont(kit::Font::system(tablet_ ? 18 : 16));
  addSubview(titleLabel_);
  rotateButton_ = std::make_shared<kit::Button>();
  const kit::Image rotate = kit::imageNamed(tablet_ ? "rotate_view_ipad.png" : "rotate_view.png");
  rotateButton_->setImage(rotate);
  rotateButton_->setImage(rotate, kit::ControlState::Highlighted);
  rotateButton_->setHidden(true);
  addSubview(rotateButton_);
}

void CookbookDetailHeaderView::layoutSubviews() {
  const double h = frame().height();
  const double margin = tablet_ ? 16 : 10, icon = tablet_ ? 24 : 19;
  hImgView_->setFrame({margin, (h - icon) / 2, icon, icon});
  // The title follows the icon at a fixed width, whatever the band's width: on the phone it starts
  // at 10 + 19 + 3 = 32 and ends at 232.
  titleLabel_->setFrame({hImgView_->frame().maxX() + 3, 0, kHeaderTitleWidth, h});
  // The package states picture sizes in points (the double-density file has twice the pixels), so
  // the button takes the picture's point size.
  const kit::Size picture = kit::imageSize(rotateButton_->imageForState(kit::ControlState::Normal));
  const double w = picture.width, ph = picture.height;
  rotateButton_->setFrame({frame().width() - margin - w, (h - ph) / 2, w, ph});
}

// ---- step -----------------------------------------------------------------------------------------

CookbookDetailStepView::CookbookDetailStepView(const kit::Rect& frame)
    : kit::View(frame), tablet_(kit::Device::isTablet()) {
  // marginWidth_ already holds its default of 10 here, so the disc spans 10 to 30 and the text
  // starts at 40.
  orderLabel_ = std::make_shared<kit::Label>(kit::Rect{marginWidth_, kStepTextTop, kOrderSide, kOrderSide});
  orderLabel_->setTextColor(kit::Color::white());
  orderLabel_->setBackgroundColor(CookbookDetailHeaderView::bandColor());
  orderLabel_->setTextAlignment(kit::TextAlignment::Center);
  orderLabel_->setFont(kit::Font::system(16));
  addSubview(orderLabel_);

  const double textX = orderLabel_->frame().maxX() + marginWidth_;
  detailLabel_ = greyLabel(kit::Font::system(14));
  // The height stays 0 until layout measures the text. The phone layout reads this width back for
  // a step with a picture.
  detailLabel_->setFrame({textX, kStepTextTop, kStepTextWidthWithPicture, 0});
  detailLabel_->setLineBreakMode(kit::LineBreakMode::CharacterWrap);
  detailLabel_->setNumberOfLines(0);
  addSubview(detailLabel_);

  // The phone layout never moves the picture, so the frame passed in must already have its final
  // width. At 320 wide the picture starts at 235, 12 past the text's end at 223.
  imageView_ = std::make_shared<kit::ImageView>(
      kit::Rect{frame.width() - marginWidth_ - kImageSide, kStepTextTop, kImageSide, kImageSide});
  addSubview(imageView_);
}

void CookbookDetailStepView::layoutSubviews() {
  if (tablet_) return layoutForTablet();
  kit::Label& text = *detailLabel_;
  // Without text the phone step keeps its constructor frames, and its disc is not rounded.
  if (text.text().empty()) return;
  orderLabel_->setCornerRadius(10);
  // Without a picture the text runs to the right margin: at 320 wide it gets 320 - 30 - 20 = 270,
  // from 40 to 310.
  const double width =
      hasPicture() ? text.frame().width() : frame().width() - 3 * marginWidth_ - orderLabel_->frame().width();
  const double height =
      kit::measureText(text.text(), text.font(), {width, 0}, kit::LineBreakMode::CharacterWrap).height;
  text.setFrame({text.frame().x(), text.frame().y(), width, height});
  // Adds the top inset of 10 and the same below, so a text 80 high gives a step of 100. Only the
  // height changes, so another layout measures at the same width and arrives at the same result.
  if (height >= kTallStepText) {
    kit::Rect f = frame();
    f.size.height = height + 20;
    setFrame(f);
  }
}

// The picture stands beside the text; a text taller than the picture makes the step taller, never
// shorter than the layout made it.
void CookbookDetailStepView::layoutForTablet() {
  orderLabel_->setFrame({kTabletInset, kTabletInset, kTabletOrderSide, kTabletOrderSide});
  orderLabel_->setCornerRadius(kTabletOrderSide / 2);
  orderLabel_->setFont(kit::Font::system(16));
  kit::Label& text = *detailLabel_;
  // Both columns start at 60. Beside a picture the text ends at 440 and the picture spans 463 to
  // 583; alone, the text ends at 585, nearly the same right edge.
  const double width = hasPicture() ? kTabletTextWidthWithPicture : kTabletTextWidthAlone;
  const double height =
      kit::measureText(text.text(), text.font(), {width, 0}, kit::LineBreakMode::CharacterWrap).height;
  text.setFrame({orderLabel_->frame().maxX() + kTabletTextGap, kTabletInset, width, height});
  imageView_->setFrame({text.frame().maxX() + kTabletPictureGap, kTabletInset, kTabletImageSide, kTabletImageSide});
  // A text 130 high gives a step of 170, with the inset of 20 above and below.
  if (height >= kTabletImageSide) {
    kit::Rect f = frame();
    f.size.height = height + 2 * kTabletInset;
    setFrame(f);
  }
}

// ---- ingredient row --------------------------------------------------------------------------------

CookbookDetailPrepareView::CookbookDetailPrepareView(const kit::Rect& frame) : kit::View(frame) {
  key1_ = greyLabel(font_);
  value1_ = greyLabel(font_);
  key2_ = greyLabel(font_);
  value2_ = greyLabel(font_);
  value1_->setTextAlignment(kit::TextAlignment::Right);
  value2_->setTextAlignment(kit::TextAlignment::Right);
  for (auto& label : {key1_, value1_, key2_, value2_}) addSubview(label);
}

void CookbookDetailPrepareView::setPrepareToViewIndex(int index, const std::string& prepareString) {
  if (prepareString.empty()) return;
  // The whole string goes into the key label and the value label is left alone. An index other
  // than 0 or 1 does nothing.
  if (index == 0)
    key1_->setText(withWideColons(prepareString));
  else if (index == 1)
    key2_->setText(withWideColons(prepareString));
}

void CookbookDetailPrepareView::hiddenPart2(bool hidden) {
  key2_->setHidden(hidden);
  value2_->setHidden(hidden);
}

void CookbookDetailPrepareView::hiddenVerticalLine(bool hidden) {
  // This class does not create the line itself; when no subview carries the tag, the call has no
  // effect.
  if (kit::View* line = viewWithTag(kVerticalLineTag)) line->setHidden(hidden);
}

void CookbookDetailPrepareView::layoutSubviews() {
  const double w = frame().width(), h = frame().height();
  // At 320 wide with a margin of 10 each half is 140: the left spans 10 to 150, the right 170 to
  // 310. Key and value share one frame, told apart by the value's right alignment.
  const double half = w / 2 - 2 * marginWidth_;
  key1_->setFrame({marginWidth_, 0, half, h});
  value1_->setFrame({marginWidth_, 0, half, h});
  key2_->setFrame({w / 2 + marginWidth_, 0, half, h});
  value2_->setFrame({w / 2 + marginWidth_, 0, half, h});
  // setFont only stores the font and requests layout, so this is where the labels receive it.
  for (auto& label : {key1_, value1_, key2_, value2_}) label->setFont(font_);
}

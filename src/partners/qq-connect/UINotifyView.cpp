/*
 * Shows a picture and a text side by side, centred over a rounded black backdrop that fades in,
 * stays and fades out. The child views are made on first use by their getters and start invisible;
 * the layout is computed again when the text or picture changes. presentWithDuration() fades in
 * and hands over to fadeAfter(), which waits, fades out and calls the completion. DestRectView
 * stands apart and draws a white frame along its own edges.
 */
#include "partners/qq-connect/UINotifyView.h"

#include <chrono>

#include "kit/Timer.h"
#include "kit/ui/Font.h"
#include "kit/ui/Painter.h"

std::shared_ptr<UINotifyView> UINotifyView::notifyViewWithImage(std::optional<kit::Image> image, std::string text) {
  return std::make_shared<UINotifyView>(std::move(image), std::move(text));
}

UINotifyView::UINotifyView(std::optional<kit::Image> image, std::string text)
    : kit::View(defaultFrame()), text_(std::move(text)), image_(std::move(image)) {
  // The getters are called for their side effect: they fill the members that addSubview() takes
  // below.
  backgroundView();
  imageView();
  textLabel();
  addSubview(backgroundView_);
  addSubview(imageView_);
  addSubview(textLabel_);
  ajustTextAndImagePosition();
}

kit::View& UINotifyView::backgroundView() {
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<kit::View>(bounds());
    backgroundView_->setCornerRadius(roundness_);
    backgroundView_->setBorderWidth(1);
    backgroundView_->setBorderColor(borderColor_);
    backgroundView_->setBackgroundColor(kit::Color::black().withAlpha(0));
  }
  return *backgroundView_;
}

kit::ImageView& UINotifyView::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<kit::ImageView>();
    if (image_) imageView_->setImage(*image_);
    imageView_->setBackgroundColor(kit::Color::clear());
    imageView_->setAlpha(0);
  }
  return *imageView_;
}

kit::Label& UINotifyView::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<kit::Label>();
    textLabel_->setText(text_);
    textLabel_->setFont(kit::Font::boldSystem(14));
    textLabel_->setTextColor(kit::Color::white());
    textLabel_->setBackgroundColor(kit::Color::clear());
    textLabel_->setTextAlignment(kit::TextAlignment::Center);
    textLabel_->setNumberOfLines(0);
    textLabel_->setAlpha(0);
  }
  return *textLabel_;
}

void UINotifyView::ajustTextAndImagePosition() {
  kit::View& background = backgroundView();
  background.setFrame(bounds());
  const kit::Rect area = background.bounds();
  // The width limit of 1e6 is practically unbounded, so the text is measured without wrapping.
  const kit::Size textSize = kit::measureText(text_, kit::Font::boldSystem(14), {1e6, area.size.height});
  // The picture at half its pixel size: the notice's pictures are double-density.
  const double imageWidth = image_ ? image_->width() / 2.0 : 0;
  const double imageHeight = image_ ? image_->height() / 2.0 : 0;
  // Centres picture and text as one group: in an area 300 wide, an 80-pixel picture takes 40 and a
  // text 100, so x is 80 and the text starts at 120. Content wider than the area gives a negative
  // x.
  const double x = (area.size.width - imageWidth - textSize.width) / 2;
  imageView().setFrame({x, (area.size.height - imageHeight) / 2, imageWidth, imageHeight});
  textLabel().setFrame({x + imageWidth, 0, textSize.width, area.size.height});
}

void UINotifyView::setRoundness(double roundness) {
  roundness_ = roundness;
  // A backdrop not made yet needs nothing here, as its getter reads the stored value.
  if (backgroundView_) backgroundView_->setCornerRadius(roundness);
}

void UINotifyView::setBorderColor(const kit::Color& color) {
  borderColor_ = color;
  if (backgroundView_) backgroundView_->setBorderColor(color);
}

void UINotifyView::setText(std::string text) {
  text_ = std::move(text);
  if (textLabel_) textLabel_->setText(text_);
  ajustTextAndImagePosition();
}

void UINotifyView::setImage(std::optional<kit::Image> image) {
  image_ = std::move(image);
  // Without a new picture the image view keeps its old one, but the layout below gives it zero
  // size.
  if (imageView_ && image_) imageView_->setImage(*image_);
  ajustTextAndImagePosition();
}

void UINotifyView::setCurrentOpacity(double opacity) {
  imageView().setAlpha(opacity > 0 ? 1 : 0);
  textLabel().setAlpha(opacity > 0 ? 1 : 0);
  backgroundView().setBackgroundColor(kit::Color::black().withAlpha(opacity));
  currentOpacity_ = opacity;
}

void UINotifyView::presentWithDuration(double stay, double fade, kit::View* /*view*/,
                                       std::function<void()> completion) {
  isAnimating_ = true;
  kit::View::animate(
      lifeGuard(), fade, [this] { setCurrentOpacity(destinationOpacity_); },
      [this, stay, fade, completion = std::move(completion)](bool finished) mutable {
        // An interrupted fade-in ends the sequence: no fade-out is scheduled and the completion is
        // not called.
        if (finished) fadeAfter(stay, fade, std::move(completion));
      });
}

void UINotifyView::fadeAfter(double delay, double fade, std::function<void()> completion) {
  // Seconds become whole milliseconds, with the rest cut off: 1.5 gives 1500.
  const auto wait = std::chrono::milliseconds(static_cast<long long>(delay * 1000));
  kit::callAfter(lifeGuard(), wait, [this, fade, completion = std::move(completion)]() mutable {
    kit::View::animate(
        lifeGuard(), fade, [this] { setCurrentOpacity(0); },
        [this, completion = std::move(completion)](bool finished) {
          if (!finished) return;  // interrupted: the sequence ends here
          // Cleared before the completion runs, so a completion that presents the view again
          // leaves the flag set.
          isAnimating_ = false;
          if (completion) completion();
        });
  });
}

void DestRectView::draw(kit::Painter& painter, const kit::Rect& dirty) {
  kit::View::draw(painter, dirty);
  painter.setStrokeColor(kit::Color::white());
  painter.setLineWidth(1);
  kit::Path frame;
  // The origin is zero because drawing uses the view's own coordinates. The local path hides the
  // frame() method, hence the explicit this.
  frame.addRect({0, 0, this->frame().size.width, this->frame().size.height});
  painter.strokePath(frame);
}

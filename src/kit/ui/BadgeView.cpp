/*
 * Draws a count badge as rounded fills stacked under its text; the constructor and setBadgeText
 * both size the view with fittingSize, and draw works from the resulting bounds.
 */
#include "kit/ui/BadgeView.h"

#include <algorithm>

#include "kit/ui/Font.h"
#include "kit/ui/Painter.h"

namespace kit {

namespace {
constexpr double kFontSize = 13;
constexpr double kFrameWidth = 2;
}  // namespace

BadgeView::BadgeView(std::string text, const Color& textColor, const Color& insetColor, bool framed,
                     const Color& frameColor, double scale, bool shining)
    : text_(std::move(text)),
      textColor_(textColor),
      insetColor_(insetColor),
      frameColor_(frameColor),
      framed_(framed),
      scale_(scale),
      shining_(shining) {
  setBackgroundColor(Color::clear());
  setUserInteractionEnabled(false);
  setFrame({0, 0, fittingSize().width, fittingSize().height});
}

Size BadgeView::fittingSize() const {
  // Measured at the unscaled font size, with the scale applied only on return, so padding and text
  // grow together. Text 8 wide needs 8 + 15 = 23 and gets the minimum of 25; text 20 wide needs
  // 35, which at scale 2 makes 70 by 50.
  const double textWidth = measureText(text_, Font::boldSystem(kFontSize)).width;
  // One or two digits make a circle; longer texts a pill.
  const double width = std::max(kHeight, textWidth + kHeight * 0.6);
  return {width * scale_, kHeight * scale_};
}

void BadgeView::setBadgeText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  const Size size = fittingSize();
  setFrame({frame().x(), frame().y(), size.width, size.height});
  setNeedsDisplay();
}

void BadgeView::draw(Painter& painter, const Rect&) {
  const Rect all = bounds();
  const double radius = all.height() / 2;
  if (framed_) {
    // The frame is the whole shape filled first; the inset fill painted over it leaves a ring of 2
    // points times the scale. Reversing the two would hide the inset colour.
    painter.setFillColor(frameColor_);
    painter.fillPath(Path().addRoundedRect(all, radius));
  }
  const double inset = framed_ ? kFrameWidth * scale_ : 0;
  const Rect inner{inset, inset, all.width() - 2 * inset, all.height() - 2 * inset};
  painter.setFillColor(insetColor_);
  painter.fillPath(Path().addRoundedRect(inner, inner.height() / 2));
  if (shining_) {
    painter.setFillColor(Color::rgb(255, 255, 255, 0.35));
    painter.fillPath(
        Path().addRoundedRect({inner.x(), inner.y(), inner.width(), inner.height() / 2}, inner.height() / 4));
  }
  painter.setFillColor(textColor_);
  painter.drawText(text_, inner, Font::boldSystem(kFontSize * scale_), TextAlignment::Center);
}

void BadgeView::describe(std::string& out) const { out += " badge=" + text_; }

}  // namespace kit

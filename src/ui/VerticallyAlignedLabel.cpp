#include "ui/VerticallyAlignedLabel.h"

VerticallyAlignedLabel::VerticallyAlignedLabel(const kit::Rect& frame) : kit::Label(frame) {
  setVerticalAlignment(kMiddle);
}

void VerticallyAlignedLabel::setVerticalAlignment(int alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

kit::Rect VerticallyAlignedLabel::textRectForBounds(const kit::Rect& bounds, int lines) const {
  kit::Rect text = kit::Label::textRectForBounds(bounds, lines);
  switch (verticalAlignment_) {
    case kTop:
      text.origin.y = bounds.y();
      break;
    case kBottom:
      text.origin.y = bounds.y() + bounds.height() - text.height();
      break;
    default:
      text.origin.y = bounds.y() + (bounds.height() - text.height()) / 2;
      break;
  }
  return text;
}

void VerticallyAlignedLabel::drawTextInRect(kit::Painter& painter, const kit::Rect& rect) {
  // The base centres the text in the rectangle it is given; given exactly the text's rectangle,
  // it draws the text there.
  kit::Label::drawTextInRect(painter, textRectForBounds(rect, numberOfLines()));
}

/*
 * Draws one text centred vertically in its bounds, with an optional shadow beneath it. Setters
 * store a value and ask for a redraw; those that can alter the text's height also drop the cached
 * measurement, which textRectForBounds() refills when drawing next needs it.
 */
#include "kit/ui/Label.h"

#include <cmath>

#include "kit/ui/Dump.h"

namespace kit {

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // The cache is keyed only by width, height limit and line count, so a change of text, font or
  // line break has to clear it here or the old height would be used.
  measured_ = {};
  setNeedsDisplay();
}

void Label::setFont(const Font& f) {
  font_ = f;
  measured_ = {};
  setNeedsDisplay();
}

void Label::setTextColor(const Color& c) {
  textColor_ = c;
  setNeedsDisplay();
}

void Label::setHighlightedTextColor(const Color& c) {
  highlightedTextColor_ = c;
  setNeedsDisplay();
}

void Label::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
  lines_ = std::max(0, n);
  measured_ = {};
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
  lineBreak_ = m;
  measured_ = {};
  setNeedsDisplay();
}

void Label::setShadowColor(const Color& c) {
  shadowColor_ = c;
  setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
  shadowOffset_ = offset;
  setNeedsDisplay();
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const {
  if (text_.empty()) return {bounds.x(), bounds.y(), bounds.width(), 0};
  // A line limit decides the height by itself; without one the bounds' height does.
  const double maxHeight = lines > 0 ? 0 : bounds.height();
  if (measured_.width != bounds.width() || measured_.maxHeight != maxHeight || measured_.lines != lines)
    measured_ = {bounds.width(), maxHeight, lines,
                 measureText(text_, font_, {bounds.width(), maxHeight}, lineBreak_, lines).height};
  return {bounds.x(), bounds.y(), bounds.width(), measured_.height};
}

void Label::drawTextInRect(Painter& painter, const Rect& rect) {
  const Rect text = textRectForBounds(rect, lines_);
  // Only the height of the measured rect is used: a 20 point text in a 50 point box starts 15
  // points down.
  const Rect at{rect.x(), rect.y() + (rect.height() - text.height()) / 2, rect.width(), text.height()};
  if (!shadowColor_.isClear()) {
    painter.setFillColor(shadowColor_);
    painter.drawText(text_, at.offsetBy(shadowOffset_.width, shadowOffset_.height), font_, alignment_, lineBreak_,
                     lines_);
  }
  // A clear highlighted colour means none was chosen, so the label keeps its normal colour while
  // highlighted.
  const bool useHighlight = highlighted_ && !highlightedTextColor_.isClear();
  painter.setFillColor(useHighlight ? highlightedTextColor_ : textColor_);
  painter.drawText(text_, at, font_, alignment_, lineBreak_, lines_);
}

void Label::draw(Painter& painter, const Rect&) {
  if (!text_.empty()) drawTextInRect(painter, bounds());
}

Size Label::sizeThatFits(Size available) const {
  if (text_.empty()) return {0, 0};
  // A single line reports its full natural width, even when that exceeds what is available.
  if (lines_ == 1) return measureText(text_, font_);
  return measureText(text_, font_, {available.width, 0}, lineBreak_, lines_);
}

void Label::describe(std::string& out) const {
  if (!text_.empty()) ui::dumpText(out, "text", text_);
}

}  // namespace kit

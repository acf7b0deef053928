/*
 * Keeps a page count and a current page in range, draws them as a centred row of dots and turns
 * taps into page steps. Drawing and tap handling take their measures from the same dotSize() and
 * sizeForNumberOfPages(), so a tap is compared with the dot where it was drawn.
 */
#include "kit/ui/PageControl.h"

#include <algorithm>

#include "kit/ui/Dump.h"
#include "kit/ui/Pictures.h"

namespace kit {

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
  // allow; the inner max keeps it at 0.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  setNeedsDisplay();
}

void PageControl::setPageIndicatorImage(const Image& image) {
  dot_ = image;
  setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorImage(const Image& image) {
  currentDot_ = image;
  setNeedsDisplay();
}

Size PageControl::dotSize() const {
  Size s{7, 7};
  if (!dot_.isNull()) s = imageSize(dot_);
  if (!currentDot_.isNull()) {
    const Size c = imageSize(currentDot_);
    // Both pictures share a cell big enough for either, so the row does not shift as the current
    // page moves.
    s = {std::max(s.width, c.width), std::max(s.height, c.height)};
  }
  return s;
}

Size PageControl::sizeForNumberOfPages(int n) const {
  const Size d = dotSize();
  return {n * d.width + std::max(0, n - 1) * margin_, std::max(d.height, 36.0)};
}

void PageControl::touchesEnded(const Touch& t) {
  Control::touchesEnded(t);
  if (!isEnabled() || pages_ <= 1) return;
  // A tap on either side of the current dot moves one page that way.
  const double dotsWidth = sizeForNumberOfPages(pages_).width;
  const Size d = dotSize();
  const double left = (bounds().width() - dotsWidth) / 2;
  // The middle of the current dot: five 7-point dots with margin 10 take 75, so in a width of 320
  // the row starts at 122.5 and page 2 is centred on 160. A tap at 159 goes to page 1, one at 160
  // to page 3.
  const double currentX = left + current_ * (d.width + margin_) + d.width / 2;
  const int next = std::clamp(current_ + (t.locationIn(this).x < currentX ? -1 : 1), 0, pages_ - 1);
  // At either end the clamp gives the same page back, and no event is sent.
  if (next == current_) return;
  current_ = next;
  setNeedsDisplay();
  sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(Painter& p, const Rect&) {
  if (pages_ == 0 || (hidesForSingle_ && pages_ == 1)) return;
  const Size d = dotSize();
  const Rect b = bounds();
  double x = (b.width() - sizeForNumberOfPages(pages_).width) / 2;
  for (int i = 0; i < pages_; ++i, x += d.width + margin_) {
    const bool current = i == current_;
    const Image& image = current ? currentDot_ : dot_;
    if (!image.isNull()) {
      const Size s = imageSize(image);
      p.drawImage(image, {x + (d.width - s.width) / 2, b.midY() - s.height / 2, s.width, s.height});
    } else {
      p.setFillColor(current ? currentColour_ : dotColour_);
      p.fillEllipse({x, b.midY() - d.height / 2, d.width, d.height});
    }
  }
}

void PageControl::describe(std::string& out) const {
  out += " page=" + std::to_string(current_) + "/" + std::to_string(pages_);
  Control::describe(out);
}

}  // namespace kit

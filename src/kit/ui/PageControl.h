#pragma once
// A row of dots, one per page, the current one marked; optional pictures for the dots. A tap left or
// right of the current dot moves one page that way and sends ValueChanged.

#include "kit/Image.h"
#include "kit/ui/Control.h"

namespace kit {

class PageControl : public Control {
 public:
  explicit PageControl(const Rect& frame = {});

  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);  // a program's change: no event
  void setHidesForSinglePage(bool on) {
    hidesForSingle_ = on;
    setNeedsDisplay();
  }
  void setPageIndicatorImage(const Image& image);
  void setCurrentPageIndicatorImage(const Image& image);
  void setPageIndicatorColor(const Color& c) {
    dotColour_ = c;
    setNeedsDisplay();
  }
  void setCurrentPageIndicatorColor(const Color& c) {
    currentColour_ = c;
    setNeedsDisplay();
  }
  void setIndicatorMargin(double m) {
    margin_ = m;
    setNeedsDisplay();
  }
  Size sizeForNumberOfPages(int n) const;

  void touchesEnded(const Touch& t) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  Size dotSize() const;
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSingle_ = false;
  Image dot_, currentDot_;
  Color dotColour_ = Color::white().withAlpha(0.3);
  Color currentColour_ = Color::white();
  double margin_ = 10;
};

}  // namespace kit

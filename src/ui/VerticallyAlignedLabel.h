#pragma once
// A label that puts its text at the top, the middle or the bottom of its bounds.

#include "kit/ui/Label.h"

class VerticallyAlignedLabel : public kit::Label {
 public:
  enum VerticalAlignment : int { kTop = 0, kMiddle = 1, kBottom = 2 };

  explicit VerticallyAlignedLabel(const kit::Rect& frame = {});

  int verticalAlignment() const { return verticalAlignment_; }
  // Any value other than top and bottom centres the text.
  void setVerticalAlignment(int alignment);

  // The label's own text rectangle with only its y moved. A text taller than the bounds gets a
  // negative offset in the middle and bottom alignments: it overflows upward.
  kit::Rect textRectForBounds(const kit::Rect& bounds, int lines) const override;
  void drawTextInRect(kit::Painter& painter, const kit::Rect& rect) override;

 private:
  int verticalAlignment_ = kMiddle;
};

#pragma once
// A recipe grid with a small setup button whose centre sits on the grid's bottom-right corner; a tap
// on the button tells the delegate exactly as a tap on the grid does (the tablet favourites use it).

#include <memory>

#include "kit/ui/Button.h"
#include "ui/ImageTextGrid.h"

class EditableImageTextGrid : public ImageTextGrid {
 public:
  static constexpr double kButtonSide = 40;

  explicit EditableImageTextGrid(const kit::Rect& frame = {});

  kit::Button& setupButton() { return *setupButton_; }
  void click2() { click(); }

 private:
  std::shared_ptr<kit::Button> setupButton_;
};

/*
 * Adds a corner button to the grid, placed once from the construction frame.
 */
#include "screens/EditableImageTextGrid.h"

#include "kit/ui/Pictures.h"

EditableImageTextGrid::EditableImageTextGrid(const kit::Rect& frame) : ImageTextGrid(frame) {
  // A 200 x 100 frame gives origin (180, 80), so centre (200, 100).
  setupButton_ = std::make_shared<kit::Button>(
      kit::Rect{frame.width() - kButtonSide / 2, frame.height() - kButtonSide / 2, kButtonSide, kButtonSide});
  setupButton_->setImage(kit::imageNamed("setup.jpg"));
  setupButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { click2(); });
  addSubview(setupButton_);
}

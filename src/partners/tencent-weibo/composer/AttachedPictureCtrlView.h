#pragma once
// The composers' large picture preview in a 180 x 180 box, with a delete button at its corner.

#include <functional>
#include <memory>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

class AttachedPictureCtrlView : public kit::View {
 public:
  static constexpr double kBox = 180;

  explicit AttachedPictureCtrlView(const kit::Rect& frame = {});

  // The picture's frame in the box: its own size when both sides are below 180 (whole points),
  // else scaled to fit 180, centred.
  static kit::Rect previewFrame(double width, double height);

  void attachImage(const kit::Image& image);
  // The delete button was pressed.
  std::function<void()> onDelete;

  kit::ImageView& baseView() { return *baseView_; }

 private:
  void clearPicture();

  std::shared_ptr<kit::ImageView> baseView_;
  std::shared_ptr<kit::ImageView> picture_;
  std::shared_ptr<kit::Button> deleteButton_;
  std::shared_ptr<kit::Button> touchTarget_;
};

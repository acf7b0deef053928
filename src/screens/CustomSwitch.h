#pragma once
// A two-state slide switch drawn from two pictures: inside a pill, an "on" and an "off" picture, each
// a button, slide sideways together so that one state's picture fills the pill. A tap toggles it; a
// drag moves the pictures with the finger and, when the finger lifts, completes the change (past a
// third of the travel leftwards, half of it rightwards) or slides back. `arrange` says which picture
// sits at the left (1: on, 0: off). Every setStatus tells the delegate, even of the same state.

#include <memory>

#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Guarded.h"

class CustomSwitchDelegate {
 public:
  virtual ~CustomSwitchDelegate() = default;
  virtual void customSwitchSetStatus(unsigned status) = 0;
};

class CustomSwitch : public kit::Control {
 public:
  static constexpr unsigned kOff = 0;
  static constexpr unsigned kOn = 1;
  static constexpr int kOnButtonTag = 1;
  static constexpr int kOffButtonTag = 2;
  static constexpr double kSlideSeconds = 0.5;

  explicit CustomSwitch(const kit::Rect& frame = {});
  // Built in code from the two pictures: the pill takes the on picture's size.
  static std::shared_ptr<CustomSwitch> initWithOnImage(const kit::Image& onImage, const kit::Image& offImage,
                                                       unsigned arrange);

  // The switch's interface file: a pill as large as the switch holding the on button (tag 1) and the
  // off button (tag 2). Pictures and `arrange` must be set before the first layout.
  void awakeFromNib();

  void setStatus(unsigned status);
  unsigned status() const { return status_; }
  void setArrange(unsigned arrange) { arrange_ = arrange; }
  unsigned arrange() const { return arrange_; }
  void setOnImage(const kit::Image& image) { onImage_ = image; }
  void setOffImage(const kit::Image& image) { offImage_ = image; }
  const kit::Image& onImage() const { return onImage_; }
  const kit::Image& offImage() const { return offImage_; }
  kit::Guarded<CustomSwitchDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<CustomSwitchDelegate> delegate) { delegate_ = delegate; }

  kit::View* customSwitch() const { return pill_.get(); }
  kit::Button* onButton() const { return onButton_.get(); }
  kit::Button* offButton() const { return offButton_.get(); }
  double minusTranslate() const { return minusTranslate_; }
  double currentTranslationX() const { return currentTranslationX_; }

  // Slides both buttons to this horizontal translation.
  void moveButtonTranslation(double x);
  void switchBtnClicked();
  void switchBtnDragged(kit::PanGestureRecognizer& pan);

  // The one-time set-up that the platform does at the first drawing.
  void layoutSubviews() override;

 private:
  bool onTheRightMoves() const;  // whether the "moved" position is minusTranslate for the present state
  void placeButtons();
  void exchangeButtons();
  void bindButton(const std::shared_ptr<kit::Button>& button, const std::shared_ptr<kit::PanGestureRecognizer>& pan);
  void setTranslation(double x);

  kit::Image onImage_, offImage_;
  unsigned arrange_ = 0;
  unsigned status_ = kOff;
  kit::Guarded<CustomSwitchDelegate> delegate_;
  std::shared_ptr<kit::View> pill_;
  std::shared_ptr<kit::Button> onButton_, offButton_;
  double minusTranslate_ = 0;
  kit::Rect leftRect_, middleRect_;
  bool first_ = false;
  double currentTranslationX_ = 0;
};

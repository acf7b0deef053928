#pragma once
// A panel that floats over a window beside a rectangle of one of its views (the tablet's settings
// and share panels): a content screen shown at a content size, with an arrow towards the rectangle.
//
// The panel has a dark frame with the arrow and a shadow, and while it is shown a layer over the
// whole window dims what is behind it and takes the touches outside the panel: a tap there asks the
// delegate (popoverControllerShouldDismissPopover) and, unless it says no, dismisses the panel and
// reports popoverControllerDidDismissPopover. Dismissing by code reports nothing. The layer
// ("PopoverBackgroundView"), the frame ("PopoverFrameView") and the panel ("PopoverContainerView")
// are ordinary views of the window, so tree dumps show them.

#include <memory>

#include "kit/Guarded.h"
#include "kit/LifeGuard.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

namespace kit {

class Popover;

class PopoverDelegate {
 public:
  virtual ~PopoverDelegate() = default;
  virtual bool popoverControllerShouldDismissPopover(Popover&) { return true; }
  virtual void popoverControllerDidDismissPopover(Popover&) {}
};

namespace PopoverArrowDirection {
inline constexpr unsigned Up = 1u << 0, Down = 1u << 1, Left = 1u << 2, Right = 1u << 3;
inline constexpr unsigned Any = Up | Down | Left | Right;
}  // namespace PopoverArrowDirection

class Popover {
 public:
  static constexpr double kArrowLength = 13;
  static constexpr double kScreenMargin = 10;
  static constexpr double kFadeSeconds = 0.2;
  // The frame's width round the content, and how dark the layer behind the panel is.
  static constexpr double kFrameWidth = 6;
  static constexpr double kDimAlpha = 0.35;

  explicit Popover(std::shared_ptr<ViewController> content);
  // A panel still shown goes without animation.
  ~Popover();
  Popover(const Popover&) = delete;
  Popover& operator=(const Popover&) = delete;

  ViewController& contentViewController() const { return *content_; }
  Size popoverContentSize() const { return contentSize_; }
  void setPopoverContentSize(Size size);
  Guarded<PopoverDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<PopoverDelegate> d) { delegate_ = d; }

  // Shows the panel beside `rect` (in `view`'s coordinates; `view` must be in a window), pointing
  // with one of the allowed arrow directions: below the rectangle when it fits, else above, else
  // to its right or left, else over it. Presenting again moves the panel.
  void presentPopoverFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated);
  void dismissPopoverAnimated(bool animated);
  bool isPopoverVisible() const { return background_ != nullptr; }
  // The direction the arrow points in (0 while not shown).
  unsigned popoverArrowDirection() const { return arrow_; }
  // The panel (the content's rectangle) in window coordinates (empty while not shown).
  Rect popoverFrame() const;
  // The frame round it with its arrow, in window coordinates (empty while not shown).
  Rect popoverFrameWithArrow() const;

  // Asks the delegate and, unless it says no, dismisses and reports as a tap outside the panel
  // does: the back key's way of closing a panel.
  void dismissAsTapOutside();
  // The popover shown with `view` as its layer over the window (nullptr for any other view).
  static Popover* withLayer(const View& view);

  const LifeGuard& lifeGuard() const { return guard_; }

 private:
  class PopoverBackgroundView;
  Rect place(const Rect& anchor, Size window, unsigned allowed);
  void placeFrame(const Rect& anchor);

  std::shared_ptr<ViewController> content_;
  Size contentSize_{320, 480};
  Guarded<PopoverDelegate> delegate_;
  std::shared_ptr<View> background_;
  std::shared_ptr<View> container_;
  std::shared_ptr<View> frame_;
  unsigned arrow_ = 0;
  LifeGuard guard_;
};

}  // namespace kit

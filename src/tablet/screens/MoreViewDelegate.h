#pragma once
// What the tablet settings panel asks of the screen that shows it in a popover.

#include "kit/Guarded.h"

class MoreViewDelegate {
 public:
  virtual ~MoreViewDelegate() = default;
  // The panel's close button: the host takes the popover down (not animated).
  virtual void dismissPopoverView() {}
};

// The settings panel as its host sees it when it makes the panel through the screen factory.
class MoreViewHost {
 public:
  virtual ~MoreViewHost() = default;
  virtual void setMoreViewDelegate(kit::Guarded<MoreViewDelegate> delegate) = 0;
};

#pragma once
// The tablet's tab shell as every screen reaches it: the one shell made at launch on the tablet,
// or nullptr on the phone (and once the shell is gone), so that a screen shared by both idioms can
// simply ask it to show or hide its bar.
//
// The shell itself lives in src/tablet/shell; it registers itself here when it is made.

#include "kit/LifeGuard.h"

class LeveyTabBarControllerSupport {
 public:
  virtual ~LeveyTabBarControllerSupport() = default;
  // Hides or shows the 60-point bar, only when the state changes.
  virtual void hidesTabBar(bool hide, bool animated) = 0;
  // Shows tab `index` (its navigation stack popped to the root).
  virtual void setSelectedIndex(unsigned index) = 0;
  virtual const kit::LifeGuard& lifeGuard() const = 0;
};

// The process-wide shell: nullptr on the phone, and never a shell that has been freed.
LeveyTabBarControllerSupport* leveyTabBarController();
// Called by the shell as the last step of its construction.
void setLeveyTabBarController(LeveyTabBarControllerSupport* shell);
// Shows or hides the tablet shell's bar when there is one (nothing on the phone).
void tabletShellHidesTabBar(bool hide, bool animated = true);

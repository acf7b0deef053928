#include "ui/LeveyTabBarSupport.h"

#include "kit/Guarded.h"

namespace {

kit::Guarded<LeveyTabBarControllerSupport>& shellReference() {
  static kit::Guarded<LeveyTabBarControllerSupport> shell;
  return shell;
}

}  // namespace

LeveyTabBarControllerSupport* leveyTabBarController() { return shellReference().get(); }

void setLeveyTabBarController(LeveyTabBarControllerSupport* shell) {
  shellReference() = shell ? kit::Guarded<LeveyTabBarControllerSupport>(shell, shell->lifeGuard().token())
                           : kit::Guarded<LeveyTabBarControllerSupport>();
}

void tabletShellHidesTabBar(bool hide, bool animated) {
  if (auto* shell = leveyTabBarController()) shell->hidesTabBar(hide, animated);
}

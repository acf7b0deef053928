#pragma once
// A navigation stack whose top screen decides about rotation.

#include <memory>

#include "kit/ui/NavigationController.h"

class MyNavigationController : public kit::NavigationController {
 public:
  using kit::NavigationController::NavigationController;

  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
};

#include "ui/MyNavigationController.h"

bool MyNavigationController::shouldAutorotate() {
  kit::ViewController* top = topViewController();
  return top ? top->shouldAutorotate() : kit::NavigationController::shouldAutorotate();
}

unsigned MyNavigationController::supportedInterfaceOrientations() {
  kit::ViewController* top = topViewController();
  return top ? top->supportedInterfaceOrientations() : kit::NavigationController::supportedInterfaceOrientations();
}

#pragma once
// A plain screen that holds a tab's place, titled as the tab, until the tab's own screen exists.

#include <string>

#include "kit/ui/ViewController.h"

namespace app {

class TabPlaceholderScreen : public kit::ViewController {
 public:
  explicit TabPlaceholderScreen(std::string title);
  void loadView() override;
};

}  // namespace app

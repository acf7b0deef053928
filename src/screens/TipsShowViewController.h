#pragma once
// The tips viewer: the recipe's tips as one text under a bar titled "小贴士". Going back returns to
// the step viewer full screen.

#include <string>

#include "screens/FullScreenPageViewController.h"

class TipsShowViewController : public FullScreenPageViewController {
 public:
  static constexpr const char* kNibName = "TipsShowViewController";

  explicit TipsShowViewController(std::string nibName = kNibName);

  void showTips(const std::string& tips);
  void goBack() override;
};

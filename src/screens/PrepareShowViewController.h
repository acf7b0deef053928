#pragma once
// The ingredient viewer: the recipe's ingredients two to a row under a bar titled "材料".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/FullScreenPageViewController.h"

class PrepareShowViewController : public FullScreenPageViewController {
 public:
  static constexpr const char* kNibName = "PrepareShowViewController";
  static constexpr double kRowHeight = 39;

  explicit PrepareShowViewController(std::string nibName = kNibName);

  // A bar in the pattern "navigationBg.png" with the back button's picture 5 points from its left
  // (the button as high as the bar) and a centred orange title; the tips viewer uses it too.
  // `action` runs while `target` lives.
  static std::shared_ptr<kit::View> CustomNavgationBar(const kit::Rect& frame, const kit::LifeGuard& target,
                                                       const std::string& title, std::function<void()> action);

  void showPrepareToView(const std::vector<std::string>& prepares);
  void goBack() override;
};

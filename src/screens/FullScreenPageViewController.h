#pragma once
// What the ingredient and tips viewers share: a scroll view in the page colour under a bar of their
// own (back button and title) that stays pinned at the top while the content scrolls, and the
// rotation that closes the whole chain back to the recipe detail screen ("pop_to_final_page").

#include <memory>
#include <string>

#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

class PrepareShowViewController;

class FullScreenPageViewController : public kit::ViewController, public kit::ScrollViewDelegate {
 public:
  static constexpr int kBarTag = 1001;
  static constexpr double kBarHeight = 44;

  explicit FullScreenPageViewController(std::string nibName);

  kit::ScrollView& scrollView() { return *scrollView_; }

  void loadView() override;
  void viewDidLoad() override;
  void scrollViewDidScroll(kit::ScrollView& scrollView) override;
  virtual void goBack() = 0;

  bool shouldAutorotate() override { return true; }
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  void willRotateToInterfaceOrientation(kit::Orientation to, double seconds) override;

 protected:
  // Adds the bar titled `title` (tag 1001) over the content.
  void addBar(const std::string& title);

 private:
  std::shared_ptr<kit::ScrollView> scrollView_;
};

#pragma once
// The tips viewer: the recipe's tips as one text under a bar titled "小贴士". A link in the tips opens
// the in-app web page, as the detail screen's tips do. Going back returns to the step viewer full
// screen.

#include <memory>
#include <string>

#include "screens/FullScreenPageViewController.h"
#include "ui/DSURLView.h"

class TipsShowViewController : public FullScreenPageViewController, public DSURLViewDelegate {
 public:
  static constexpr const char* kNibName = "TipsShowViewController";

  explicit TipsShowViewController(std::string nibName = kNibName);

  // `tips` as one text; an address runs to the next blank (a blank before each line break ends one).
  void showTips(const std::string& tips);
  void goBack() override;
  void viewWillAppear(bool animated) override;
  DSURLView* tipsView() const { return tipsView_.get(); }

  // Opens the web page under the bars it needs: its title and back button.
  void urlWasClicked(DSURLView& view, const std::string& urlString) override;

 private:
  std::shared_ptr<DSURLView> tipsView_;
};

#pragma once
// The step viewer: a recipe's steps full screen, one page per step with its number, picture and
// text, paged from left to right. The pages read upright: across the screen as it stands, or, while
// the phone is held sideways, turned a quarter with it so they fill it in landscape. It opens at the
// step saved under "start-page" and saves every page it turns to; its close button, the back key or
// turning the phone back to portrait closes it; Left and Right turn its pages. Only the page shown holds its
// picture: pictures come from the disk cache (decoded on a worker) and, for the page shown, from
// the detail screen's downloads ("StepImageDownloaded").

#include <memory>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "model/CookbookDetail.h"

class StepShowView : public kit::View {
 public:
  static constexpr double kImageWidth = 235;
  static constexpr double kImageHeight = 176;
  static constexpr double kImageTop = 48;
  static constexpr double kTextX = 65;
  static constexpr double kTextHeight = 70;

  explicit StepShowView(const kit::Rect& frame);

  kit::Label& stepOrderLabel() { return *stepOrderLabel_; }
  kit::Label& stepTotalLabel() { return *stepTotalLabel_; }
  kit::Button& closeButton() { return *closeButton_; }
  kit::ImageView& imageView() { return *imageView_; }
  kit::Label& detailLabel() { return *detailLabel_; }
  kit::ScrollView& textScroller() { return *scrollView_; }
  // The ways to the ingredient and tips viewers (the tips one only for a recipe with tips).
  kit::Button& prepareButton() { return *prepareButton_; }
  kit::Button& tipsButton() { return *tipsButton_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::Label> stepOrderLabel_, stepTotalLabel_, detailLabel_;
  std::shared_ptr<kit::Button> closeButton_, prepareButton_, tipsButton_;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::ScrollView> scrollView_;
};

class StepShowViewController : public kit::ViewController, public kit::ScrollViewDelegate {
 public:
  static constexpr const char* kNibName = "StepShowViewController";

  explicit StepShowViewController(std::string nibName = kNibName);
  ~StepShowViewController() override;

  void setStepShowData(const CookbookDetail& cookbook);
  const CookbookDetail& cookbook() const { return cookbook_; }
  const std::vector<markingStep>& stepData() const { return cookbook_.stepList; }

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return false; }
  bool shouldAutorotate() override { return true; }
  unsigned supportedInterfaceOrientations() override { return 0; }

  void scrollToViewByIndex(int index);
  void setImageToView(int index);
  void removeImageFromView(int index);
  void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
  // The page `step` pages on (-1: back), as far as there are pages: the keyboard's Left and Right.
  void turnPage(int step);
  void loadPrepareViewControllor();
  void loadTipseViewController();
  void clickOnBackButton();
  void changeOrientation();

  // The page index shared by every step viewer of the process.
  static int currentPage();
  double pageWidth() const;
  // Where the pages lie: the whole view, turned a quarter while the phone is held sideways.
  kit::View& pageFrame() { return *pageFrame_; }
  kit::ScrollView& scrollView() { return *scrollView_; }
  const std::vector<std::shared_ptr<StepShowView>>& pages() const { return pages_; }

 private:
  void imageDownload(const kit::Image& picture, const std::string& url);
  void getDeviceOrientationNotifications();
  int shownPage() const;
  // Lays the pages over the view, turned by `turn_` (radians), showing the current page.
  void layoutPages();
  static double turnFor(kit::Orientation o);

  CookbookDetail cookbook_;
  kit::Image placeholder_;
  double turn_ = 0;
  std::shared_ptr<kit::View> pageFrame_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::vector<std::shared_ptr<StepShowView>> pages_;
};

#pragma once
// The first-run guide: full-screen pictures paged sideways; the last page carries a button that
// hands the guide back to its delegate, which then shows the main screens. The button does nothing
// until the user has scrolled to the last page and is still on it.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "ui/GuideContentViewCotroller.h"

class GuideViewController;

class GuideViewDelegate {
 public:
  virtual ~GuideViewDelegate() = default;
  virtual void hideViewController(GuideViewController& /*guide*/) {}
};

class GuideViewController : public kit::ViewController, public kit::ScrollViewDelegate {
 public:
  GuideViewController();

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;

  void scrollViewDidScroll(kit::ScrollView& sv) override;
  void scrollViewWillBeginDragging(kit::ScrollView&) override { pageControlUsed_ = false; }
  void scrollViewDidEndDecelerating(kit::ScrollView&) override { pageControlUsed_ = false; }

  // The page control's action: shows the page it points at.
  void changePage();
  // Makes page `index` and puts it into the scroll view when it is not there yet.
  void loadPage(int index);
  // The end button's action.
  void hideViewController();

  // One picture per page; set before the view loads.
  const std::vector<kit::Image>& imageArray() const { return imageArray_; }
  void setImageArray(std::vector<kit::Image> images) { imageArray_ = std::move(images); }
  kit::Guarded<GuideViewDelegate> myDelegate() const { return myDelegate_; }
  void setMyDelegate(kit::Guarded<GuideViewDelegate> d) { myDelegate_ = d; }

  kit::ScrollView& scrollView() { return *scrollView_; }
  kit::PageControl& pageControl() { return *pageControl_; }
  // One slot per picture: the page once made, null before.
  const std::vector<std::shared_ptr<GuideContentViewCotroller>>& controllers() const { return controllers_; }
  // The end button, once the last page has been made.
  kit::Button* endButton() const { return endButton_.get(); }
  bool allPageViewed() const { return allPageViewed_; }

 private:
  int pageCount() const { return static_cast<int>(imageArray_.size()); }
  void addEndButton(kit::View& page);

  std::vector<kit::Image> imageArray_;
  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::PageControl> pageControl_;
  std::vector<std::shared_ptr<GuideContentViewCotroller>> controllers_;
  std::shared_ptr<kit::Button> endButton_;
  kit::Guarded<GuideViewDelegate> myDelegate_;
  bool pageControlUsed_ = false;
  bool allPageViewed_ = false;
};

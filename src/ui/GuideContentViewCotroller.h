#pragma once
// One page of the first-run guide: a full-screen picture on a light ground.

#include <memory>

#include "kit/Guarded.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"

class GuideViewController;

class GuideContentViewCotroller : public kit::ViewController {
 public:
  // The page number is not kept: the guide places the page itself.
  explicit GuideContentViewCotroller(int pageNumber);

  void loadView() override;

  kit::ImageView& contentImageView();
  kit::Guarded<GuideViewController> myDelegate() const { return myDelegate_; }
  void setMyDelegate(kit::Guarded<GuideViewController> d) { myDelegate_ = d; }

  // The guide's screen frame: the whole screen (landscape on a tablet).
  static kit::Rect screenFrame();

 private:
  std::shared_ptr<kit::ImageView> contentImageView_;
  kit::Guarded<GuideViewController> myDelegate_;
};

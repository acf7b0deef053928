#pragma once
// One cell of a recipe-list row: the recipe's picture with its title on a band at the bottom, a
// loading mark until the picture comes, and an optional badge after the title (chefs' recipes).

#include <memory>

#include "kit/Guarded.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class ImageTextGrid;

class ImageTextGridDelegate {
 public:
  virtual ~ImageTextGridDelegate() = default;
  virtual void imageTextGridClicked(ImageTextGrid& /*grid*/) {}
};

class ImageTextGrid : public kit::View {
 public:
  static constexpr double kBandHeight = 39;
  static constexpr double kBadgeSize = 18;

  explicit ImageTextGrid(const kit::Rect& frame = {});

  kit::ImageView& imageView() { return *imageView_; }
  kit::View& labelBg() { return *labelBg_; }
  kit::Label& label() { return *label_; }
  kit::ImageView& activityView() { return *activityView_; }
  // The badge after the title; none by default.
  kit::ImageView* chefIcon() const { return chefIcon_.get(); }
  void setChefIcon(std::shared_ptr<kit::ImageView> icon);

  int index() const { return index_; }
  void setIndex(int index) { index_ = index; }
  kit::Guarded<ImageTextGridDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<ImageTextGridDelegate> delegate) { delegate_ = delegate; }

  // Tells the delegate, when there is one, that this grid was tapped.
  void click();

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::View> labelBg_;
  std::shared_ptr<kit::Label> label_;
  std::shared_ptr<kit::ImageView> chefIcon_;
  std::shared_ptr<kit::ImageView> activityView_;
  int index_ = 0;
  kit::Guarded<ImageTextGridDelegate> delegate_;
};

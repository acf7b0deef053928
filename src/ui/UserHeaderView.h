#pragma once
// The head of an author's page: picture, nickname, city and expertise, job, and a description that
// shows three lines until tapped open to its full height (a tap closes it again), above the title of
// the author's recipes. The delegate hears each change of height.

#include <memory>

#include "kit/ui/Guarded.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "model/UserInfo.h"
#include "ui/VerticallyAlignedLabel.h"

class UserHeaderView;

class UserHeaderDelegate {
 public:
  virtual ~UserHeaderDelegate() = default;
  virtual void headerHeightDidChanged(UserHeaderView& /*header*/) {}
};

class UserHeaderView : public kit::View {
 public:
  static constexpr double kTopBand = 75;
  static constexpr double kClosedHeight = 195;
  static constexpr double kClosedDescHeight = 70;
  static constexpr double kDescTop = 80;
  static constexpr double kMinOpenedDescHeight = 55;
  static constexpr const char* kRecipesTitle = "他的菜谱";

  UserHeaderView(const kit::Rect& frame, const ChefInfo& userInfo);

  // Shows the record's nickname, city with expertise, job and description.
  void fill(const ChefInfo& userInfo);
  void layoutSubviews() override;
  // A tap below the top band opens or closes the description.
  void toggleOpen(kit::Point tapLocation);
  double openedDescHeight() const;
  double openedViewHeight() const { return openedDescHeight() + 140; }

  bool isOpen() const { return isOpen_; }
  kit::ImageView& iconImageView() { return *iconImageView_; }
  kit::Label& nickNameLabel() { return *nickNameLabel_; }
  kit::Label& cityLabel() { return *cityLabel_; }
  kit::Label& jobLabel() { return *jobLabel_; }
  VerticallyAlignedLabel& descLabel() { return *descLabel_; }
  kit::ImageView& openMarker() { return *openMarker_; }
  kit::Guarded<UserHeaderDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<UserHeaderDelegate> delegate) { delegate_ = delegate; }

 private:
  std::shared_ptr<kit::ImageView> iconImageView_, iconFrame_, openMarker_;
  std::shared_ptr<kit::Label> nickNameLabel_, cityLabel_, jobLabel_, titleLabel_;
  std::shared_ptr<VerticallyAlignedLabel> descLabel_;
  bool isOpen_ = false;
  kit::Guarded<UserHeaderDelegate> delegate_;
};

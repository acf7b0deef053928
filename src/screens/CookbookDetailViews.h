#pragma once
// The parts the recipe detail screen is built of: a section header (icon, title, an optional button
// that opens the step viewer), one numbered step with its picture, and a row of two ingredients.

#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

// Pink band with an icon and a white title; the rotate button is hidden unless a layout shows it.
// Made on the tablet, it takes the tablet's margin, icon, font and button picture.
class CookbookDetailHeaderView : public kit::View {
 public:
  static kit::Color bandColor() { return kit::Color::rgb(239, 94, 111); }

  CookbookDetailHeaderView(const kit::Rect& frame, const std::string& iconName, const std::string& title);

  kit::ImageView& hImgView() { return *hImgView_; }
  kit::Label& titleLabel() { return *titleLabel_; }
  kit::Button& rotateButton() { return *rotateButton_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::ImageView> hImgView_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::shared_ptr<kit::Button> rotateButton_;
  bool tablet_;
};

// One making step: the number on a pink disc, the text, and a 75 x 75 picture at the right (on the
// tablet a 120 x 120 picture right after the text).
class CookbookDetailStepView : public kit::View {
 public:
  static constexpr double kImageSide = 75;
  static constexpr double kTabletImageSide = 120;

  explicit CookbookDetailStepView(const kit::Rect& frame);

  kit::Label& orderLabel() { return *orderLabel_; }
  kit::Label& detailLabel() { return *detailLabel_; }
  kit::ImageView& imageView() { return *imageView_; }
  const std::shared_ptr<kit::ImageView>& imageViewPtr() const { return imageView_; }
  double marginWidth() const { return marginWidth_; }
  // Whether the step has a picture (shown or still to come): the text then leaves room for it.
  bool hasPicture() const { return !imageView_->isHidden(); }
  void setHasPicture(bool has) { imageView_->setHidden(!has); }

  void layoutSubviews() override;

 private:
  void layoutForTablet();

  std::shared_ptr<kit::Label> orderLabel_;
  std::shared_ptr<kit::Label> detailLabel_;
  std::shared_ptr<kit::ImageView> imageView_;
  double marginWidth_ = 10;
  bool tablet_;
};

// A row of two ingredients "name：amount"; each half is half the width less two margins.
class CookbookDetailPrepareView : public kit::View {
 public:
  static constexpr int kVerticalLineTag = 998;

  explicit CookbookDetailPrepareView(const kit::Rect& frame);

  // Index 0 is the left half, 1 the right; every ":" shows as "：". An empty string is ignored.
  void setPrepareToViewIndex(int index, const std::string& prepareString);
  void setPrepareToPreviousView(const std::string& s) { setPrepareToViewIndex(0, s); }
  void setPrepareToFollowingView(const std::string& s) { setPrepareToViewIndex(1, s); }
  void hiddenPart2(bool hidden);
  void hiddenVerticalLine(bool hidden);

  kit::Label& key1() { return *key1_; }
  kit::Label& key2() { return *key2_; }
  kit::Label& value1() { return *value1_; }
  kit::Label& value2() { return *value2_; }
  void setMarginWidth(double margin) {
    marginWidth_ = margin;
    setNeedsLayout();
  }
  void setFont(const kit::Font& font) {
    font_ = font;
    setNeedsLayout();
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::Label> key1_, value1_, key2_, value2_;
  double marginWidth_ = 10;
  kit::Font font_ = kit::Font::system(14);
};

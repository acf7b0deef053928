#pragma once
// A recipe's brief that folds to two lines when it is longer than three, with a mark to open and
// close it. The owner flips `toggles` and lays the view out again; the view then takes the height
// its parts need.

#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class BriefView : public kit::View {
 public:
  static constexpr double kBottomHeight = 20;

  explicit BriefView(const kit::Rect& frame = {});

  kit::Label& briefLabel() { return *briefLabel_; }
  kit::ImageView& togglesFlag() { return *togglesFlag_; }
  bool toggles() const { return toggles_; }
  void setToggles(bool open) { toggles_ = open; }
  // Whether the brief is long enough to fold (more than three lines).
  bool isFoldable() const;

  void layoutSubviews() override;

 private:
  // The brief's height with every line shown.
  double fullTextHeight() const;

  std::shared_ptr<kit::View> topView_;
  std::shared_ptr<kit::View> topLine_;
  std::shared_ptr<kit::Label> briefLabel_;
  std::shared_ptr<kit::View> bottomView_;
  std::shared_ptr<kit::ImageView> bottomBand_;
  std::shared_ptr<kit::ImageView> togglesFlag_;
  bool toggles_ = false;
};

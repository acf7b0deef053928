#pragma once
// A waiting panel: a dark rounded square with a spinner and a one-line title; hidden until started.

#include <memory>
#include <string>

#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class UIWaitingView : public kit::View {
 public:
  explicit UIWaitingView(const kit::Rect& frame = {});

  void startActivityLoading();
  void endActivityLoading();
  void setTitle(const std::string& title);

  const kit::ActivityIndicator& indicator() const { return *indicator_; }
  const kit::Label& titleLabel() const { return *title_; }

 private:
  std::shared_ptr<kit::View> panel_;
  std::shared_ptr<kit::ActivityIndicator> indicator_;
  std::shared_ptr<kit::Label> title_;
};

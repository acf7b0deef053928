#pragma once
// The root view of a container screen: it asks its controller to place the children whenever its
// size changes.

#include <functional>

#include "kit/ui/View.h"

namespace kit::ui {

class ContainerView : public View {
 public:
  using View::View;
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) onLayout();
  }
};

}  // namespace kit::ui

#pragma once
// A plain view holding one picture button, for bars that are not navigation bars.

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/View.h"

class MyBarButton : public kit::View {
 public:
  static constexpr int kButtonTag = 100;
  using Action = std::function<void()>;

  explicit MyBarButton(const kit::Rect& frame = {});
  // The view is the picture's size; the button lies 3 points below the view's top.
  MyBarButton(const kit::Image& picture, const kit::LifeGuard& target, Action action, kit::ControlEvent events);
  // With a title on the button, which then lies at the view's top and has tag 100.
  MyBarButton(const kit::Image& picture, const kit::LifeGuard& target, Action action, kit::ControlEvent events,
              const std::string& title);

  // The picture button (none for a view made with a frame only).
  kit::Button* button() const { return button_.get(); }

 private:
  std::shared_ptr<kit::Button> button_;
};

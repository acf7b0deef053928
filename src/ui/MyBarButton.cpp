#include "ui/MyBarButton.h"

#include "kit/ui/Pictures.h"

namespace {

std::shared_ptr<kit::Button> pictureButton(const kit::Image& picture, const kit::Rect& frame,
                                           const kit::LifeGuard& target, MyBarButton::Action action,
                                           kit::ControlEvent events) {
  auto button = std::make_shared<kit::Button>(frame, kit::ButtonType::Custom);
  button->setBackgroundImage(picture);
  button->addAction(events, target, [action = std::move(action)](kit::Control&) {
    if (action) action();
  });
  return button;
}

}  // namespace

MyBarButton::MyBarButton(const kit::Rect& frame) : kit::View(frame) {}

MyBarButton::MyBarButton(const kit::Image& picture, const kit::LifeGuard& target, Action action,
                         kit::ControlEvent events)
    : kit::View(kit::Rect{{0, 0}, kit::imageSize(picture)}) {
  button_ = pictureButton(picture, kit::Rect{{0, 3}, kit::imageSize(picture)}, target, std::move(action), events);
  addSubview(button_);
}

MyBarButton::MyBarButton(const kit::Image& picture, const kit::LifeGuard& target, Action action,
                         kit::ControlEvent events, const std::string& title)
    : kit::View(kit::Rect{{0, 0}, kit::imageSize(picture)}) {
  button_ = pictureButton(picture, kit::Rect{{0, 0}, kit::imageSize(picture)}, target, std::move(action), events);
  button_->setTitle(title, kit::ControlState::Normal);
  button_->setTag(kButtonTag);
  addSubview(button_);
}

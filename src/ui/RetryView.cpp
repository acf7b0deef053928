#include "ui/RetryView.h"

#include <utility>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"

namespace ui {

std::shared_ptr<kit::View> makeRetryView(const kit::Rect& frame, const kit::Color& ground, const std::string& text,
                                         const kit::LifeGuard& owner, std::function<void()> retry) {
  auto view = std::make_shared<kit::View>(frame);
  view->setBackgroundColor(ground);
  view->setHidden(true);
  auto label = std::make_shared<kit::Label>(view->bounds());
  label->setText(text);
  label->setFont(kit::Font::boldSystem(17));
  label->setTextColor(kit::Color::grey(0.5));
  label->setTextAlignment(kit::TextAlignment::Center);
  view->addSubview(label);
  view->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
      owner, [retry = std::move(retry)](kit::GestureRecognizer&) { retry(); }));
  return view;
}

std::shared_ptr<kit::View> makeRefreshFailedStrip(kit::Point origin, double width, const kit::Color& ground,
                                                  const kit::LifeGuard& owner, std::function<void()> retry) {
  return makeRetryView({origin.x, origin.y, width, kRefreshFailedHeight}, ground, kRefreshFailedText, owner,
                       std::move(retry));
}

}  // namespace ui

/*
 * Builds the button and label once in the constructor and keeps no pointer to either, so setTitle
 * depends on the label's tag to find it again.
 */
#include "share/LoginTypeButton.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

LoginTypeButton::LoginTypeButton(const kit::Rect& frame, const kit::LifeGuard& target, std::function<void()> action)
    : View(frame) {
  // Subviews use this view's own coordinates, hence the zero origin: a frame of (200, 5, 100, 30)
  // gives (0, 0, 100, 30).
  const kit::Rect whole(0, 0, frame.width(), frame.height());
  auto button = std::make_shared<kit::Button>(whole, kit::ButtonType::Custom);
  button->setTag(kButtonTag);
  button->setBackgroundColor(kit::Color::clear());
  // The action must hold a callable, since calling an empty std::function throws.
  button->addAction(kit::ControlEvent::TouchUpInside, target,
                    [action = std::move(action)](kit::Control&) { action(); });
  addSubview(button);

  auto label = std::make_shared<kit::Label>(whole);
  label->setTag(kLabelTag);
  label->setBackgroundColor(kit::Color::clear());
  label->setFont(kit::Font::system(14));
  label->setTextColor(kit::Color::grey(2.0 / 3.0));  // light grey
  label->setTextAlignment(kit::TextAlignment::Right);
  label->setNumberOfLines(1);
  label->setLineBreakMode(kit::LineBreakMode::WordWrap);
  label->setUserInteractionEnabled(false);  // taps reach the button beneath
  addSubview(label);
}

void LoginTypeButton::setTitle(const std::string& title) {
  // A tagged view of another type also casts to null and is left alone.
  if (auto* label = dynamic_cast<kit::Label*>(viewWithTag(kLabelTag))) label->setText(title);
}

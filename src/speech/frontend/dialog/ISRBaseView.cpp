/*
 * Gives the dialog's views one way to build buttons and to draw text and pictures. The drawing
 * helpers come in two forms: the point form takes its size from the text or picture itself, while
 * the rectangle form is bound to the area given. The painter is passed in on each call, so the
 * only state kept here is the last fill colour.
 */
#include "speech/frontend/dialog/ISRBaseView.h"

#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"

std::shared_ptr<kit::Button> ISRBaseView::addButton(const kit::Rect& rect, const std::string& title,
                                                    const kit::Image& normal, const kit::Image& pressed,
                                                    const kit::Image& disabled, std::function<void()> action) {
  auto button = std::make_shared<kit::Button>(kit::Rect{}, kit::ButtonType::Custom);
  if (!normal.isNull()) button->setBackgroundImage(normal, kit::ControlState::Normal);
  if (!pressed.isNull()) button->setBackgroundImage(pressed, kit::ControlState::Highlighted);
  if (!disabled.isNull()) button->setBackgroundImage(disabled, kit::ControlState::Disabled);
  button->setTitleColor(kit::Color::grey(0.5), kit::ControlState::Disabled);
  button->setFrame(rect);
  button->setTitle(title, kit::ControlState::Normal);
  // Registered under this view's life guard because the actions may capture the raw view pointer,
  // as those of FinishListControl do.
  if (action) button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [action](kit::Control&) { action(); });
  addSubview(button);
  return button;
}

void ISRBaseView::setFillColor(kit::Painter& painter, double red, double green, double blue) {
  // Scales to the 0 to 1 range: 255 becomes 1.0 and 51 becomes 0.2.
  fillColor_ = {red / 255.0, green / 255.0, blue / 255.0, 1.0};
  painter.setFillColor(fillColor_);
}

void ISRBaseView::drawTextByString(kit::Painter& painter, const std::string& text, kit::Point at) {
  const kit::Font font = kit::Font::system(20);
  const kit::Size size = kit::measureText(text, font);
  painter.drawText(text, {at.x, at.y, size.width, size.height}, font);
}

void ISRBaseView::drawTextByString(kit::Painter& painter, const std::string& text, const kit::Rect& rect) {
  // save and restore confine the clip to this text; without them it would also cut what is drawn
  // afterwards.
  painter.save();
  painter.clipToRect(rect);
  painter.drawText(text, rect, kit::Font::system(20), kit::TextAlignment::Center, kit::LineBreakMode::Clip);
  painter.restore();
}

void ISRBaseView::drawPicByImage(kit::Painter& painter, const kit::Image& image, kit::Point at) {
  // An empty picture, such as dialogImage returns for an unknown name, is skipped here so that
  // callers need no check.
  if (image.isNull()) return;
  const kit::Size size = kit::imageSize(image);
  painter.drawImage(image, {at.x, at.y, size.width, size.height});
}

void ISRBaseView::drawPicByImage(kit::Painter& painter, const kit::Image& image, const kit::Rect& rect) {
  if (image.isNull()) return;
  painter.drawImage(image, rect);
}

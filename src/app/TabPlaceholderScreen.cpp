/*
 * Builds a pale grey page in code, with the title given at construction centred in a label across
 * its upper half.
 */
#include "app/TabPlaceholderScreen.h"

#include "kit/ui/Application.h"
#include "kit/ui/Label.h"

namespace app {

TabPlaceholderScreen::TabPlaceholderScreen(std::string title) { setTitle(std::move(title)); }

void TabPlaceholderScreen::loadView() {
  const kit::Rect frame =
      kit::Application::shared() ? kit::Application::shared()->applicationFrame() : kit::Screen::bounds();
  auto root = std::make_shared<kit::View>(kit::Rect{0, 0, frame.width(), frame.height()});
  root->setBackgroundColor(kit::Color::grey(250.0 / 255));
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  // For a frame 460 high the label gets 230. Only its width is flexible, so a later change of the
  // root's height leaves it at 230.
  auto label = std::make_shared<kit::Label>(kit::Rect{0, 0, frame.width(), frame.height() / 2});
  label->setText(title());
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setTextColor(kit::Color::grey(0.6));
  label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
  root->addSubview(label);
  setView(std::move(root));
}

}  // namespace app

/*
 * Builds the bar at the top of the composers and returns it with its two buttons, to which the
 * caller attaches the actions. The title and both buttons are already subviews of the bar, so
 * adding the bar to a screen shows them all. The title label is not returned, so its text is
 * settled by the key passed in.
 */
#include "partners/tencent-weibo/composer/ComposerTopBar.h"

#include "kit/ui/Label.h"
#include "partners/tencent-weibo/composer/TCWBComposerText.h"

namespace tcwb {

// Missing artwork becomes an empty picture, so the bar is still built with its colour and texts.
kit::Image composerPicture(const char* name) { return kit::Image::named(name).value_or(kit::Image()); }

ComposerTopBar makeComposerTopBar(double width, const std::string& titleKey, const std::string& sendKey) {
  ComposerTopBar top;
  top.bar = std::make_shared<kit::ImageView>(kit::Rect{0, 0, width, ComposerTopBar::kHeight});
  top.bar->setImage(composerPicture("composeupbg.png"));
  top.bar->setBackgroundColor(kit::Color::rgb(240, 240, 240));
  top.bar->setUserInteractionEnabled(true);
  // Leaves 70 points free on both sides, which keeps the title centred and clear of the buttons:
  // at width 320 it runs from 70 to 250, between Cancel ending at 62 and send starting at 258.
  auto title = std::make_shared<kit::Label>(kit::Rect{70, 0, width - 140, ComposerTopBar::kHeight});
  title->setText(composerText(titleKey));
  title->setTextAlignment(kit::TextAlignment::Center);
  title->setFont(kit::Font::boldSystem(18));
  title->setBackgroundColor(kit::Color::clear());
  top.bar->addSubview(title);
  top.cancel = std::make_shared<kit::Button>(kit::Rect{7, 7, 55, 30});
  top.cancel->setBackgroundImage(composerPicture("composequxiaobtn.png"));
  top.cancel->setTitle(composerText("Cancel"));
  top.cancel->setTitleColor(kit::Color::darkGrey());
  top.bar->addSubview(top.cancel);
  top.send = std::make_shared<kit::Button>(kit::Rect{width - 62, 7, 55, 30});
  top.send->setBackgroundImage(composerPicture("composesentbtn.png"));
  top.send->setBackgroundImage(composerPicture("composesentbtnhover.png"), kit::ControlState::Highlighted);
  top.send->setTitle(composerText(sendKey));
  top.bar->addSubview(top.send);
  return top;
}

}  // namespace tcwb

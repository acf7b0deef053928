/*
 * Keeps a row of tab buttons in which a button's tag equals its position in the list. Taps,
 * selection and placement all rely on that match, so inserting and removing renumber the tags
 * before the buttons are spread out again. A tap first asks the delegate for permission, then goes
 * through the same selection path that code can call directly.
 */
#include "tablet/shell/LeveyTabBar.h"

#include "kit/Log.h"
#include "kit/ui/Application.h"

LeveyTabBar::LeveyTabBar(const kit::Rect& frame, const std::vector<TabImageDic>& imageArray) : kit::View(frame) {
  setBackgroundColor(kit::Color::clear());
  backgroundView_ = std::make_shared<kit::ImageView>(bounds());
  addSubview(backgroundView_);
  buttons_.reserve(imageArray.size());
  const double count = static_cast<double>(imageArray.size());
  // Off the tablet the buttons share the full width equally; the check on the count avoids a
  // division by zero when there are no images.
  const double width = kit::Device::isTablet() ? kTabletButtonWidth : (count > 0 ? kFullWidth / count : 0);
  for (std::size_t i = 0; i < imageArray.size(); ++i) {
    auto button = makeButton(imageArray[i], static_cast<int>(i));
    const double x = kit::Device::isTablet() ? kTabletButtonWidth * static_cast<double>(i) + kTabletFirstButtonX
                                             : width * static_cast<double>(i);
    button->setFrame({x, 0, width, frame.height()});
    buttons_.push_back(button);
    addSubview(button);
  }
}

std::shared_ptr<kit::Button> LeveyTabBar::makeButton(const TabImageDic& dic, int tag) {
  auto button = std::make_shared<kit::Button>();
  button->setShowsTouchWhenHighlighted(true);
  button->setTag(tag);
  button->setImage(dic.normal, kit::ControlState::Normal);
  button->setImage(dic.highlighted, kit::ControlState::Highlighted);
  button->setImage(dic.selected, kit::ControlState::Selected);
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control& b) { tabBarButtonClicked(b); });
  return button;
}

void LeveyTabBar::tabBarButtonClicked(kit::Control& sender) {
  const int index = sender.tag();
  // The delegate can refuse a tap here. Calling selectTabAtIndex directly skips this question, and
  // without a delegate the tap goes ahead.
  if (auto* d = delegate_.get(); d && !d->tabBarShouldSelectIndex(*this, index)) return;
  selectTabAtIndex(index);
}

void LeveyTabBar::selectTabAtIndex(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  // Clearing every button first leaves exactly one selected. Choosing the current tab again still
  // notifies the delegate.
  for (auto& button : buttons_) button->setSelected(false);
  kit::Button& chosen = *buttons_[static_cast<std::size_t>(index)];
  chosen.setSelected(true);
  if (auto* d = delegate_.get()) d->tabBarDidSelectIndex(*this, chosen.tag());
  kit::log(kit::LogLevel::Debug, "Select index: %d", chosen.tag());
}

// Tags above the removed position drop by one: taking out 1 from 0, 1, 2 leaves 0 and 2, and the 2
// becomes 1.
void LeveyTabBar::removeTabAtIndex(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  buttons_[static_cast<std::size_t>(index)]->removeFromSuperview();
  buttons_.erase(buttons_.begin() + index);
  for (auto& button : buttons_)
    if (button->tag() > index) button->setTag(button->tag() - 1);
  spreadButtons();
}

void LeveyTabBar::insertTabWithImageDic(const TabImageDic& dic, unsigned index) {
  // An index equal to the count is allowed and appends the tab at the end.
  if (index > buttons_.size()) return;
  const int at = static_cast<int>(index);
  // Shifted before the new button joins the list, or its own tag would be raised too. Inserting at
  // 1 turns 0, 1, 2 into 0, 2, 3 and frees 1.
  for (auto& button : buttons_)
    if (button->tag() >= at) button->setTag(button->tag() + 1);
  auto button = makeButton(dic, at);
  buttons_.insert(buttons_.begin() + at, button);
  addSubview(button);
  spreadButtons();
}

// Places buttons by tag, so the tags must already be renumbered.
void LeveyTabBar::spreadButtons() {
  if (buttons_.empty()) return;
  const double width = kFullWidth / static_cast<double>(buttons_.size());
  for (auto& button : buttons_) button->setFrame({width * button->tag(), 0, width, frame().height()});
}

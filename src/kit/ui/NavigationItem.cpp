/*
 * Makes the view a navigation bar shows for a bar button item, and reports a replaced left or
 * right item. barView() prefers a custom view, then the button it made earlier, and otherwise
 * builds one from the picture or the title. The two item setters store the new item before calling
 * changed(), so an onChange handler already reads the new one.
 */
#include "kit/ui/NavigationItem.h"

#include "kit/ui/Button.h"
#include "kit/ui/Pictures.h"

namespace kit {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, std::function<void()> action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(const Image& image, BarButtonItemStyle style, std::function<void()> action)
    : image_(image), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

BarButtonItem::~BarButtonItem() = default;

void BarButtonItem::setTitle(std::string t) {
  title_ = std::move(t);
  // The made button's text and width both come from the title, so the next barView() has to build
  // a new one.
  madeView_.reset();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }

void BarButtonItem::setEnabled(bool on) {
  enabled_ = on;
  if (auto* b = dynamic_cast<Button*>(madeView_.get())) b->setEnabled(on);
}

std::shared_ptr<View> BarButtonItem::barView() {
  if (customView_) return customView_;
  if (madeView_) return madeView_;
  auto button = std::make_shared<Button>();
  if (!image_.isNull()) {
    button->setImage(image_);
  } else {
    button->setTitle(title_);
    button->titleLabel().setFont(Font::boldSystem(12));
    button->setBackgroundColor(style_ == BarButtonItemStyle::Done ? Color::rgb(40, 90, 200)
                                                                  : Color::black().withAlpha(0.2));
    button->setCornerRadius(5);
    button->setBorderWidth(1);
    button->setBorderColor(Color::black().withAlpha(0.35));
  }
  // A titled button is 20 wider than its text but never under 48: text of 20 gives 48, text of 60
  // gives 80.
  const Size s = image_.isNull() ? Size{std::max(48.0, measureText(title_, Font::boldSystem(12)).width + 20), 30}
                                 : imageSize(image_);
  button->setFrame({0, 0, s.width, s.height});
  button->setEnabled(enabled_);
  // action_ is read at the tap, so setAction() also works on a button already made.
  button->addAction(ControlEvent::TouchUpInside, guard_, [this](Control&) {
    if (action_) action_();
  });
  madeView_ = button;
  return madeView_;
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  left_ = std::move(item);
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  right_ = std::move(item);
  changed();
}

}  // namespace kit

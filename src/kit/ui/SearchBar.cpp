/*
 * Wraps a text field, and a cancel button while one is wanted, and passes their events on to the
 * bar's delegate. Editing and return-key events arrive through the field's delegate calls, text
 * changes and cancel clicks through control actions. Without a delegate, editing may begin and end
 * freely and the other events are dropped.
 */
#include "kit/ui/SearchBar.h"

namespace kit {
namespace {
constexpr double kFieldMargin = 6;
constexpr double kCancelWidth = 60;
}  // namespace

SearchBar::SearchBar(const Rect& frame) : View(frame) {
  field_ = std::make_shared<TextField>();
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setFont(Font::system(14));
  field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  field_->setReturnKeyType(ReturnKeyType::Search);
  // TextFieldDelegate is a private base, so only code inside the class can make this conversion.
  field_->setDelegate(Guarded<TextFieldDelegate>(static_cast<TextFieldDelegate*>(this), lifeGuard().token()));
  field_->addAction(ControlEvent::EditingChanged, lifeGuard(), [this](Control&) {
    if (auto* d = delegate_.get()) d->searchBarTextDidChange(*this, field_->text());
  });
  addSubview(field_);
}

void SearchBar::setShowsCancelButton(bool on) {
  // The button's existence is the on/off state, so asking for the present state neither builds a
  // second button nor lays out again.
  if (on == (cancel_ != nullptr)) return;
  if (!on) {
    cancel_->removeFromSuperview();
    cancel_.reset();
  } else {
    cancel_ = std::make_shared<Button>(Rect{}, ButtonType::RoundedRect);
    cancel_->setTitle("取消");
    cancel_->titleLabel().setFont(Font::boldSystem(13));
    cancel_->addAction(ControlEvent::TouchUpInside, lifeGuard(), [this](Control&) {
      if (auto* d = delegate_.get()) d->searchBarCancelButtonClicked(*this);
    });
    addSubview(cancel_);
  }
  setNeedsLayout();
}

void SearchBar::layoutSubviews() {
  const Rect b = bounds();
  // The button takes its width and one margin from the field. In a bar 320 wide the field is 308
  // wide without it; with it the field is 242 wide and ends at 248, and the button runs from 254
  // to 314.
  const double right = cancel_ ? kCancelWidth + kFieldMargin : 0;
  field_->setFrame({kFieldMargin, (b.height() - 31) / 2, b.width() - 2 * kFieldMargin - right, 31});
  if (cancel_) cancel_->setFrame({b.width() - kFieldMargin - kCancelWidth, (b.height() - 30) / 2, kCancelWidth, 30});
}

void SearchBar::draw(Painter& p, const Rect&) {
  if (backgroundHidden_) return;
  p.setFillColor(Color::rgb(196, 203, 212));
  p.fillRect(bounds());
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
  auto* d = delegate_.get();
  return !d || d->searchBarShouldBeginEditing(*this);
}

void SearchBar::textFieldDidBeginEditing(TextField&) {
  if (auto* d = delegate_.get()) d->searchBarTextDidBeginEditing(*this);
}

bool SearchBar::textFieldShouldEndEditing(TextField&) {
  auto* d = delegate_.get();
  return !d || d->searchBarShouldEndEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField&) {
  if (auto* d = delegate_.get()) d->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldReturn(TextField&) {
  // The keyboard's search key.
  if (auto* d = delegate_.get()) d->searchBarSearchButtonClicked(*this);
  // The answer is false with or without a delegate; what the search key does is left to the
  // delegate.
  return false;
}

}  // namespace kit

#include "screens/CustomSwitch.h"

#include <cmath>

#include "kit/ui/Pictures.h"

CustomSwitch::CustomSwitch(const kit::Rect& frame) : kit::Control(frame) {
  // A tap on the pill where neither picture lies toggles it as well.
  addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { switchBtnClicked(); });
}

std::shared_ptr<CustomSwitch> CustomSwitch::initWithOnImage(const kit::Image& onImage, const kit::Image& offImage,
                                                            unsigned arrange) {
  const kit::Size size = kit::imageSize(onImage);
  auto sw = std::make_shared<CustomSwitch>(kit::Rect{0, 0, size.width, size.height});
  sw->onImage_ = onImage;
  sw->offImage_ = offImage;
  sw->arrange_ = arrange;
  sw->pill_ = std::make_shared<kit::View>(kit::Rect{0, 0, size.width, size.height});
  sw->pill_->setBackgroundColor(kit::Color::red());
  sw->onButton_ = std::make_shared<kit::Button>();
  sw->onButton_->setTag(kOnButtonTag);
  sw->offButton_ = std::make_shared<kit::Button>();
  sw->offButton_->setTag(kOffButtonTag);
  sw->pill_->addSubview(sw->onButton_);
  sw->pill_->addSubview(sw->offButton_);
  sw->addSubview(sw->pill_);
  return sw;
}

void CustomSwitch::awakeFromNib() {
  if (pill_) return;
  pill_ = std::make_shared<kit::View>(bounds());
  onButton_ = std::make_shared<kit::Button>();
  onButton_->setTag(kOnButtonTag);
  offButton_ = std::make_shared<kit::Button>();
  offButton_->setTag(kOffButtonTag);
  pill_->addSubview(onButton_);
  pill_->addSubview(offButton_);
  addSubview(pill_);
}

void CustomSwitch::layoutSubviews() {
  if (first_ || !pill_) return;
  first_ = true;
  pill_->setBackgroundColor(kit::Color::clear());
  pill_->setClipsToBounds(true);
  pill_->setCornerRadius(pill_->bounds().height() / 2);

  const kit::Size picture = kit::imageSize(onImage_);
  if (picture.width <= pill_->bounds().width()) {
    // Each picture is a whole pill (ours are): they lie side by side and slide a picture's width, and
    // the one at the left rests to the left of the pill, so that at each state's translation that
    // state's picture covers the pill exactly and the other lies outside it.
    leftRect_ = {-picture.width, 0, picture.width, picture.height};
    middleRect_ = {0, 0, picture.width, picture.height};
    minusTranslate_ = picture.width;
  } else {
    // A strip wider than the pill with a round knob as high as the picture: the knob's travel.
    leftRect_ = {0, 0, picture.width, picture.height};
    middleRect_ = {picture.width, 0, picture.width, picture.height};
    minusTranslate_ = picture.width - picture.height;
  }
  currentTranslationX_ = 0;
  onButton_->setImage(onImage_);
  offButton_->setImage(offImage_);

  auto onPan = std::make_shared<kit::PanGestureRecognizer>();
  auto offPan = std::make_shared<kit::PanGestureRecognizer>();
  bindButton(onButton_, onPan);
  bindButton(offButton_, offPan);
  placeButtons();
}

void CustomSwitch::bindButton(const std::shared_ptr<kit::Button>& button,
                              const std::shared_ptr<kit::PanGestureRecognizer>& pan) {
  button->setTitle("");
  button->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { switchBtnClicked(); });
  pan->addAction(lifeGuard(),
                 [this](kit::GestureRecognizer& g) { switchBtnDragged(static_cast<kit::PanGestureRecognizer&>(g)); });
  button->addGestureRecognizer(pan);
}

// The first placing shows the state as it stands: nothing slides into it, so the first frame drawn
// already shows the stored setting.
void CustomSwitch::placeButtons() {
  const bool onAtLeft = arrange_ == 1;
  onButton_->setFrame(onAtLeft ? leftRect_ : middleRect_);
  offButton_->setFrame(onAtLeft ? middleRect_ : leftRect_);
  if (status_ == kOn) {
    setTranslation(onAtLeft ? minusTranslate_ : 0);
    exchangeButtons();
  } else {
    setTranslation(onAtLeft ? 0 : minusTranslate_);
  }
}

bool CustomSwitch::onTheRightMoves() const {
  return (arrange_ == 1 && status_ == kOff) || (arrange_ != 1 && status_ == kOn);
}

void CustomSwitch::setTranslation(double x) {
  onButton_->setTransform(kit::AffineTransform::translation(x, 0));
  offButton_->setTransform(kit::AffineTransform::translation(x, 0));
}

void CustomSwitch::moveButtonTranslation(double x) {
  // Before its first layout nothing of it is drawn yet: the layout places it as its state is then.
  if (!onButton_ || !first_) return;
  kit::View::animate(kSlideSeconds, [this, x] { setTranslation(x); });
}

void CustomSwitch::exchangeButtons() {
  if (!pill_) return;
  // The button drawn last is the one in front.
  const auto& subviews = pill_->subviews();
  if (subviews.empty()) return;
  pill_->sendSubviewToBack(subviews.back().get());
}

void CustomSwitch::setStatus(unsigned status) {
  if (status != status_) moveButtonTranslation(onTheRightMoves() ? minusTranslate_ : 0);
  exchangeButtons();
  status_ = status;
  if (auto* d = delegate_.get()) d->customSwitchSetStatus(status_);
}

void CustomSwitch::switchBtnClicked() { setStatus(status_ == kOn ? kOff : kOn); }

void CustomSwitch::switchBtnDragged(kit::PanGestureRecognizer& pan) {
  const double d = pan.translationIn(pill_.get()).x;
  const double x = currentTranslationX_ + d;
  const bool rightward = d > 0 && onTheRightMoves();
  const bool leftward = d < 0 && !onTheRightMoves();
  if (!rightward && !leftward) return;

  const kit::GestureState state = pan.state();
  if (state == kit::GestureState::Began || state == kit::GestureState::Changed) {
    if (rightward)
      setTranslation(std::fabs(x) > minusTranslate_ ? minusTranslate_ : x);
    else
      setTranslation(0);
    return;
  }
  if (state != kit::GestureState::Ended) return;

  auto* dragged = dynamic_cast<kit::Button*>(pan.view());
  if (dragged) currentTranslationX_ = dragged->transform().tx;
  if (leftward) {
    if (std::fabs(x) < minusTranslate_ / 3) {
      moveButtonTranslation(minusTranslate_);
    } else {
      moveButtonTranslation(0);
      setStatus(arrange_ == 1 ? kOff : kOn);
    }
  } else {
    if (std::fabs(x) < minusTranslate_ / 2) {
      moveButtonTranslation(0);
    } else {
      moveButtonTranslation(minusTranslate_);
      setStatus(arrange_ == 1 ? kOn : kOff);
    }
  }
}

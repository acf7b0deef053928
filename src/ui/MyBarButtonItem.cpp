#include "ui/MyBarButtonItem.h"

#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Pictures.h"
#include "ui/ScreenModes.h"

namespace {

constexpr double kTitleFontSize = 16;
constexpr double kTitleViewFontSize = 20;

// Dark brown: it reads on the buttons' orange (4.5 : 1 and more), where grey did not.
kit::Color standardTitleColor() { return kit::Color::rgb(51, 26, 0); }

// The screen mode of the small high-density phone gets half a point of shadow, every other one a
// whole point.
kit::Size titleShadowOffset() { return {0, ScreenModes::isSmallHighDensityPhone() ? 0.5 : 1.0}; }

void addTarget(kit::Button& button, const kit::LifeGuard& target, MyBarButtonItem::Action action) {
  button.addAction(kit::ControlEvent::TouchUpInside, target, [action = std::move(action)](kit::Control&) {
    if (action) action();
  });
}

}  // namespace

MyBarButtonItem::MyBarButtonItem(const kit::Image& background, const std::string& title, kit::Size size,
                                 const kit::LifeGuard& target, Action action) {
  const kit::Rect area{0, 0, size.width, size.height};
  auto container = std::make_shared<kit::View>(area);
  auto button = std::make_shared<kit::Button>(area);
  button->setBackgroundImage(background);
  button->setTag(kButtonTag);
  lab_ = std::make_shared<kit::Label>(kit::Rect{5, 0, size.width - 10, size.height});
  lab_->setText(title);
  lab_->setTextColor(kit::Color::rgb(37, 77, 76));
  lab_->setFont(kit::Font::system(kTitleFontSize));
  lab_->setUserInteractionEnabled(false);
  button->addSubview(lab_);
  addTarget(*button, target, std::move(action));
  container->addSubview(button);
  setCustomView(container);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::create(const kit::Image& image, const kit::Image& highlighted,
                                                         const std::optional<std::string>& title, kit::Size size,
                                                         const kit::LifeGuard& target, Action action, int buttonType) {
  return build(image, highlighted, title, standardTitleColor(), size, target, std::move(action), buttonType, true);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::create(const kit::Image& image, const kit::Image& highlighted,
                                                         const std::optional<std::string>& title,
                                                         const kit::Color& textColor, kit::Size size,
                                                         const kit::LifeGuard& target, Action action, int buttonType) {
  return build(image, highlighted, title, textColor, size, target, std::move(action), buttonType, false);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::build(const kit::Image& image, const kit::Image& highlighted,
                                                        const std::optional<std::string>& title,
                                                        const kit::Color& textColor, kit::Size size,
                                                        const kit::LifeGuard& target, Action action, int buttonType,
                                                        bool tabletOffsets) {
  if (buttonType != kLeftButton && buttonType != kRightButton) return nullptr;
  std::shared_ptr<MyBarButtonItem> item(new MyBarButtonItem());
  item->buttonType_ = buttonType;

  double x = 0;
  if (tabletOffsets && kit::Device::isTablet()) {
    if (buttonType == kRightButton && title && !title->empty()) x = -6;
    if (buttonType == kLeftButton && !title) x = -7;
  }
  auto container = std::make_shared<kit::View>(kit::Rect{0, 0, size.width, size.height});
  auto button = std::make_shared<kit::Button>(kit::Rect{x, 0, size.width, size.height});
  button->setTag(kButtonTag);
  button->setImage(image, kit::ControlState::Normal);
  button->setImage(highlighted, kit::ControlState::Highlighted);

  item->lab_ = std::make_shared<kit::Label>(kit::Rect{0, 0, size.width, size.height});
  kit::Label& label = *item->lab_;
  label.setText(title.value_or(""));
  label.setUserInteractionEnabled(false);
  label.setTextColor(textColor);
  label.setShadowColor(kit::Color::white().withAlpha(0.4));
  label.setShadowOffset(titleShadowOffset());
  label.setTextAlignment(kit::TextAlignment::Center);
  label.setFont(kit::Font::system(kTitleFontSize));
  button->addSubview(item->lab_);

  addTarget(*button, target, std::move(action));
  container->addSubview(button);
  item->setCustomView(container);
  return item;
}

std::shared_ptr<kit::Label> MyBarButtonItem::titleView(const std::optional<std::string>& text) {
  const kit::Font font = kit::Font::system(kTitleViewFontSize);
  kit::Size size;
  if (text) {
    const kit::Size limit = kit::Device::isTablet() ? kit::Size{500, 44} : kit::Size{220, 44};
    size = kit::measureText(*text, font, limit);
  }
  auto label = std::make_shared<kit::Label>(kit::Rect{0, 0, size.width, size.height});
  label->setText(text.value_or(""));
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setTextColor(kit::Color::grey(0.4));
  label->setFont(font);
  return label;
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::navLeftBarButtonItem(const kit::LifeGuard& target, Action action) {
  const bool tablet = kit::Device::isTablet();
  const kit::Image normal = kit::imageNamed(tablet ? "leftNavbar_ipad.png" : "leftNavbar.png");
  const kit::Image over = kit::imageNamed(tablet ? "leftNavbar_ipad_over.png" : "leftNavbar_over.png");
  return create(normal, over, std::nullopt, kit::imageSize(normal), target, std::move(action), kLeftButton);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::navLeftBarButtonItemWithTitle(const std::string& title,
                                                                                const kit::LifeGuard& target,
                                                                                Action action) {
  const kit::Image normal = kit::imageNamed("nav_left.png");
  return create(normal, kit::imageNamed("nav_left_over.png"), title, kit::imageSize(normal), target, std::move(action),
                kLeftButton);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::navLeftBarButtonItemWithTitle(const std::string& title,
                                                                                const kit::Color& textColor,
                                                                                const kit::LifeGuard& target,
                                                                                Action action) {
  const kit::Image normal = kit::imageNamed("nav_left.png");
  return create(normal, kit::imageNamed("nav_left_over.png"), title, textColor, kit::imageSize(normal), target,
                std::move(action), kLeftButton);
}

std::shared_ptr<MyBarButtonItem> MyBarButtonItem::navRightBarButtonItemWithTitle(const std::string& title,
                                                                                 const kit::LifeGuard& target,
                                                                                 Action action) {
  const kit::Image normal = kit::imageNamed("nav_right.png");
  return create(normal, kit::imageNamed("nav_right_over.png"), title, kit::imageSize(normal), target, std::move(action),
                kRightButton);
}

void MyBarButtonItem::changeRightTitle(const std::string& text) {
  if (lab_) lab_->setText(text);
}

void MyBarButtonItem::btnAction() {
  if (auto* d = delegate_.get()) d->navigationBarBtnAction(*this);
}

void MyBarButtonItem::setButtonEnabled(bool enabled) {
  if (kit::Button* b = button()) b->setEnabled(enabled);
}

kit::Button* MyBarButtonItem::button() const {
  kit::View* container = customView();
  return container ? dynamic_cast<kit::Button*>(container->viewWithTag(kButtonTag)) : nullptr;
}

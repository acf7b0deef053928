#pragma once
// Navigation-bar buttons drawn from the app's own pictures: a picture button with a centred title
// label as the item's custom view, and the title view every screen puts in its bar.
//
// Types: 0 is a left button, 1 a right button; the standard forms refuse any other type (nullptr).
// A target is held through its LifeGuard, so a tap after the target is gone does nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"

class MyBarButtonItem;

class NavigationBarDelegate {
 public:
  virtual ~NavigationBarDelegate() = default;
  virtual void navigationBarBtnAction(MyBarButtonItem& /*item*/) {}
};

class MyBarButtonItem : public kit::BarButtonItem {
 public:
  enum ButtonType : int { kLeftButton = 0, kRightButton = 1 };
  static constexpr int kButtonTag = 100;
  using Action = std::function<void()>;

  // A button with `background` as its picture and the title on it in dark green.
  MyBarButtonItem(const kit::Image& background, const std::string& title, kit::Size size, const kit::LifeGuard& target,
                  Action action);

  // The standard form: pictures for the normal and highlighted states, a grey title with a light
  // shadow. On a tablet a right button with a non-empty title moves 6 points left, a left button
  // without title (nullopt) 7 points left, to line up with the tablet bar's edges.
  static std::shared_ptr<MyBarButtonItem> create(const kit::Image& image, const kit::Image& highlighted,
                                                 const std::optional<std::string>& title, kit::Size size,
                                                 const kit::LifeGuard& target, Action action,
                                                 int buttonType = kLeftButton);
  // The same with the title in `textColor` and without the tablet offsets.
  static std::shared_ptr<MyBarButtonItem> create(const kit::Image& image, const kit::Image& highlighted,
                                                 const std::optional<std::string>& title, const kit::Color& textColor,
                                                 kit::Size size, const kit::LifeGuard& target, Action action,
                                                 int buttonType);

  // The label showing `text` that screens set as their navigation item's title view; nullopt gives
  // an empty label of size zero.
  static std::shared_ptr<kit::Label> titleView(const std::optional<std::string>& text);
  // The back button ("leftNavbar.png"; the tablet's own pictures on a tablet), without title.
  static std::shared_ptr<MyBarButtonItem> navLeftBarButtonItem(const kit::LifeGuard& target, Action action);
  // Titled left and right buttons ("nav_left.png", "nav_right.png" and their "_over" pictures).
  static std::shared_ptr<MyBarButtonItem> navLeftBarButtonItemWithTitle(const std::string& title,
                                                                        const kit::LifeGuard& target, Action action);
  static std::shared_ptr<MyBarButtonItem> navLeftBarButtonItemWithTitle(const std::string& title,
                                                                        const kit::Color& textColor,
                                                                        const kit::LifeGuard& target, Action action);
  static std::shared_ptr<MyBarButtonItem> navRightBarButtonItemWithTitle(const std::string& title,
                                                                         const kit::LifeGuard& target, Action action);

  void changeRightTitle(const std::string& text);
  // Tells the delegate, when there is one, that this item was pressed.
  void btnAction();
  void setButtonEnabled(bool enabled);

  kit::Guarded<NavigationBarDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<NavigationBarDelegate> delegate) { delegate_ = delegate; }
  int buttonType() const { return buttonType_; }
  void setButtonType(int type) { buttonType_ = type; }
  kit::Label* lab() const { return lab_.get(); }
  void setLab(std::shared_ptr<kit::Label> label) { lab_ = std::move(label); }
  // The picture button inside the custom view (tag 100).
  kit::Button* button() const;

 private:
  MyBarButtonItem() = default;
  static std::shared_ptr<MyBarButtonItem> build(const kit::Image& image, const kit::Image& highlighted,
                                                const std::optional<std::string>& title, const kit::Color& textColor,
                                                kit::Size size, const kit::LifeGuard& target, Action action,
                                                int buttonType, bool tabletOffsets);

  int buttonType_ = kLeftButton;
  std::shared_ptr<kit::Label> lab_;
  kit::Guarded<NavigationBarDelegate> delegate_;
};

#pragma once
// What a screen shows in the navigation bar: a title or title view, and left, right and back bar
// button items.

#include <functional>
#include <memory>
#include <string>

#include "kit/Image.h"
#include "kit/LifeGuard.h"
#include "kit/ui/View.h"

namespace kit {

enum class BarButtonItemStyle { Plain, Bordered, Done };

// A bar button: a custom view, or a title or picture with an action. Subclasses may build their
// own custom view.
class BarButtonItem {
 public:
  BarButtonItem() = default;
  BarButtonItem(std::string title, BarButtonItemStyle style, std::function<void()> action);
  BarButtonItem(const Image& image, BarButtonItemStyle style, std::function<void()> action);
  explicit BarButtonItem(std::shared_ptr<View> customView);
  virtual ~BarButtonItem();
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> v) {
    return std::make_shared<BarButtonItem>(std::move(v));
  }

  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  View* customView() const { return customView_.get(); }
  void setCustomView(std::shared_ptr<View> v);
  const std::function<void()>& action() const { return action_; }
  void setAction(std::function<void()> a) { action_ = std::move(a); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  BarButtonItemStyle style() const { return style_; }

  // The view the bar shows for this item (the custom view, or a button made for the title/picture).
  std::shared_ptr<View> barView();

 private:
  std::string title_;
  Image image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::function<void()> action_;
  std::shared_ptr<View> customView_;
  std::shared_ptr<View> madeView_;
  bool enabled_ = true;
  int tag_ = 0;
  LifeGuard guard_;  // the made button's action dies with the item
};

class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) {
    title_ = std::move(t);
    changed();
  }
  View* titleView() const { return titleView_.get(); }
  void setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
  }
  std::shared_ptr<View> titleViewPtr() const { return titleView_; }
  BarButtonItem* leftBarButtonItem() const { return left_.get(); }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  BarButtonItem* rightBarButtonItem() const { return right_.get(); }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  BarButtonItem* backBarButtonItem() const { return back_.get(); }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
  }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool on) {
    hidesBack_ = on;
    changed();
  }

  std::shared_ptr<BarButtonItem> leftPtr() const { return left_; }
  std::shared_ptr<BarButtonItem> rightPtr() const { return right_; }
  // The bar that shows this item re-lays itself out on changes.
  std::function<void()> onChange;

 private:
  void changed() {
    if (onChange) onChange();
  }
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBack_ = false;
};

}  // namespace kit

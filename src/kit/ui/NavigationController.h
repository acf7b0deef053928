#pragma once
// A stack of screens under a navigation bar: push, pop, pop to a screen or to the root, the bar
// hidden or shown, its background picture, title views and bar button items, and the delegate
// calls around each change of the top screen.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/ui/ViewController.h"

namespace kit {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
  virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  explicit NavigationBar(const Rect& frame = {});

  void setBackgroundImage(const Image& image);
  // The picture every bar without one of its own shows (the bar's appearance for the whole app).
  static void setDefaultBackgroundImage(const Image& image);
  void setTintColor(const Color& c) {
    tint_ = c;
    setNeedsDisplay();
  }
  // The items of the stack, bottom first; the bar shows the top one.
  void setItems(std::vector<NavigationItem*> items);
  // What a tap on the back button does.
  std::function<void()> onBack;

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& dirty) override;

 private:
  void rebuild();
  std::vector<NavigationItem*> items_;
  Image background_;
  bool hasBackground_ = false;
  Color tint_ = Color::rgb(120, 140, 170);
  std::shared_ptr<View> left_, right_, title_;
};

class NavigationController : public ViewController {
 public:
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  ViewController* visibleViewController() const;

  NavigationBar& navigationBar() { return *bar_; }
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  Guarded<NavigationControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<NavigationControllerDelegate> d) { delegate_ = d; }

  void loadView() override;

 protected:
  ViewController* childForAppearance() const override { return topViewController(); }

 private:
  void transition(ViewController* from, const std::shared_ptr<ViewController>& to, bool animated, bool forward);
  void layoutChildren();
  Rect contentFrame() const;
  void refreshBar();
  void updateTabBar();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<View> container_;
  bool barHidden_ = false;
  Guarded<NavigationControllerDelegate> delegate_;
};

}  // namespace kit

#pragma once
// Screens side by side behind a tab bar. The controller's view holds the content view first and the
// tab bar second; a screen may take the bar out and put its own view in its place.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"

namespace kit {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
  virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;
  explicit TabBar(const Rect& frame = {});
  void setItems(std::vector<TabBarItem*> items, int selected);
  void setSelectedIndex(int selected);
  void setBackgroundImage(const Image& image);
  std::function<void(int index)> onSelect;

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& dirty) override;

 private:
  std::vector<std::shared_ptr<Button>> buttons_;
  Image background_;
  bool hasBackground_ = false;
};

class TabBarController : public ViewController {
 public:
  TabBarController();
  ~TabBarController() override;

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  ViewController* selectedViewController() const;
  Guarded<TabBarControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<TabBarControllerDelegate> d) { delegate_ = d; }

  // The platform's bar (a subview of view() until a screen removes it) and the content view.
  TabBar& tabBar() { return *bar_; }
  View& contentView() { return *content_; }
  // Hides or shows the platform bar, growing the content view over its place (used when a pushed
  // screen hides the bottom bar).
  void setTabBarHidden(bool hidden);
  bool isTabBarHidden() const { return barHidden_; }

  void loadView() override;

 protected:
  ViewController* childForAppearance() const override { return selectedViewController(); }

 private:
  void showSelected(int previous);
  void userSelected(int index);

  std::vector<std::shared_ptr<ViewController>> tabs_;
  int selected_ = -1;
  std::shared_ptr<TabBar> bar_;
  std::shared_ptr<View> content_;
  bool barHidden_ = false;
  Guarded<TabBarControllerDelegate> delegate_;
};

}  // namespace kit

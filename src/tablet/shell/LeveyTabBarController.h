#pragma once
// The tablet's root: five navigation stacks side by side in a landscape container, one shown at a
// time in the transition view above a 60-point picture bar (LeveyTabBar).
//
// Made once at launch on the tablet; it registers itself as the process-wide shell that every
// screen reaches through leveyTabBarController() (ui/LeveyTabBarSupport.h). Tab roots show the bar
// in viewWillAppear and pushed screens hide it. Before a rotation it posts
// "willRotateToInterfaceOrientation" (userInfo "toInterfaceOrientation", "duration"), then lays
// itself out again; it allows the two landscape orientations only.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/ViewController.h"
#include "tablet/shell/LeveyTabBar.h"
#include "ui/LeveyTabBarSupport.h"

class LeveyTabBarController;

class LeveyTabBarControllerDelegate {
 public:
  virtual ~LeveyTabBarControllerDelegate() = default;
  virtual bool tabBarControllerShouldSelectViewController(LeveyTabBarController&, kit::ViewController&) { return true; }
  virtual void tabBarControllerDidSelectViewController(LeveyTabBarController&, kit::ViewController&) {}
};

class LeveyTabBarController : public kit::ViewController,
                              public LeveyTabBarDelegate,
                              public LeveyTabBarControllerSupport {
 public:
  static constexpr const char* kWillRotateNotification = "willRotateToInterfaceOrientation";
  static constexpr double kBarHeight = LeveyTabBar::kHeight;
  static constexpr double kHideSeconds = 0.3;

  LeveyTabBarController(std::vector<std::shared_ptr<kit::ViewController>> viewControllers,
                        const std::vector<TabImageDic>& imageArray);
  ~LeveyTabBarController() override;

  void loadView() override;
  void viewDidLoad() override;

  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return true; }
  unsigned supportedInterfaceOrientations() override;
  void willRotateToInterfaceOrientation(kit::Orientation to, double seconds) override;
  void rotateToInterfaceOrientation(kit::Orientation to);

  LeveyTabBar& tabBar() { return *tabBar_; }
  kit::View& transitionView() { return *transitionView_; }
  bool tabBarTransparent() const { return tabBarTransparent_; }
  void setTabBarTransparent(bool yes);
  bool tabBarHidden() const { return tabBarHidden_; }
  void hidesTabBar(bool hide, bool animated) override;

  unsigned selectedIndex() const { return selectedIndex_; }
  kit::ViewController* selectedViewController() const;
  void setSelectedIndex(unsigned index) override;
  const std::vector<std::shared_ptr<kit::ViewController>>& viewControllers() const { return viewControllers_; }
  void removeViewControllerAtIndex(unsigned index);
  void insertViewController(std::shared_ptr<kit::ViewController> vc, const TabImageDic& dic, unsigned index);
  void displayViewAtIndex(unsigned index);

  kit::Guarded<LeveyTabBarControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<LeveyTabBarControllerDelegate> d) { delegate_ = d; }

  // As the bar's delegate.
  bool tabBarShouldSelectIndex(LeveyTabBar& bar, int index) override;
  void tabBarDidSelectIndex(LeveyTabBar& bar, int index) override;

  const kit::LifeGuard& lifeGuard() const override { return kit::ViewController::lifeGuard(); }

 protected:
  kit::ViewController* childForAppearance() const override { return selectedViewController(); }

 private:
  // The landscape container's size: the application frame with the status bar taken off.
  static kit::Size containerSize();
  void layoutForHiddenState();

  std::shared_ptr<LeveyTabBar> tabBar_;
  std::shared_ptr<kit::View> containerView_;
  std::shared_ptr<kit::View> transitionView_;
  kit::Guarded<LeveyTabBarControllerDelegate> delegate_;
  std::vector<std::shared_ptr<kit::ViewController>> viewControllers_;
  unsigned selectedIndex_ = 0;
  bool tabBarTransparent_ = false;
  bool tabBarHidden_ = false;
};

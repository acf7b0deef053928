#pragma once
// A screen: it owns a root view, made on first use (loadView, then viewDidLoad), and hears when it
// appears and disappears, when the interface rotates, and which orientations it allows. It has a
// title, a navigation item and a tab item, may present another screen modally, and may contain
// child screens (navigation and tab controllers do).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Responder.h"
#include "kit/ui/View.h"

namespace kit {

class NavigationController;
class TabBarController;
class Window;

struct TabBarItem {
  std::string title;
  Image image;
  Image selectedImage;
  std::string badge;
  int tag = 0;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  // `nibName` is the interface-file name the screen was made for (see ScreenFactory); screens that
  // build their views in code leave it empty.
  explicit ViewController(std::string nibName = {});
  ~ViewController() override;

  const std::string& nibName() const { return nibName_; }

  // The root view, loaded on first use.
  View& view();
  std::shared_ptr<View> viewPtr();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> v);

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  // Rotation. The defaults allow portrait on a phone and every orientation on a tablet.
  virtual bool shouldAutorotateToInterfaceOrientation(Orientation o);
  virtual bool shouldAutorotate() { return true; }
  virtual unsigned supportedInterfaceOrientations();
  virtual void willRotateToInterfaceOrientation(Orientation /*to*/, double /*seconds*/) {}
  virtual void willAnimateRotationToInterfaceOrientation(Orientation /*to*/, double /*seconds*/) {}
  virtual void didRotateFromInterfaceOrientation(Orientation /*from*/) {}
  Orientation interfaceOrientation() const;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  NavigationItem& navigationItem() { return navigationItem_; }
  TabBarItem& tabBarItem() { return tabBarItem_; }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }

  // Containment.
  ViewController* parentViewController() const { return parent_; }
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();

  // Modal presentation: the presented screen covers the whole screen (sliding up when animated).
  void presentViewController(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion = {});
  // Dismisses the screen this one presented, or this one when it was presented.
  void dismissViewController(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }

  // Appearance as containers and windows drive it: each call reaches the screen once per change.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  Responder* nextResponder() const override;
  const LifeGuard& lifeGuard() const { return lifeGuard_; }
  Window* window() const;

 protected:
  // Containers forward appearance to the child on show.
  virtual ViewController* childForAppearance() const { return nullptr; }
  virtual void setParent(ViewController* p) { parent_ = p; }

 private:
  friend class Window;
  friend class NavigationController;
  friend class TabBarController;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  std::string nibName_;
  std::shared_ptr<View> view_;
  std::string title_;
  NavigationItem navigationItem_;
  TabBarItem tabBarItem_;
  bool hidesBottomBar_ = false;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearingAnimated_ = false;
  LifeGuard lifeGuard_;
};

}  // namespace kit

#pragma once
// A full-screen page with its own navigation bar ("人人网-开放平台", a "返回" button that closes it
// without telling anyone) that slides in from the screen edge and follows the interface
// orientation itself. It owns itself from show() (or from being swapped in with change()) to
// close(). Main thread only.

#include <memory>

#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

class ROBaseNavigationViewController : public kit::ViewController {
 public:
  ROBaseNavigationViewController();
  ~ROBaseNavigationViewController() override;

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return true; }

  virtual void show();
  virtual void close();
  // Swaps `next` (made, not shown) in over this page; this page's selfChangeOption() hears it.
  void change(const std::shared_ptr<ROBaseNavigationViewController>& next);
  // The hooks of a page swap: nothing here.
  virtual void selfChangeOption(ROBaseNavigationViewController& /*next*/) {}
  virtual void otherChangeOption(ROBaseNavigationViewController& /*previous*/) {}

  kit::AffineTransform transformForOrientation() const;
  kit::Rect calcFrameBefore() const;
  kit::Rect calcFrameAfter() const;
  void deviceOrientationDidChange();

  kit::NavigationBar* navigationBar() const { return navigationBar_.get(); }
  kit::Orientation orientation() const { return orientation_; }
  void setOrientation(kit::Orientation o) { orientation_ = o; }
  bool isClosed() const { return closed_; }

 private:
  std::shared_ptr<kit::NavigationBar> navigationBar_;
  kit::Orientation orientation_ = kit::Orientation::Unknown;
  bool shown_ = false;
  bool closed_ = false;
};

/*
 * Shows a page with a navigation bar in the key window and slides it in and out by animating
 * between calcFrameBefore() and calcFrameAfter(). The stored orientation_ feeds both the transform
 * and the start frame, so show(), close() and a rotation refresh it from the status bar before
 * computing either. show() hands the page to ROPageKeeper and listens for rotations; close() stops
 * listening, slides out and releases the page. change() brings in another page without the slide.
 */
#include "partners/renren/ROBaseNavigationViewController.h"

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "partners/renren/RODialogGeometry.h"
#include "partners/renren/ROPageKeeper.h"

ROBaseNavigationViewController::ROBaseNavigationViewController() = default;

ROBaseNavigationViewController::~ROBaseNavigationViewController() = default;

void ROBaseNavigationViewController::loadView() {
  auto root = std::make_shared<kit::View>(calcFrameBefore());
  root->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  setView(root);
  navigationBar_ =
      std::make_shared<kit::NavigationBar>(kit::Rect{0, 0, root->frame().width(), kit::NavigationBar::kHeight});
  navigationBar_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleBottomMargin);
  root->addSubview(navigationBar_);
  navigationItem().setTitle("人人网-开放平台");
  // The button's handler can outlive the page, so it asks the token before it touches this.
  navigationItem().setLeftBarButtonItem(
      std::make_shared<kit::BarButtonItem>("返回", kit::BarButtonItemStyle::Plain, [token = lifeGuard().token(), this] {
        if (token.alive()) close();
      }));
  navigationBar_->setItems({&navigationItem()});
}

// Uses the stored orientation_, not the status bar's, so callers must update that first.
kit::AffineTransform ROBaseNavigationViewController::transformForOrientation() const {
  return RODialogGeometry::transformForOrientation(orientation_);
}

kit::Rect ROBaseNavigationViewController::calcFrameBefore() const {
  return RODialogGeometry::navigationFrameBefore(RODialogGeometry::applicationFrame(), orientation_);
}

kit::Rect ROBaseNavigationViewController::calcFrameAfter() const { return RODialogGeometry::applicationFrame(); }

// Works once per page, and only with a key window; without one shown_ stays false and a later call
// can succeed. The page must be owned by a shared_ptr.
void ROBaseNavigationViewController::show() {
  kit::Window* window = kit::Window::keyWindow();
  if (!window || shown_) return;
  shown_ = true;
  ROPageKeeper::keep(shared_from_this());
  window->addSubview(viewPtr());
  orientation_ = RODialogGeometry::currentStatusBarOrientation();
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), RODialogGeometry::kOrientationNotification, [this](const kit::Notification&) {
        // The interface follows the device: look on the next turn.
        kit::runOnMain(lifeGuard(), [this] { deviceOrientationDidChange(); });
      });
  kit::View& root = view();
  root.setTransform(transformForOrientation());
  // Set again although loadView() used the same function, because orientation_ may have changed
  // since the view was made.
  root.setFrame(calcFrameBefore());
  const kit::Rect after = calcFrameAfter();
  kit::View::animate(lifeGuard(), 0.4, [&root, after] { root.setFrame(after); }, {});
}

void ROBaseNavigationViewController::close() {
  if (closed_) return;
  closed_ = true;
  // Refreshed so that the slide ends at the start frame of the present orientation, even if the
  // page was shown in another.
  orientation_ = RODialogGeometry::currentStatusBarOrientation();
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
  if (!isViewLoaded()) return ROPageKeeper::release(this);
  // Slides away, leaves the window, then lets go of the page.
  kit::View& root = view();
  const kit::Rect before = calcFrameBefore();
  kit::View::animate(
      lifeGuard(), 0.4, 0, kit::AnimationCurve::Linear, [&root, before] { root.setFrame(before); },
      [this](bool) {
        view().removeFromSuperview();
        // Comes last because it may destroy the page; the views are already out of the window by
        // then.
        ROPageKeeper::release(this);
      });
}

// Repeated notifications for the same orientation stop at the comparison. The transform and frame
// are computed before the animation and captured by value.
void ROBaseNavigationViewController::deviceOrientationDidChange() {
  const kit::Orientation o = RODialogGeometry::currentStatusBarOrientation();
  if (o == orientation_) return;
  orientation_ = o;
  kit::View& root = view();
  const kit::AffineTransform t = transformForOrientation();
  const kit::Rect after = calcFrameAfter();
  kit::View::animate(lifeGuard(), 0.4, 0, kit::AnimationCurve::Linear,
                     [&root, t, after] {
                       root.setTransform(t);
                       root.setFrame(after);
                     },
                     {});
}

// Does nothing without a next page or a key window. The orientation is handed over before the view
// is asked for, since the incoming transform depends on it.
void ROBaseNavigationViewController::change(const std::shared_ptr<ROBaseNavigationViewController>& next) {
  kit::Window* window = kit::Window::keyWindow();
  if (!next || !window) return;
  orientation_ = RODialogGeometry::currentStatusBarOrientation();
  next->setOrientation(orientation_);
  kit::View& incoming = next->view();
  incoming.setTransform(next->transformForOrientation());
  incoming.setFrame(next->calcFrameAfter());
  // Marked as shown because it enters the window here, so a later show() on it returns at once
  // instead of adding and sliding it in again.
  next->shown_ = true;
  ROPageKeeper::keep(next);
  kit::View::animate(1.0, 0, kit::AnimationCurve::EaseInOut, [window, next] { window->addSubview(next->viewPtr()); });
  // Called directly: everything here already runs on the main thread.
  selfChangeOption(*next);
}

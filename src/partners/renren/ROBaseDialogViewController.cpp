/*
 * Shows a dialog in the key window above a separate backdrop view, pops it in with a bounce and
 * fades it out on close. show() hands the dialog to ROPageKeeper, which keeps it alive until the
 * fade has ended, and registers observers for rotation and the keyboard. Layout goes through
 * sizeToFitOrientation(), which takes its numbers from RODialogGeometry and records the fitted
 * orientation, against which later rotations are compared. shown_ and closed_ are not reset, so
 * one object serves for one showing.
 */
#include "partners/renren/ROBaseDialogViewController.h"

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Window.h"
#include "partners/renren/RODialogGeometry.h"
#include "partners/renren/ROPageKeeper.h"

namespace {

constexpr const char* kKeyboardWillShow = "UIKeyboardWillShowNotification";
constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";
constexpr double kStatusBarRotationSeconds = 0.3;

}  // namespace

ROBaseDialogViewController::ROBaseDialogViewController() = default;

// The backdrop is a child of the window, not of the dialog's view, so it must be taken out here if
// the fade-out has not done it.
ROBaseDialogViewController::~ROBaseDialogViewController() {
  if (backgroundView_) backgroundView_->removeFromSuperview();
}

// The frames given here are provisional: the last call sets those of the root and the button, and
// the dimming layer follows the root through its autoresizing mask. That call needs both the view
// and cancelButton_, so it comes last.
void ROBaseDialogViewController::loadView() {
  backgroundView_ = std::make_shared<kit::View>(RODialogGeometry::applicationFrame());
  auto root = std::make_shared<kit::View>();
  root->setBackgroundColor(kit::Color::clear());
  root->setCornerRadius(10);
  root->setClipsToBounds(true);
  setView(root);

  auto dimming = std::make_shared<kit::View>(kit::Rect{0, 0, root->frame().width(), root->frame().height()});
  dimming->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  dimming->setBackgroundColor(kit::Color::black());
  dimming->setAlpha(0.4);
  root->addSubview(dimming);

  cancelButton_ = std::make_shared<kit::Button>(kit::Rect{root->frame().width() - 35, 0, 35, 35});
  cancelButton_->setImage(kit::imageNamed("close.png"));
  cancelButton_->setImage(kit::imageNamed("close_selected.png"), kit::ControlState::Highlighted);
  cancelButton_->addAction(kit::ControlEvent::TouchUpInside, lifeGuard(), [this](kit::Control&) { cancel(); });
  root->addSubview(cancelButton_);
  sizeToFitOrientation(true);
}

bool ROBaseDialogViewController::IsDeviceIPad() { return kit::Device::isTablet(); }

kit::AffineTransform ROBaseDialogViewController::transformForOrientation() const {
  return RODialogGeometry::transformForOrientation(RODialogGeometry::currentStatusBarOrientation());
}

// With transform set, the turn is undone before the frame is set and applied again at the end, so
// fit.frame describes the upright dialog. The centre is set after the frame and so decides the
// final position.
void ROBaseDialogViewController::sizeToFitOrientation(bool transform) {
  kit::View& root = view();
  if (transform) root.setTransform(kit::AffineTransform::identity());
  orientation_ = RODialogGeometry::currentStatusBarOrientation();
  const auto fit = RODialogGeometry::baseDialogFit(RODialogGeometry::applicationFrame(), orientation_, IsDeviceIPad());
  root.setFrame(fit.frame);
  cancelButton_->setFrame(fit.cancelButton);
  root.setCenter(fit.center);
  if (transform) root.setTransform(transformForOrientation());
}

kit::Rect ROBaseDialogViewController::fitOrientationFrame() {
  return RODialogGeometry::fitOrientationFrame(view().bounds());
}

bool ROBaseDialogViewController::shouldRotateToOrientation(kit::Orientation orientation) const {
  return RODialogGeometry::shouldRotateToOrientation(orientation_, orientation);
}

// The dialog must be owned by a shared_ptr, for shared_from_this(). Without a key window nothing
// happens and shown_ stays false, so a later call can still succeed.
void ROBaseDialogViewController::show() {
  kit::Window* window = kit::Window::keyWindow();
  if (!window || shown_) return;
  shown_ = true;
  ROPageKeeper::keep(shared_from_this());
  window->addSubview(viewPtr());
  sizeToFitOrientation(true);
  // The backdrop is placed relative to the dialog's view, which therefore has to be in the window
  // already.
  window->insertSubviewBelow(backgroundView_, &view());
  viewAnimationShow();
  addObservers();
}

// Scales from 0.001 to 1.1, then 0.9, then full size, in three steps of 0.2 seconds, 0.6 in all.
// Each scale is combined with the orientation's transform, since setting a bare scale would lose
// the turn.
void ROBaseDialogViewController::viewAnimationShow() {
  kit::View& root = view();
  const kit::AffineTransform upright = transformForOrientation();
  root.setAlpha(0);
  root.setTransform(kit::AffineTransform::scale(0.001, 0.001).then(upright));
  kit::View::animate(
      lifeGuard(), 0.2,
      [&root, upright] {
        root.setAlpha(1);
        root.setTransform(kit::AffineTransform::scale(1.1, 1.1).then(upright));
      },
      [this, upright](bool) {
        kit::View& v = view();
        kit::View::animate(
            lifeGuard(), 0.2, [&v, upright] { v.setTransform(kit::AffineTransform::scale(0.9, 0.9).then(upright)); },
            [this, upright](bool) {
              kit::View& w = view();
              kit::View::animate(lifeGuard(), 0.2, [&w, upright] { w.setTransform(upright); }, {});
            });
      });
}

// closed_ is set before the fade starts, so a second tap during it does nothing. Observers go
// first, so that no rotation refits a dialog that is fading out.
void ROBaseDialogViewController::close() {
  if (closed_) return;
  closed_ = true;
  removeObservers();
  viewAnimationHide();
}

// Fades out, takes the views out of the window, then lets go of the dialog (not before: its
// views would stay behind).
void ROBaseDialogViewController::viewAnimationHide() {
  // With no view loaded there is nothing to fade, and the dialog is released at once.
  if (!isViewLoaded()) return ROPageKeeper::release(this);
  kit::View& root = view();
  kit::View::animate(
      lifeGuard(), 0.3, 0, kit::AnimationCurve::Linear, [&root] { root.setAlpha(0); },
      [this](bool) {
        view().removeFromSuperview();
        if (backgroundView_) backgroundView_->removeFromSuperview();
        // Must stay the last step: it may drop the last owner and destroy this object.
        ROPageKeeper::release(this);
      });
}

void ROBaseDialogViewController::addObservers() {
  auto& center = kit::NotificationCenter::defaultCenter();
  // The device turns first and the interface follows it: look on the next turn.
  center.addObserver(lifeGuard(), RODialogGeometry::kOrientationNotification, [this](const kit::Notification&) {
    kit::runOnMain(lifeGuard(), [this] { deviceOrientationDidChange(); });
  });
  center.addObserver(lifeGuard(), kKeyboardWillShow, [this](const kit::Notification&) { showingKeyboard_ = true; });
  center.addObserver(lifeGuard(), kKeyboardWillHide, [this](const kit::Notification&) { showingKeyboard_ = false; });
}

void ROBaseDialogViewController::removeObservers() {
  // Removes all three observers at once, as they were registered under the same guard.
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
}

// Does nothing while the keyboard is up or when the fitted orientation need not change.
// updateSubviewOrientation() runs before the refit, so a subclass still sees the old bounds and
// fittedOrientation() there.
void ROBaseDialogViewController::deviceOrientationDidChange() {
  const kit::Orientation orientation = RODialogGeometry::currentStatusBarOrientation();
  if (showingKeyboard_ || !shouldRotateToOrientation(orientation)) return;
  updateSubviewOrientation();
  kit::View::animate(lifeGuard(), kStatusBarRotationSeconds, [this] { sizeToFitOrientation(true); }, {});
}

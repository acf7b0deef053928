/*
 * Shows a model's content view in a rounded panel above the window, with an optional logo bar,
 * close button and loading box. dialogViewWithModel joins model and dialog, show fits the panel to
 * the orientation and puts it in the window, and dismiss takes it out again. The model hears of
 * each stage. The fitted orientation is stored and drives both the layout and the decision to
 * re-fit when the device turns. The loading box takes the place of the content while it is up.
 */
#include "partners/renren/RODialogView.h"

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Pictures.h"
#include "kit/ui/Window.h"
#include "partners/renren/RODialogGeometry.h"
#include "partners/renren/ROGlobalStyle.h"

namespace {

constexpr const char* kOrientationNotification = "UIDeviceOrientationDidChangeNotification";
// The tags let layoutFrames find the logo and title again, as no member points to them.
constexpr int kLogoImageTag = 901;
constexpr int kTitleLabelTag = 902;
constexpr double kStatusBarRotationSeconds = 0.3;

kit::Orientation interfaceOrientation() {
  kit::Application* app = kit::Application::shared();
  return app ? app->statusBarOrientation() : kit::Orientation::Portrait;
}

kit::Window* presentingWindow() {
  if (kit::Window* key = kit::Window::keyWindow()) return key;
  const auto windows = kit::Window::windows();
  return windows.empty() ? nullptr : windows.front();
}

}  // namespace

// Two backgrounds exist: dialogBackgroundView_ lies in the window behind the dialog, while
// backgroundView_ is the rounded panel inside it. The first is made here because show and
// removeDialog use it without a check.
RODialogView::RODialogView() {
  setBackgroundColor(kit::Color::clear());
  setAutoresizingMask(kit::Autoresizing::FlexibleSize);
  dialogBackgroundView_ = std::make_shared<kit::View>();
}

// The window holds the backing view separately from the dialog, so it would stay on screen if a
// dialog were destroyed without being dismissed.
RODialogView::~RODialogView() {
  if (dialogBackgroundView_) dialogBackgroundView_->removeFromSuperview();
}

// The model must not be null. Its content view is made before it learns its dialog, so
// dialogInternal cannot rely on dialogView() being set by this call. The dialog owns the model and
// the model keeps a plain pointer back, which avoids an ownership cycle.
std::shared_ptr<RODialogView> RODialogView::dialogViewWithModel(std::shared_ptr<RODialogModel> model) {
  auto dialog = std::make_shared<RODialogView>();
  dialog->initWithInternalView(model->dialogInternal(), model->closeEnable(), model->title());
  model->setDialogView(dialog.get());
  dialog->dialogModel_ = std::move(model);
  return dialog;
}

void RODialogView::initWithInternalView(std::shared_ptr<kit::View> internal, bool closeButton,
                                        const std::string& logoBarTitle) {
  internalView_ = std::move(internal);
  if (closeButton) {
    makeCloseButton().addAction(kit::ControlEvent::TouchDown, lifeGuard(), [this](kit::Control&) { dismiss(true); });
  }
  if (!logoBarTitle.empty()) logoBarView_ = logoBarViewWithTitle(logoBarTitle);
}

kit::Button& RODialogView::makeCloseButton() {
  if (!closeButton_) {
    closeButton_ = std::make_shared<kit::Button>();
    closeButton_->setTitle("关闭");
    closeButton_->titleLabel().setFont(kit::Font::system(12));
    closeButton_->setTitleColor(kit::Color::white());
    closeButton_->setBackgroundColor(ROGlobalStyle::renrenBlueColor());
  }
  return *closeButton_;
}

kit::View& RODialogView::backgroundView() {
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<kit::View>();
    backgroundView_->setBackgroundColor(ROGlobalStyle::borderBlackColor());
    backgroundView_->setAlpha(0.8);
    backgroundView_->setCornerRadius(10);
  }
  return *backgroundView_;
}

std::shared_ptr<kit::View> RODialogView::logoBarViewWithTitle(const std::string& title) {
  auto bar = std::make_shared<kit::View>();
  bar->setBackgroundColor(ROGlobalStyle::renrenBlueColor());
  bar->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin |
                           kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleBottomMargin);
  auto logo = std::make_shared<kit::ImageView>(kit::imageNamed("renren-logo-top-bar.png"));
  logo->setContentMode(kit::ContentMode::ScaleAspectFit);
  logo->setTag(kLogoImageTag);
  bar->addSubview(logo);
  auto label = std::make_shared<kit::Label>();
  label->setBackgroundColor(bar->backgroundColor());
  label->setTextColor(kit::Color::white());
  label->setFont(kit::Font::system(14));
  label->setText(title);
  label->setTag(kTitleLabelTag);
  bar->addSubview(label);
  return bar;
}

kit::AffineTransform RODialogView::transformForOrientation() const {
  return RODialogGeometry::transformForOrientation(interfaceOrientation());
}

bool RODialogView::shouldRotateToOrientation(kit::Orientation orientation) const {
  return RODialogGeometry::shouldRotateToOrientation(orientation_, orientation);
}

// With `transform` set, the rotation is taken off before the frame is set and put back last,
// because a frame is measured after the transform and would otherwise get the wrong sides. In
// landscape, for example, the upright 460 by 280 frame is set and centred first, and only then
// turned.
void RODialogView::sizeToFitOrientation(bool transform) {
  if (transform) setTransform(kit::AffineTransform::identity());
  kit::Application* app = kit::Application::shared();
  const kit::Rect appFrame = app ? app->applicationFrame() : kit::Screen::bounds();
  orientation_ = interfaceOrientation();
  setFrame(RODialogGeometry::nativeDialogFrame(orientation_));
  setCenter(RODialogGeometry::nativeDialogCenter(appFrame));
  if (transform) setTransform(transformForOrientation());
}

// Needs the dialog to be owned by a shared_ptr, since the window receives a shared reference to
// it. Without a window it returns before the model hears anything.
void RODialogView::show(bool animated) {
  kit::Window* window = presentingWindow();
  if (!window) return;
  sizeToFitOrientation(false);
  backgroundView();
  // The panel goes in first so that it lies beneath the other parts.
  addSubview(backgroundView_);
  if (logoBarView_) addSubview(logoBarView_);
  if (closeButton_) addSubview(closeButton_);
  if (internalView_) addSubview(internalView_);
  if (dialogModel_) dialogModel_->dialogViewWillAppear();
  // Added before the dialog, so that it lies behind it and covers the whole window.
  dialogBackgroundView_->setFrame(window->frame());
  window->addSubview(dialogBackgroundView_);
  window->addSubview(std::static_pointer_cast<RODialogView>(shared_from_this()));
  shown_ = true;
  if (animated) {
    // The dialog grows from almost nothing to 1.1, shrinks to 0.9 and settles at full size, 0.5
    // seconds in all. Each scale is combined with the same rotation, so a turned dialog keeps its
    // angle throughout.
    const kit::AffineTransform upright = transformForOrientation();
    setTransform(kit::AffineTransform::scale(0.001, 0.001).then(upright));
    animate(
        lifeGuard(), 0.2, [this, upright] { setTransform(kit::AffineTransform::scale(1.1, 1.1).then(upright)); },
        [this, upright](bool) {
          animate(
              lifeGuard(), 0.15, [this, upright] { setTransform(kit::AffineTransform::scale(0.9, 0.9).then(upright)); },
              [this, upright](bool) { animate(lifeGuard(), 0.15, [this, upright] { setTransform(upright); }, {}); });
        });
  }
  // Sent as soon as the views are in the window, without waiting for the animation's completion.
  if (dialogModel_) dialogModel_->dialogViewDidAppear();
  kit::NotificationCenter::defaultCenter().addObserver(
      lifeGuard(), kOrientationNotification, [this](const kit::Notification&) {
        // The interface follows the device: look on the next turn.
        kit::runOnMain(lifeGuard(), [this] { deviceOrientationDidChange(); });
      });
}

void RODialogView::deviceOrientationDidChange() {
  // A turn that leaves the interface orientation as it was fitted, such as laying the device flat,
  // changes nothing.
  if (!shouldRotateToOrientation(interfaceOrientation())) return;
  animate(lifeGuard(), kStatusBarRotationSeconds,
          [this] {
            sizeToFitOrientation(true);
            if (internalView_) internalView_->setNeedsLayout();
          },
          {});
}

// Uses the orientation of the last fit, not the status bar's current one, so the parts match the
// frame the dialog has now.
void RODialogView::layoutSubviews() { layoutFrames(kit::isLandscape(orientation_)); }

void RODialogView::setVerticalFrame() { layoutFrames(false); }
void RODialogView::setHorizontalFrame() { layoutFrames(true); }

// Bounds of 300 by 440 with a logo bar give a bar 270 wide, a close button at x 260 and content of
// 280 by 395 from y 35. Without a bar the content starts at y 10 and is 420 high. Landscape bounds
// of 460 by 280 give a bar 440 wide with a title of 387. Parts that were not made are skipped.
void RODialogView::layoutFrames(bool landscape) {
  const kit::Rect b = bounds();
  const double barHeight = logoBarView_ ? 25 : 0;
  if (loadingView_) loadingView_->setCenter({b.width() / 2, b.height() / 2});
  if (backgroundView_) backgroundView_->setFrame(b);
  if (logoBarView_) {
    const kit::Rect bar{10, 10, b.width() - (landscape ? 20 : 30), 25};
    logoBarView_->setFrame(bar);
    if (kit::View* logo = logoBarView_->viewWithTag(kLogoImageTag)) logo->setFrame({0, 0, 43, 24});
    if (kit::View* title = logoBarView_->viewWithTag(kTitleLabelTag))
      title->setFrame({43 + 10, 0, bar.width() - 43 - (landscape ? 10 : 0), bar.height()});
  }
  if (closeButton_) {
    closeButton_->setFrame({b.width() - 40, 10, 30, 25});
    // The button overlaps the right end of the bar, and show adds the content after it, so it has
    // to be raised. Before show it has no parent here and is left alone.
    if (closeButton_->superview() == this) bringSubviewToFront(closeButton_.get());
  }
  if (internalView_) internalView_->setFrame({10, barHeight + 10, b.width() - 20, b.height() - 20 - barHeight});
}

void RODialogView::setContentHidden(bool hidden) {
  for (kit::View* v :
       {static_cast<kit::View*>(closeButton_.get()), logoBarView_.get(), internalView_.get(), backgroundView_.get()})
    if (v) v->setHidden(hidden);
}

std::shared_ptr<kit::View> RODialogView::makeLoadingBox() {
  // Hiding comes first: it removes an earlier box, so there is one at most, but it also reveals
  // the content. In the other order the content would show behind the new box.
  loadingViewHide();
  setContentHidden(true);
  auto box = std::make_shared<kit::View>(kit::Rect{0, 0, 120, 120});
  box->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin |
                           kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleBottomMargin);
  box->setBackgroundColor(kit::Color::black());
  box->setAlpha(0.8);
  box->setCornerRadius(10);
  return box;
}

static std::shared_ptr<kit::Label> tipsLabel(const std::string& tips, int lines) {
  auto label = std::make_shared<kit::Label>(kit::Rect{0, 0, 80, 20});
  label->setFont(kit::Font::boldSystem(18));
  label->setBackgroundColor(kit::Color::clear());
  label->setTextColor(kit::Color::white());
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setNumberOfLines(lines);
  label->setText(tips);
  return label;
}

void RODialogView::loadingViewShow(bool spinner, const std::string& tips) {
  auto box = makeLoadingBox();
  std::shared_ptr<kit::ActivityIndicator> indicator;
  if (spinner) {
    indicator = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::WhiteLarge);
    indicator->startAnimating();
    box->addSubview(indicator);
  }
  std::shared_ptr<kit::Label> label = tips.empty() ? nullptr : tipsLabel(tips, 1);
  if (indicator && label) {
    indicator->setCenter({60, 36});
    // Places the text directly under the spinner: a spinner 36 high centred at y 36 ends at y 54,
    // and the 20 high label is then centred at y 64. Either one alone sits in the middle of the
    // box.
    label->setCenter({60, 36 + indicator->frame().height() / 2 + label->frame().height() / 2});
  } else if (indicator) {
    indicator->setCenter({60, 60});
  } else if (label) {
    label->setCenter({60, 60});
  }
  if (label) box->addSubview(label);
  loadingView_ = box;
  box->setCenter({frame().width() / 2, frame().height() / 2});
  addSubview(box);
}

// The box stays in place, faint, after the fade, and the content stays hidden until
// loadingViewHide is called; the model is told so that it can decide what follows. The animation
// holds its own reference to the box, so replacing loadingView_ meanwhile does not pull it away.
void RODialogView::loadingViewShowAndAutoHideWithTips(const std::string& tips) {
  auto box = makeLoadingBox();
  if (!tips.empty()) {
    auto label = tipsLabel(tips, 0);
    label->setCenter({60, 60});
    box->addSubview(label);
  }
  loadingView_ = box;
  box->setCenter({frame().width() / 2, frame().height() / 2});
  addSubview(box);
  // "lodeHidden": the box fades to 0.1, then the model hears that it is done.
  animate(
      lifeGuard(), 0.8, [box] { box->setAlpha(0.1); },
      [this](bool) {
        if (dialogModel_) dialogModel_->dialogLoadingViewWasHidden(*this);
      });
}

// Also works with no box up, in which case it only makes the content visible.
void RODialogView::loadingViewHide() {
  if (loadingView_) loadingView_->removeFromSuperview();
  loadingView_.reset();
  setContentHidden(false);
}

// The model hears first, while the dialog is still in the window. The orientation observer goes
// before the fade starts, so that a later turn does not re-fit a dialog on its way out.
void RODialogView::dismiss(bool animated) {
  if (dialogModel_) dialogModel_->dialogViewWillDisappear();
  kit::NotificationCenter::defaultCenter().removeObservers(lifeGuard());
  if (!animated) return removeDialog();
  animate(
      lifeGuard(), 0.3, [this] { setAlpha(0); }, [this](bool) { removeDialog(); });
}

void RODialogView::removeDialog() {
  auto self = shared_from_this();  // the window may hold the last reference
  dialogBackgroundView_->removeFromSuperview();
  removeFromSuperview();
  shown_ = false;
}

// The dialog holds a reference to itself, so it survives leaving the window during authorization.
// didRenrenAuthorizeSuccess must follow, or this cycle keeps the dialog and its model in memory.
void RODialogView::waitForRenrenAuthorize() {
  authorizeHold_ = std::static_pointer_cast<RODialogView>(shared_from_this());
}

void RODialogView::didRenrenAuthorizeSuccess(bool success) {
  // Taking the hold out also clears it, so a second call, or one without a preceding wait, does
  // nothing. On success show gives the window a reference of its own; on failure this may be the
  // last one.
  auto self = std::move(authorizeHold_);
  if (!self) return;
  if (success) show(true);
  // Let go on the next turn: the caller is this dialog's own model.
  kit::runOnMain([self] {});
}

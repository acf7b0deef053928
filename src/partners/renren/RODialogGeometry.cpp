/*
 * Computes frames, centres and rotations for the dialogs and pages from an application frame and
 * an orientation. A caller reads the current frame and orientation with the first two functions
 * and passes them to the others, which keep no state. Frames are given upright, before any
 * rotation, so a caller sets frame and centre first and the transform last.
 */
#include "partners/renren/RODialogGeometry.h"

#include "kit/ui/Application.h"
#include "kit/ui/WebView.h"

#include <cmath>
#include <numbers>

namespace RODialogGeometry {

kit::Orientation currentStatusBarOrientation() {
  kit::Application* app = kit::Application::shared();
  return app ? app->statusBarOrientation() : kit::Orientation::Portrait;
}

kit::Rect applicationFrame() {
  kit::Application* app = kit::Application::shared();
  return app ? app->applicationFrame() : kit::Screen::bounds();
}

// A phone frame of 320 by 460 at y 20 gives 300 by 440 in portrait and 440 by 300 in landscape,
// where the quarter turn swaps the sides back on screen. The centre is (160, 250) in both, and the
// portrait close button starts at x 265. On a tablet 768 by 1004 first shrinks to 460 by 602, but
// the centre still comes from the full frame.
DialogFit baseDialogFit(const kit::Rect& app, kit::Orientation orientation, bool pad) {
  const double scale = pad ? 0.6 : 1.0;
  const double width = std::floor(app.width() * scale);
  const double height = std::floor(app.height() * scale);
  DialogFit fit;
  fit.frame = kit::isLandscape(orientation) ? kit::Rect{10, 10, height - 20, width - 20}
                                            : kit::Rect{10, 10, width - 20, height - 20};
  fit.center = {app.x() + std::ceil(app.width() / 2), app.y() + std::ceil(app.height() / 2)};
  fit.cancelButton = {fit.frame.width() - 35, 0, 35, 35};
  return fit;
}

// The platform measures the frame after the rotation, so its landscape formula swaps the sides
// back; in the dialog's own coordinates both come to the bounds less the margins.
kit::Rect fitOrientationFrame(const kit::Rect& dialogBounds) {
  // Margins are 10 at the left, right and bottom and 30 at the top: bounds of 300 by 440 leave 280
  // by 400.
  return {10, 30, dialogBounds.width() - 20, dialogBounds.height() - 40};
}

kit::AffineTransform transformForOrientation(kit::Orientation orientation) {
  switch (orientation) {
    case kit::Orientation::PortraitUpsideDown:
      return kit::AffineTransform::rotation(-std::numbers::pi);
    case kit::Orientation::LandscapeLeft:
      return kit::AffineTransform::rotation(std::numbers::pi / 2);
    case kit::Orientation::LandscapeRight:
      return kit::AffineTransform::rotation(1.5 * std::numbers::pi);
    // Portrait and an unknown orientation both stay unrotated.
    default:
      return kit::AffineTransform::identity();
  }
}

bool shouldRotateToOrientation(kit::Orientation fitted, kit::Orientation orientation) {
  if (orientation == fitted) return false;
  // Orientations that are neither landscape nor portrait are refused, so the last fit stays.
  return kit::isLandscape(orientation) || kit::isPortrait(orientation);
}

// Shifts the page by one full width or height: for 320 by 460 it waits at y 460 in portrait and at
// x -320 in landscape left. An unknown orientation starts at the final frame, so there is no
// distance to slide.
kit::Rect navigationFrameBefore(const kit::Rect& app, kit::Orientation orientation) {
  switch (orientation) {
    case kit::Orientation::LandscapeLeft:
      return {-app.width(), 0, app.width(), app.height()};
    case kit::Orientation::LandscapeRight:
      return {app.width(), 0, app.width(), app.height()};
    case kit::Orientation::Portrait:
      return {0, app.height(), app.width(), app.height()};
    case kit::Orientation::PortraitUpsideDown:
      return {0, -app.height(), app.width(), app.height()};
    default:
      return app;
  }
}

kit::Rect nativeDialogFrame(kit::Orientation orientation) {
  return kit::isLandscape(orientation) ? kit::Rect{10, 10, 460, 280} : kit::Rect{10, 10, 300, 440};
}

kit::Point nativeDialogCenter(const kit::Rect& app) {
  return {app.x() + app.width() * 0.5, app.y() + app.height() * 0.5};
}

void matchPageToOrientation(kit::WebView* page) {
  kit::Application* app = kit::Application::shared();
  if (!page || !app) return;
  // Portrait removes the attribute instead of setting it to 0, so a style rule that only tests for
  // its presence works too.
  page->evaluateJavaScript(kit::isLandscape(app->statusBarOrientation())
                               ? "document.body.setAttribute('orientation', 90);"
                               : "document.body.removeAttribute('orientation');",
                           {});
}

}  // namespace RODialogGeometry

#pragma once
// Where the Renren client's own dialogs and pages sit for an application frame and an interface
// orientation: pure functions, so that every device and orientation can be checked without turning
// a screen; the one call that tells a shown page its orientation; and the reads of the application's
// current frame and status bar orientation that the dialogs and pages start from.

#include "kit/ui/Geometry.h"
#include "kit/ui/Orientation.h"

namespace kit {
class WebView;
}

namespace RODialogGeometry {

// Posted when the device turns.
constexpr const char* kOrientationNotification = "UIDeviceOrientationDidChangeNotification";
// The application's status bar orientation (portrait without an application).
kit::Orientation currentStatusBarOrientation();
// The application's frame (the screen without an application).
kit::Rect applicationFrame();

// The web dialog (dialogs with a close button in the corner).
struct DialogFit {
  kit::Rect frame;         // before the rotation transform is applied
  kit::Point center;       // where the frame is then centred
  kit::Rect cancelButton;  // in the dialog's own coordinates
};
// The screen less a margin of 10: portrait W - 20 by H - 20, landscape the sides swapped; on a
// tablet 0.6 of the application frame (floored) first.
DialogFit baseDialogFit(const kit::Rect& applicationFrame, kit::Orientation orientation, bool pad);
// The content area inside a dialog whose bounds are `dialogBounds` (its own upright coordinates).
kit::Rect fitOrientationFrame(const kit::Rect& dialogBounds);

// The rotation that shows upright content in the given interface orientation.
kit::AffineTransform transformForOrientation(kit::Orientation orientation);
// A re-fit is due only for another of the four interface orientations.
bool shouldRotateToOrientation(kit::Orientation fitted, kit::Orientation orientation);

// The full-screen page: off screen before it slides in (by `orientation`), the frame itself after.
kit::Rect navigationFrameBefore(const kit::Rect& applicationFrame, kit::Orientation orientation);

// The native dialog frame (the publish-photo dialog): a fixed size on every device, centred.
kit::Rect nativeDialogFrame(kit::Orientation orientation);
kit::Point nativeDialogCenter(const kit::Rect& applicationFrame);

// Tells a dialog page whether the status bar lies in landscape (the page's style sheet turns on it).
void matchPageToOrientation(kit::WebView* page);

}  // namespace RODialogGeometry

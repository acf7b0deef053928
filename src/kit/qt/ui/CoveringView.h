#pragma once
// Which views hide what is drawn before them in part of the screen: a redraw of that part can
// start at the topmost view that hides all of it, and a background need not be filled where the
// views drawn over it hide it.

#include <QRect>
#include <QTransform>

#include <vector>

namespace kit {
class View;
}

namespace kit::ui {

// The last view in drawing order (the topmost) whose opaque background covers all of `area`
// (screen points): shown, fully opaque, not turned, not animating, not masked, neither it nor its
// background's rectangle cut away by a view clipping it. Nothing when no view covers it all.
const View* topmostCoveringView(const QRect& area);

// The device pixels of `area` where `v`'s background still shows once its subviews and theirs are
// drawn over it, as rectangles that do not overlap: all of it but what views drawn plainly (as for
// topmostCoveringView) hide whole with an opaque background, or with drawing that hides their
// background (an opaque picture filling its view), inside their corners and inside what the views
// clipping them leave. `toDevice`: where `v`'s own coordinates land (a move and a scale only).
std::vector<QRect> pixelsShowingUnder(const View& v, const QTransform& toDevice, const QRect& area);

}  // namespace kit::ui

#pragma once
// Which view hides everything drawn before it in part of the screen: a redraw of that part can
// start at that view, for nothing under it shows there.

#include <QRect>

namespace kit {
class View;
}

namespace kit::ui {

// The last view in drawing order (the topmost) whose opaque background covers all of `area`
// (screen points): shown, fully opaque, not turned, not animating, not masked, neither it nor its
// background's rectangle cut away by a view clipping it. Nothing when no view covers it all.
const View* topmostCoveringView(const QRect& area);

}  // namespace kit::ui

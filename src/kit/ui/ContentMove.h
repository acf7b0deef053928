#pragma once
// A scroll's redraw, between the views and the desktop window: the content of a view moved within
// it, and what of the screen that asks to be drawn again.

#include <optional>

#include "kit/ui/View.h"

namespace kit::ui {

// What `screenArea` (screen points) shows moved by `shift` within it: the desktop window moves its
// pixels, and the next turn of the loop draws only what came into view and what was waiting to be
// drawn there. Where pixels cannot move (a shift of part of a pixel, a paint under way) the area is
// drawn again.
void moveScreenArea(const Rect& screenArea, Point shift);

// Whether the content of `view` can move as pixels over `screenArea`, its area on screen: the view
// clips, its own drawing and its subviews are all that shows there, nothing is drawn over them or
// blended with them, and what lies under them is one colour.
bool contentMovesAsPixels(const View& view, const Rect& screenArea);

// Where views drawn over the content of `view` are all that keep it from moving as pixels over
// `screenArea` and lie across that area's whole width from its top edge or its bottom one (a strip
// over a scroll's top): the band they may draw in, in screen points, where the moved content is to
// be drawn again, but for the rows a plain opaque view of them hides whole, which show it alone
// however the content moves. The rest of the area may move as pixels. Nothing when they lie
// otherwise.
struct BandOver {
  Rect band;
  Rect drawnAgain[2];  // the band, or what of it lies above and below the rows hidden (maybe empty)
};
std::optional<BandOver> bandDrawnOver(const View& view, const Rect& screenArea);

// Only `rect` (bounds coordinates) of what `view` shows changed.
void redrawPartOf(const View& view, const Rect& rect);

}  // namespace kit::ui

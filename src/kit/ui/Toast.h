#pragma once
// A picture shown briefly at the centre of the screen (above everything, ignoring touches), then
// faded out.

#include "kit/Image.h"
#include "kit/ui/Geometry.h"

namespace kit {

class View;

// `size` 0 x 0 means the picture's own size. The toast belongs to the window of `over` (or the key
// window) and goes after `seconds`.
void showPictureToast(View* over, const Image& picture, Size size, double seconds);
// Takes every toast still shown off the screen at once (a test's screens are gone, their toasts go
// too).
void dismissPictureToasts();

}  // namespace kit

#pragma once
// A picture shown briefly at the centre of the screen (above everything, ignoring touches), then
// faded out.

#include <cstddef>
#include <string>
#include <vector>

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
// How many picture toasts have been shown so far, and the latest of them (the last 16 at most) after
// the first `count`, each as its view describes itself (its picture's name in it), oldest first: a
// walk waits for the toast it expects to have been shown, not for it to be up when it looks (a
// loaded machine may let a toast's whole time pass between two looks). Main thread.
std::size_t pictureToastCount();
std::vector<std::string> pictureToastsShownSince(std::size_t count);

}  // namespace kit

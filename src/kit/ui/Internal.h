#pragma once
// What the views need from the platform side and from each other, not part of the public API.

#include <memory>
#include <vector>

#include "kit/Image.h"
#include "kit/ui/View.h"

namespace kit {

class GestureRecognizer;

struct View::Extras {
  Image pattern;
  bool hasPattern = false;
  Image mask;
  bool hasMask = false;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
};

namespace ui {

// Something on screen changed: the screen is drawn again on the next turn of the loop.
void requestRedraw();
// A view needs layout: a layout pass runs on the next turn of the loop.
void scheduleLayoutPass();
// Lays out every window now.
void layoutAllWindows();
// Monotonic seconds.
double now();
// True when the Qt platform is "offscreen" (tests): animations default to instant.
bool platformIsOffscreen();
// Every view is drawn through this (offscreen snapshots and the on-screen host alike).
struct RenderTarget;

// The first responder's window changed its text-input focus (keyboard and input method).
void textInputFocusChanged(bool focused);

}  // namespace ui
}  // namespace kit

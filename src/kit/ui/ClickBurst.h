#pragma once
// A desktop mouse clicks again where it has just clicked, two, three or four times in a burst; a
// finger does not. Whatever the burst's first click opened, closed or uncovered then lies under the
// pointer for its next click, which was never aimed at it. So a press that continues a burst (within
// the platform's double-click interval of the burst's first press and its distance of the previous
// one, or one the platform itself reports as a double click within that interval) acts only while
// the window still shows what it showed when the burst's first press landed (kit/ui/ScreenChange.h).
// A burst is measured from its first press: it ends one interval after it, and the next press starts
// a new one, so a steady rhythm of presses makes a burst of each interval, never one burst for ever. Once a click of the burst, or anything
// else, has changed that, the rest of the burst is dropped wherever it lands; the next press after
// the burst starts a new one and acts. A burst that changes nothing on screen keeps its meaning: a
// view that counts taps (a double tap) gets them all, a tick takes each click.
//
// Presses are timed by the platform's own timestamps, when they happened, not when the loop got to
// them: the first click's work (a screen to build) can hold the loop past the interval while the
// next clicks wait in the queue.

#include "kit/ui/Geometry.h"

namespace kit {

class ClickBurst {
 public:
  // For each press of the button, in order: whether it acts. `seconds` is the platform's timestamp;
  // `platformDoubleClick` says the platform took it for the second click of a double click.
  bool pressActs(Point at, double seconds, bool platformDoubleClick);
  // Whether a press at `seconds` where the last one was would fall in the burst under way after it
  // changed what the window shows, without counting it.
  bool wouldDrop(double seconds) const;

 private:
  bool continues(Point at, double seconds, bool platformDoubleClick) const;

  bool pressed_ = false;  // a press came before
  Point lastAt_;
  double firstSeconds_ = 0;            // the burst's first press
  unsigned long burstGeneration_ = 0;  // what the window showed at the burst's first press
};

// The desktop's double-click distance in points (the platform's setting; 5 where it has none).
double doubleClickDistance();

}  // namespace kit

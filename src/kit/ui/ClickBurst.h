#pragma once
// A desktop mouse clicks again where it has just clicked, two, three or four times in a burst; a
// finger does not. Whatever the burst's first click opened, closed, replaced, moved or uncovered then
// lies under the pointer for its next clicks, which were aimed before it came. So a press acts only on
// a target the user could see when aiming: one that lay under the pointer, as it is now, when the
// burst's first press came, or one that has stood still under the pointer for three double-click
// intervals. Anything else under the pointer takes nothing from the press, wherever it lies and
// whatever made it change there: the burst's own click, a page closing itself, a list's answer
// replacing its rows, a strip turning.
//
// A burst goes on while presses keep coming within the platform's double-click interval of the one
// before and its distance of it (or the platform itself reports a double click), so a quick rhythm of
// clicks is one burst however long it lasts. A drag or a turn of the wheel ends it. The target under
// the pointer is what a touch there acts on (the outermost control around the view it goes to, else
// the cell or the view that recognises gestures), where it lies on the screen, whether a table cell it
// lies in was handed out again for another row, and whether it moves: a screen sliding in, a panel or
// sheet opened, rows replaced or moved, a strip turned each change it. A control that changes in place
// and stays (a switch, a tick) is the same target: it takes each click, as desktop controls do. The
// look is taken at each press and whenever something is drawn anew while a burst may go on, never
// otherwise.
//
// Why three intervals: the presses of a burst come at most one interval apart, so a burst of up to four
// clicks lasts at most three intervals after its first press, and whatever its first press set going
// has stood still for less than that when its last click comes, whatever the gaps. One interval from
// the first press (the measure before) let the third click of a triple click at 250 ms act on what the
// first opened. A user who looks at what came and clicks it pauses for an interval first, which starts
// a new burst, and a new burst's first press always acts.
//
// Presses are timed by the platform's own timestamps, when they happened, not when the loop got to
// them: the first click's work (a screen to build) can hold the loop while the next clicks wait in the
// queue. A look between presses is timed on the same scale by the caller.

#include <functional>

#include "kit/LifeGuard.h"
#include "kit/ui/Geometry.h"

namespace kit {

class View;

// What lies under the pointer, as a press there would find it.
struct UnderPointer {
  const View* view = nullptr;  // none: nothing there takes a press
  LifeToken alive;             // the view's: a new view at a gone one's address is another target
  Rect onScreen;               // where it lies
  unsigned long reused = 0;    // how often the table cells it lies in were handed out again
  bool moving = false;         // it or a view around it is being animated, or a screen slides
  bool operator==(const UnderPointer& other) const;
};

// What lies at a screen point now, by the windows' hit test.
UnderPointer underPointerAt(Point screen);

class ClickBurst {
 public:
  // How a look under the pointer is taken: underPointerAt, or a test's own.
  using Look = std::function<UnderPointer(Point screen)>;
  explicit ClickBurst(Look look = underPointerAt);

  // For each press of the button, in order: whether it acts. `seconds` is the platform's timestamp,
  // `nowSeconds` the instant it is handled on the same scale; `platformDoubleClick` says the platform
  // took it for the second click of a double click.
  bool pressActs(Point at, double seconds, double nowSeconds, bool platformDoubleClick);
  // Whether a press could still go on the burst at `nowSeconds`: only then does a look count.
  bool watching(double nowSeconds) const;
  // Looks under the pointer again after something was drawn anew (at `nowSeconds`).
  void look(double nowSeconds);
  // A drag or a turn of the wheel: the next press starts a burst.
  void end() { pressed_ = false; }

  // How long a target that came under the pointer during a burst must stand still before a press of
  // the burst acts on it, in seconds: three double-click intervals.
  static double stillEnough();

 private:
  bool continues(Point at, double seconds, bool platformDoubleClick) const;
  void seen(const UnderPointer& now, double nowSeconds);

  Look lookAt_;
  bool pressed_ = false;  // a press of the burst under way came before
  Point lastAt_;
  double lastSeconds_ = 0;  // the previous press
  UnderPointer aimed_;      // what lay under the pointer at the burst's first press
  UnderPointer lastSeen_;   // the last look
  double stillSince_ = 0;   // since when the last look has been what lies there
  bool changed_ = false;    // something else has lain under the pointer since the burst began
};

// The desktop's double-click distance in points (the platform's setting; 5 where it has none).
double doubleClickDistance();

}  // namespace kit

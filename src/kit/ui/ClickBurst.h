#pragma once
// A desktop mouse clicks again where it has just clicked, two, three or four times in a burst; a
// finger does not. Whatever a click opened, closed, replaced, moved, turned or uncovered then lies
// under the pointer for the next clicks, which were aimed before it came. So one rule holds for every
// press of the pointer, whatever burst it belongs to: it acts only on a target the user could see when
// aiming. That is a target that lay under the pointer, as it is now, when the user began to aim
// there (the pointer came to rest on it, or a press acted on it), which acts at once however fast the
// presses come (the step viewer's next, two tick lines, a tab then a row elsewhere), or one that has
// stood still under the pointer since: for one double-click interval before a press that begins a
// burst, for three before a later press of a burst. Anything else under the pointer takes nothing from
// the press, wherever it lies and whatever made it change there: the burst's own click, a page that
// navigated, a list's answer replacing its rows, a strip turning, a switch or a button whose state a
// click turned (one change a burst), a chooser or a screen sliding in.
//
// A burst goes on while presses keep coming at the same place (the double-click distance) within the
// platform's double-click interval of the one before, or a quarter of it later (a slow double click
// meant at the interval lands a few milliseconds either side of it), or the platform itself reports a
// double click, so a quick rhythm of clicks is one burst however long it lasts. A drag, a turn of the
// wheel or the pointer moving away ends it; what the wheel or a drag moves under the pointer is in the
// user's sight as it moves, and aimed at. The target under the pointer is what a touch there acts on
// (the outermost control around the view it goes to, else the cell or the view that recognises
// gestures), where it lies on the screen, whether a table cell it lies in was handed out again for
// another row, whether it moves (a screen sliding in, a view animated), and what it shows that a press
// reads (kit/ui/ClickBurst.cpp: a control's state and title and picture, its parts' places, a label's
// words, the page a web view shows; never a text field's own text, nor a press's highlight). The look
// is taken when the pointer comes to rest, at each press and whenever something is drawn anew.
//
// Why three intervals within a burst: its presses come at most about one interval apart, so a burst of
// up to four clicks lasts at most three intervals, and whatever its first press set going has stood
// still for less than that when its last click comes, whatever the gaps. One interval for a burst's
// first press: a user who looks at what came and clicks it pauses for that long first.
//
// Presses are timed by the platform's own timestamps, when they happened, not when the loop got to
// them: the first click's work (a screen to build) can hold the loop while the next clicks wait in the
// queue. A look between presses is timed on the same scale by the caller.

#include <cstddef>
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
  std::size_t face = 0;        // what it shows that a press reads
  // Not moving: how long ago, in seconds, the screens' last move in or out ended (0: none noted). A
  // move's last frame may draw nothing anew, so no look comes as it ends; what came to rest then has
  // stood still since. Not part of what a target is.
  double screensStillFor = 0;
  bool operator==(const UnderPointer& other) const;
};

// What lies at a screen point now, by the windows' hit test.
UnderPointer underPointerAt(Point screen);

// What a view another library draws shows that a press reads, beyond what the kit sees of it (a web
// view's page: how often it has changed, kit/web); 0 for a view it does not draw. The library sets it
// when it makes its first such view.
using ShownChanges = unsigned long (*)(const View& view);
void setShownChangesReader(ShownChanges reader);

class ClickBurst {
 public:
  // How a look under the pointer is taken: underPointerAt, or a test's own.
  using Look = std::function<UnderPointer(Point screen)>;
  explicit ClickBurst(Look look = underPointerAt);

  // For each press of the button, in order: whether it acts. `seconds` is the platform's timestamp,
  // `nowSeconds` the instant it is handled on the same scale; `platformDoubleClick` says the platform
  // took it for the second click of a double click.
  bool pressActs(Point at, double seconds, double nowSeconds, bool platformDoubleClick);
  // The pointer moved to `at` with no button held, at `seconds`: coming to rest on another place, the
  // user aims at what lies there.
  void pointerAt(Point at, double seconds);
  // Whether the pointer is where a look counts (it has been seen over the window).
  bool watching() const { return pointerSeen_; }
  // Looks under the pointer again after something was drawn anew (at `nowSeconds`).
  void look(double nowSeconds);
  // A drag or a turn of the wheel with the pointer at `at`, at `seconds`: the next press starts a
  // burst, and what moves under the pointer then and for an interval after is the user's own moving,
  // watched as it moves: aimed at.
  void userMoved(Point at, double seconds);

  // How long a target that came under the pointer must stand still before a press acts on it, in
  // seconds: one double-click interval for a press that begins a burst, three for a later one.
  static double stillEnough(bool laterInBurst);
  // The longest gap between two presses of one burst, in seconds (for the back keys' bursts too).
  static double longestGap();

 private:
  bool continues(Point at, double seconds, bool platformDoubleClick) const;
  void aimAt(Point at, double seconds);
  void seen(const UnderPointer& now, double nowSeconds);

  Look lookAt_;
  bool pointerSeen_ = false;
  bool pressed_ = false;       // a press of the burst under way came before
  Point lastAt_;               // where the pointer last was
  Point aimAt_;                // where it came to rest
  double lastSeconds_ = 0;     // the previous press
  UnderPointer aimed_;         // what lay under the pointer when the user began to aim, or a press acted on
  UnderPointer lastSeen_;      // the last look
  double stillSince_ = 0;      // since when the last look has been what lies there
  double lookedAt_ = 0;        // when the last look was taken
  double userMovedAt_ = -1e9;  // the last drag or turn of the wheel
};

// The desktop's double-click distance in points (the platform's setting; 5 where it has none).
double doubleClickDistance();

}  // namespace kit

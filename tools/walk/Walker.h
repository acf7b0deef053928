#pragma once
// The user's walk through the app: what a person does with a finger and a keyboard, step by step,
// shared by the walk tests (tests/walk) and the screenshot tour (lumora-tour).
//
// How to use it: make a Walker on the app's window with an observer, then drive the app only through
// it. find() looks for a view the user can see (in the window or an alert, sheet or popover above
// it) by its text, its picture or its class; tap(), drag() and the keys act through kit::simulate,
// so a control that a user cannot touch fails the step. waitFor()/waitForScreen() wait for the state
// a step leads to, never for a time (kit::waitUntil, bounded by kit::kWaitBound). At every
// screen worth a look, call arrive("stop-name"): the observer gets the stop and the top screen's
// view (the test checks its tree there, the tour takes its picture). here() marks the screen and
// the bars (status, navigation, tab) a step leaves from; backTo(mark) waits until the app is back
// there with the same bars. A step that cannot be done records a failure (failures(), each also
// printed to stderr) and returns false/nullptr: a route gives up on that part of the walk and goes
// on with the next part, so one broken screen does not hide the others.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kit/EventLoop.h"

namespace kit {
class View;
class ViewController;
class Window;
}  // namespace kit

namespace walk {

// What to look for. Every field that is set must hold.
struct Find {
  std::string text;       // a label's text, a button's title, a field's text or placeholder, a notice's status
  std::string picture;    // the name of a picture a view shows ("back.png")
  std::string className;  // kit::View::className() ("MainCookView")
  const kit::View* within = nullptr;  // only under this view

  static Find byText(std::string t) { return Find{std::move(t), {}, {}, nullptr}; }
  static Find byPicture(std::string p) { return Find{{}, std::move(p), {}, nullptr}; }
  static Find byClass(std::string c) { return Find{{}, {}, std::move(c), nullptr}; }
  Find in(const kit::View& root) const {
    Find f = *this;
    f.within = &root;
    return f;
  }
  std::string describe() const;
};

// The bars the user sees around a screen.
struct Bars {
  bool status = false;
  bool navigation = false;
  bool tab = false;
  bool operator==(const Bars&) const = default;
  std::string describe() const;
};

class Walker {
 public:
  using Observer = std::function<void(const std::string& stop, kit::View& screen)>;
  explicit Walker(kit::Window& window, Observer arrived = {});

  kit::Window& window() { return window_; }

  // Finding what the user sees: shown views only, the topmost window first, depth first. Among the
  // matches, one a finger can touch at its centre wins.
  kit::View* find(const Find& what) const;
  template <class T>
  T* findAs(const Find& what) const {
    return dynamic_cast<T*>(find(what));
  }
  // Every shown match, the topmost window first.
  std::vector<kit::View*> findAll(const Find& what) const;
  bool shows(const Find& what) const { return find(what) != nullptr; }
  // Records a failure at `where` when `what` is not shown.
  bool expect(const Find& what, const std::string& where);

  // The screen on top: the window's root, down through presented screens and each container's
  // shown child (tab, navigation stack).
  kit::ViewController* topScreen() const;
  template <class T>
  T* topAs() const {
    return dynamic_cast<T*>(topScreen());
  }
  Bars bars() const;

  // Acting as the user does. False (and a failure recorded) when it cannot be done.
  bool tap(const Find& what);
  bool tap(const kit::View& view, const std::string& what);
  bool tapAt(const kit::View& view, double x, double y, const std::string& what);
  bool drag(const kit::View& view, double dx, double dy, const std::string& what);
  bool wheel(const kit::View& view, double notchesDown, const std::string& what);
  // The back (left) button of the top screen's navigation bar, or nullptr.
  kit::View* navigationBackButton() const;
  // The back (left) button of the top screen's navigation bar.
  bool tapNavigationBack(const std::string& what);
  // The right button of the top screen's navigation bar.
  bool tapNavigationRight(const std::string& what);
  // Taps a control that answers with a picture notice (`notice`, shown for a moment); waits until the
  // notice has come and gone, so that the next step finds the screen as the user does.
  bool tapThenNotice(const kit::View& control, const std::string& what, const std::string& notice);
  void type(const std::string& text);
  void pressReturn();
  void pressBackspace();
  void pressEscape();
  void pressBack();

  // Waiting, with the event loop turning, for at most `timeout`. False (and a failure recorded,
  // naming `what`) when the state did not come.
  bool waitFor(const std::string& what, const std::function<bool()>& state,
               std::chrono::milliseconds timeout = kit::kWaitBound);
  template <class T>
  T* waitForScreen(const std::string& what, std::chrono::milliseconds timeout = kit::kWaitBound) {
    T* screen = nullptr;
    waitFor(
        what, [&] { return (screen = topAs<T>()) != nullptr; }, timeout);
    return screen;
  }
  // Waits until `what` is shown and returns it.
  kit::View* waitToSee(const Find& what, std::chrono::milliseconds timeout = kit::kWaitBound);
  // Waits until what is shown has come to rest (`what` names the screen): no spinner turning, no
  // web page loading, no scroll gliding, and the views unchanged over turns of the loop that found
  // work to do and did it, so that a picture or a tree taken now shows what the user ends up seeing.
  // `quiet`, when given, must hold in each of those looks too (nothing under way behind the screen).
  bool waitForStill(const std::string& what, const std::function<bool()>& quiet = {});
  // Waits until the load of the web page on show has ended (`what` names it) and, in a real window,
  // the display draws it. A failed load is a failure at once, with the engine's reason. The first
  // page starts the web engine, which a busy machine takes minutes over: the wait for the load's end
  // is bounded by kit::kPageLoadBound, which only a load that never ends pays.
  bool waitForPageLoaded(const std::string& what);
  // Whether the app runs in a real window system (web pages show there), not offscreen.
  static bool inRealWindow();
  // Whether an alert or action sheet is up.
  static bool alertShown();
  // Each alert or sheet still up is a failure at `where` (its title and message recorded); its cancel
  // button is tapped so that the walk can go on. False when there was one.
  bool noAlertLeft(const std::string& where);

  // Stops and returns.
  struct Mark {
    kit::ViewController* screen = nullptr;
    Bars bars;
  };
  Mark here() const { return {topScreen(), bars()}; }
  // Waits until the top screen is the marked one again, with the same bars.
  bool backTo(const Mark& mark, const std::string& what, std::chrono::milliseconds timeout = kit::kWaitBound);
  // A screen worth a look: the observer gets it.
  void arrive(const std::string& stop);
  const std::vector<std::string>& stops() const { return stops_; }

  // Failures so far, in order.
  const std::vector<std::string>& failures() const { return failures_; }
  // Records a failure and returns false.
  bool fail(const std::string& what);

 private:
  static bool choosersTakePresses();
  kit::Window& window_;
  Observer arrived_;
  std::vector<std::string> failures_;
  std::vector<std::string> stops_;
  std::string lastStop_;
};

}  // namespace walk

/*
 * Drives an app window the way a user would and records what could not be done. A search lays out
 * the views and matches their described text, class or picture; taps, drags and keys then go
 * through the simulator, followed by a turn of the event loop so that their effects start before
 * the call returns. Waits poll a state until it holds or time runs out. A step that cannot be done
 * adds a line to the shared failure list and yields false or nullptr, so a walk can go on after
 * it. Stops name the place that later failures are reported against.
 */
#include "walk/Walker.h"

#include <algorithm>
#include <cstdio>

#include "kit/EventLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Dump.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Toast.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "ui/PTTabBarController.h"

namespace walk {
namespace {

using namespace std::chrono_literals;

// The form View::describe gives a value: `="text"`, escaped as tree dumps escape it.
std::string quoted(const std::string& value) { return "=" + kit::ui::quotedValue(value); }

// Not hidden or faded out, in a shown window, and at least partly inside every view around it.
bool shown(const kit::View& view) {
  const kit::Window* window = view.window();
  if (!window || window->isHidden()) return false;
  const kit::Rect own = view.bounds();
  for (const kit::View* v = &view; v; v = v->superview()) {
    if (v->isHidden() || v->alpha() < 0.01) return false;
    // Each ancestor is tested on its own, with the view's bounds converted into that ancestor's
    // space. A row scrolled wholly out of its list fails here although nothing is hidden, while
    // one showing by a single edge passes.
    if (v != &view && !v->bounds().intersects(view.convertRectTo(own, v))) return false;
  }
  return true;
}

bool matches(const kit::View& view, const Find& what) {
  // Empty criteria are skipped and the given ones must all hold, so a default Find matches every
  // shown view; busy relies on that.
  if (!what.className.empty() && view.className() != what.className) return false;
  if (!what.text.empty() || !what.picture.empty()) {
    std::string details;
    view.describe(details);
    if (!what.text.empty()) {
      const std::string value = quoted(what.text);
      // The space before the key and the quotes around the value make this a whole-value match:
      // looking for "ab" finds ` text="ab"` but neither ` text="abc"` nor a key that merely ends
      // in "text".
      if (details.find(" text" + value) == std::string::npos && details.find(" title" + value) == std::string::npos &&
          details.find(" placeholder" + value) == std::string::npos &&
          details.find(" status" + value) == std::string::npos)
        return false;
    }
    // A picture name is accepted under whatever key describes it, unlike text, which must stand
    // under one of the four keys above.
    if (!what.picture.empty() && details.find(quoted(what.picture)) == std::string::npos) return false;
  }
  return shown(view);
}

void collect(kit::View& root, const Find& what, std::vector<kit::View*>& out) {
  // A parent comes before its children, in subview order. Children are visited even when the
  // parent does not match, since a container of another class may hold the view looked for.
  if (matches(root, what)) out.push_back(&root);
  for (const auto& child : root.subviews()) collect(*child, what, out);
}

// The shown child of a container screen (a navigation stack, a tab shell), or nullptr.
kit::ViewController* shownChild(const kit::ViewController& screen) {
  if (auto* stack = dynamic_cast<const kit::NavigationController*>(&screen)) return stack->topViewController();
  if (auto* tabs = dynamic_cast<const kit::TabBarController*>(&screen)) return tabs->selectedViewController();
  if (auto* tablet = dynamic_cast<const LeveyTabBarController*>(&screen)) return tablet->selectedViewController();
  return nullptr;
}

// Looks in a row that must find the screen unchanged and idle before it counts as at rest: a
// picture decoded on a worker or a reply on its way lands between them.
constexpr int kStillLooks = 3;

// Whether anything shown is still on its way: a spinner or a loading picture turning (the screens
// show a picture's download as a turning picture), a web page loading, a scroll gliding, a view
// animating (its tree already reads as where it goes, while its frames still move towards it).
bool busy(const Walker& w) {
  // Checked before the walk over the views, because frames can still be moving while the dumped
  // tree no longer changes.
  if (kit::ui::Animator::shared().hasAny()) return true;
  // Only shown views come back, so a spinner left turning in a hidden view does not hold up a
  // wait.
  for (kit::View* view : w.findAll(Find{})) {
    auto* spinner = dynamic_cast<kit::ActivityIndicator*>(view);
    auto* turning = dynamic_cast<kit::ImageView*>(view);
    auto* page = dynamic_cast<kit::WebView*>(view);
    auto* scroll = dynamic_cast<kit::ScrollView*>(view);
    if ((spinner && spinner->isAnimating()) || (turning && turning->isAnimating()) || (page && page->isLoading()) ||
        (scroll && scroll->isDecelerating()))
      return true;
  }
  return false;
}

}  // namespace

std::string Find::describe() const {
  std::vector<std::string> parts;
  // A class Button with the text OK reads `Button "OK"`. The view searched within is left out, so
  // messages that need the place get it from the caller.
  if (!className.empty()) parts.push_back(className);
  if (!text.empty()) parts.push_back('"' + text + '"');
  if (!picture.empty()) parts.push_back("picture " + picture);
  std::string out;
  for (const std::string& part : parts) out.append(out.empty() ? "" : " ").append(part);
  return out.empty() ? "any view" : out;
}

std::string Bars::describe() const {
  return std::string("status ") + (status ? "shown" : "hidden") + ", navigation " + (navigation ? "shown" : "hidden") +
         ", tab " + (tab ? "shown" : "hidden");
}

Walker::Walker(kit::Window& window, Observer arrived) : window_(window), arrived_(std::move(arrived)) {}

std::vector<kit::View*> Walker::findAll(const Find& what) const {
  // Layout comes first because matching compares frames, which may be stale after a change made
  // since the last frame.
  kit::simulate::layoutAll();
  std::vector<kit::View*> out;
  if (what.within) {
    collect(const_cast<kit::View&>(*what.within), what, out);
    return out;
  }
  // The window list is searched from its end, so matches in the last window come first in the
  // result, ahead of those in earlier ones.
  const auto windows = kit::Window::windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) collect(**it, what, out);
  return out;
}

kit::View* Walker::find(const Find& what) const {
  const auto all = findAll(what);
  // A match whose centre can be touched wins over an earlier one that is covered. With none
  // touchable the first match is still returned, so a covered view counts as found, and a tap on
  // it fails with the message about being covered.
  for (kit::View* view : all)
    if (kit::simulate::canTouch(*view, view->bounds().center())) return view;
  return all.empty() ? nullptr : all.front();
}

bool Walker::expect(const Find& what, const std::string& where) {
  if (shows(what)) return true;
  return fail(where + ": " + what.describe() + " is not shown");
}

kit::ViewController* Walker::topScreen() const {
  kit::ViewController* screen = window_.rootViewController();
  while (screen) {
    // A presented screen is followed before a container's own child, as it lies over that child. A
    // tab shell holding a stack whose top screen presents another thus leads from shell to stack
    // to top screen to the presented one.
    if (kit::ViewController* presented = screen->presentedViewController()) {
      screen = presented;
    } else if (kit::ViewController* child = shownChild(*screen)) {
      screen = child;
    } else {
      break;
    }
  }
  return screen;
}

Bars Walker::bars() const {
  kit::simulate::layoutAll();
  Bars bars;
  bars.status = !kit::Application::shared()->isStatusBarHidden();
  // Down the same path as topScreen: the innermost navigation stack and tab shell count.
  for (kit::ViewController* screen = window_.rootViewController(); screen;) {
    // Assigned again at each level, so a stack further in overrides the value set by one further
    // out.
    if (auto* stack = dynamic_cast<kit::NavigationController*>(screen))
      bars.navigation = !stack->isNavigationBarHidden() && shown(stack->navigationBar());
    // The app's own shells are asked before the kit's tab controller, so that a shell which is
    // also one is judged by its own bar and hidden flag.
    if (auto* shell = dynamic_cast<PTTabBarController*>(screen))
      bars.tab = !shell->isOwnBarHidden() && shown(shell->newTabBarView());
    else if (auto* tablet = dynamic_cast<LeveyTabBarController*>(screen))
      bars.tab = !tablet->tabBarHidden() && shown(tablet->tabBar());
    else if (auto* tabs = dynamic_cast<kit::TabBarController*>(screen))
      bars.tab = shown(tabs->tabBar());
    if (kit::ViewController* presented = screen->presentedViewController()) {
      // A presented screen covers the bars of what it was presented over.
      bars.navigation = bars.tab = false;
      // The loop goes on into the presented screen, so a stack or shell presented there sets its
      // own bars again after the reset.
      screen = presented;
    } else {
      screen = shownChild(*screen);
    }
  }
  return bars;
}

// A user's click comes a moment after what it clicks on appeared: past the double-click interval in
// which a chooser just shown drops presses (kit/ui/PressHold.h).
bool Walker::choosersTakePresses() {
  return kit::waitUntil([] { return !kit::anyPressesHeld(); });
}

bool Walker::tap(const Find& what) {
  // Failing here means no match at all; a match that is covered gets through and is reported by
  // the other overload.
  kit::View* view = find(what);
  if (!view) return fail("nothing to tap: " + what.describe() + " is not shown");
  return tap(*view, what.describe());
}

bool Walker::tap(const kit::View& view, const std::string& what) {
  // Waiting comes before the press: a press dropped by a chooser would look like a tap that worked
  // but had no effect.
  if (!choosersTakePresses()) return fail("a chooser still holds presses");
  if (!kit::simulate::tap(view)) return fail(what + " cannot be tapped (covered, or outside what is shown)");
  kit::processEvents();
  return true;
}

// The point is in the view's own coordinates, which lets a caller press an empty corner of a layer
// instead of its centre.
bool Walker::tapAt(const kit::View& view, double x, double y, const std::string& what) {
  if (!choosersTakePresses()) return fail("a chooser still holds presses");
  if (!kit::simulate::tapAt(view, {x, y})) return fail(what + " cannot be tapped there");
  kit::processEvents();
  return true;
}

bool Walker::drag(const kit::View& view, double dx, double dy, const std::string& what) {
  if (!kit::simulate::dragView(view, dx, dy, 10, 0.2)) return fail(what + " cannot be dragged");
  // Returns while the scroll may still be gliding, so a caller that reads the offset or page waits
  // for that state first.
  kit::processEvents();
  return true;
}

bool Walker::wheel(const kit::View& view, double notchesDown, const std::string& what) {
  if (!kit::simulate::wheel(view, notchesDown)) return fail(what + " does not scroll with the wheel");
  kit::processEvents();
  return true;
}

namespace {

// The shown buttons of the top screen's navigation bar, left to right.
std::vector<kit::View*> navigationButtons(const Walker& w) {
  kit::ViewController* screen = w.topScreen();
  kit::NavigationController* stack = screen ? screen->navigationController() : nullptr;
  if (!stack || stack->isNavigationBarHidden()) return {};
  std::vector<kit::View*> buttons = w.findAll(Find::byClass("Button").in(stack->navigationBar()));
  // Sorted by left edge, since subview order says nothing of the place on the bar; buttons with
  // equal edges keep the order they were found in.
  std::stable_sort(buttons.begin(), buttons.end(), [](kit::View* a, kit::View* b) {
    return a->convertPointTo({}, nullptr).x < b->convertPointTo({}, nullptr).x;
  });
  return buttons;
}

}  // namespace

kit::View* Walker::navigationBackButton() const {
  const auto buttons = navigationButtons(*this);
  // The leftmost button counts as back only if its left edge is in the left half. In a window 320
  // wide, a button at 8 qualifies; a lone one at 270 gives nullptr, so a right button is not taken
  // for the way back.
  if (buttons.empty() || buttons.front()->convertPointTo({}, nullptr).x > window_.bounds().width() / 2) return nullptr;
  return buttons.front();
}

bool Walker::tapNavigationBack(const std::string& what) {
  kit::View* back = navigationBackButton();
  return back ? tap(*back, what) : fail(what + ": the navigation bar has no back button");
}

bool Walker::tapNavigationRight(const std::string& what) {
  const auto buttons = navigationButtons(*this);
  // The mirror of the back button's rule: the last button must start at or beyond the middle,
  // which keeps a lone back button from being pressed as the right one.
  if (buttons.empty() || buttons.back()->convertPointTo({}, nullptr).x < window_.bounds().width() / 2)
    return fail(what + ": the navigation bar has no right button");
  return tap(*buttons.back(), what);
}

bool Walker::tapThenNotice(const kit::View& control, const std::string& what, const std::string& notice) {
  // The notice is looked for among the toasts shown since the tap, not on screen: a loaded machine
  // may pass its whole time between two looks.
  const std::size_t before = kit::pictureToastCount();
  const auto shownSinceTap = [&] {
    const std::vector<std::string> shown = kit::pictureToastsShownSince(before);
    return std::any_of(shown.begin(), shown.end(),
                       [&](const std::string& toast) { return toast.find(quoted(notice)) != std::string::npos; });
  };
  if (!tap(control, what) || !waitFor(notice + " shown", shownSinceTap)) return false;
  // Waiting for it to go keeps the toast out of the next step. If it has already gone, this ends
  // at the first look.
  return waitFor(notice + " goes", [&] { return !shows(Find::byPicture(notice)); });
}

void Walker::type(const std::string& text) {
  // No field is named: a caller taps the field first, so that the text goes where it is meant to.
  kit::simulate::typeText(text);
  kit::processEvents();
}

void Walker::pressReturn() {
  kit::simulate::pressReturn();
  kit::processEvents();
}

void Walker::pressBackspace() {
  kit::simulate::pressBackspace();
  kit::processEvents();
}

void Walker::pressEscape() {
  kit::simulate::pressEscape();
  kit::processEvents();
}

void Walker::pressBack() {
  kit::simulate::pressBack();
  kit::processEvents();
}

bool Walker::waitFor(const std::string& what, const std::function<bool()>& state, std::chrono::milliseconds timeout) {
  // Laid out before each look, as the next frame would be, so that the state reads what is shown.
  const bool came = kit::waitUntil(
      [&] {
        kit::simulate::layoutAll();
        return state();
      },
      timeout);
  // A timeout is recorded as a failure here, so callers that ignore the result still leave a trace
  // of it.
  return came || fail("waited " + std::to_string(timeout.count()) + " ms in vain: " + what);
}

kit::View* Walker::waitToSee(const Find& what, std::chrono::milliseconds timeout) {
  kit::View* view = nullptr;
  waitFor(
      what.describe() + " shown", [&] { return (view = find(what)) != nullptr; }, timeout);
  return view;
}

bool Walker::waitForStill(const std::string& what, const std::function<bool()>& quiet) {
  std::string before;
  int unchanged = 0;
  return waitFor(what + " comes to rest", [&] {
    kit::processEventsOnce(20ms);
    kit::simulate::layoutAll();
    std::string now;
    // All windows are dumped, so a change outside the walk's own window also restarts the count.
    for (kit::Window* window : kit::Window::windows()) now += window->dumpTree();
    // Any change or activity sets the count back to zero. The first look normally differs from the
    // empty start and counts 0; three quiet ones then give 1, 2, 3 and end the wait, so four looks
    // are the usual least.
    unchanged = now == before && !busy(*this) && (!quiet || quiet()) ? unchanged + 1 : 0;
    before = std::move(now);
    return unchanged >= kStillLooks;
  });
}

bool Walker::waitForPageLoaded(const std::string& what) {
  kit::WebView* page = nullptr;
  const auto ended = [&] {
    // Looked up at each turn, since the page may appear only later. An outcome is present for
    // failed loads too, so a failure ends this wait at once and is reported below with its reason.
    page = findAs<kit::WebView>(Find::byClass("WebView"));
    return page && page->lastLoadOutcome().has_value();
  };
  if (!waitFor(what + " ends its load", ended, kit::kPageLoadBound)) return false;
  if (const kit::WebLoadOutcome& outcome = *page->lastLoadOutcome(); !outcome) {
    const kit::WebLoadFailure& failure = outcome.error();
    return fail(what + " did not load: " + failure.url + ": " + failure.domain + " " + std::to_string(failure.code) +
                " " + failure.description);
  }
  // Being drawn is required only in a real window; on an offscreen platform a successful load is
  // enough.
  return !inRealWindow() || waitFor(what + " is drawn", [&] {
    page = findAs<kit::WebView>(Find::byClass("WebView"));
    return page && page->showsNativePage();
  });
}

bool Walker::inRealWindow() { return !kit::ui::platformIsOffscreen(); }

bool Walker::alertShown() {
  return !kit::AlertView::visibleAlerts().empty() || !kit::ActionSheet::visibleSheets().empty();
}

bool Walker::noAlertLeft(const std::string& where) {
  bool none = true;
  // At most five rounds, so an alert that keeps coming back cannot hold the walk forever.
  for (int round = 0; round < 5 && alertShown(); ++round) {
    none = false;
    std::string title, answer;
    if (auto alerts = kit::AlertView::visibleAlerts(); !alerts.empty()) {
      kit::AlertView& alert = *alerts.back();
      title = alert.title() + " " + alert.message();
      // The cancel button is preferred as the answer; without one its index is negative and the
      // first button is used.
      answer = alert.buttonTitle(alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex() : 0);
    } else if (auto sheets = kit::ActionSheet::visibleSheets(); !sheets.empty()) {
      kit::ActionSheet& sheet = *sheets.back();
      title = sheet.title();
      answer = sheet.buttonTitle(sheet.cancelButtonIndex() >= 0 ? sheet.cancelButtonIndex() : 0);
    }
    // An alert is a failure even when it can be dismissed: two in turn give two lines, both get
    // closed, and the result is still false.
    fail(where + ": an alert is up: " + title);
    if (!tap(Find::byText(answer))) break;
    kit::processEvents();
  }
  return none;
}

bool Walker::backTo(const Mark& mark, const std::string& what, std::chrono::milliseconds timeout) {
  const auto same = [&] { return topScreen() == mark.screen && bars() == mark.bars; };
  // Polled directly instead of through waitFor, so that one failure is recorded and it tells a
  // wrong screen from the right screen with other bars.
  if (kit::waitUntil(same, timeout)) return true;
  if (topScreen() != mark.screen) return fail(what + ": did not return to the screen it came from");
  return fail(what + ": back with other bars (" + bars().describe() + "; before: " + mark.bars.describe() + ")");
}

void Walker::arrive(const std::string& stop) {
  kit::simulate::layoutAll();
  kit::processEvents();
  // Set before the observer is called, so a failure recorded from within it is already reported as
  // after this stop.
  lastStop_ = stop;
  stops_.push_back(stop);
  kit::ViewController* screen = topScreen();
  if (arrived_) arrived_(stop, screen ? screen->view() : static_cast<kit::View&>(window_));
}

bool Walker::fail(const std::string& what) {
  // Before the first stop a line begins with "start: "; later it reads like "after tablet-home:
  // ...". The constant false lets callers fail and return in one statement.
  const std::string line = (lastStop_.empty() ? std::string("start") : "after " + lastStop_) + ": " + what;
  std::fprintf(stderr, "walk: %s\n", line.c_str());
  failures_.push_back(line);
  return false;
}

}  // namespace walk

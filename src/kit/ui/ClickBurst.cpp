#include "kit/ui/ClickBurst.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Label.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

double intervalSeconds() { return std::chrono::duration<double>(doubleClickInterval()).count(); }

// What a press on `hit` acts on: the outermost control around it (a switch whose own parts move and
// trade places as it turns is one target), else the cell it lies in, else the nearest view that
// recognises gestures, else the view itself.
const View& targetOf(const View& hit) {
  const View* control = nullptr;
  const View* other = nullptr;
  for (const View* v = &hit; v; v = v->superview()) {
    if (dynamic_cast<const Control*>(v)) control = v;
    if (!other && (dynamic_cast<const TableViewCell*>(v) || !v->gestureRecognizers().empty())) other = v;
  }
  return control ? *control : other ? *other : hit;
}

ShownChanges gShownChanges = nullptr;

// Folds `value` into `seed` (the usual mix).
template <typename T>
void mix(std::size_t& seed, const T& value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mixColor(std::size_t& seed, const Color& c) {
  for (double part : {c.r, c.g, c.b, c.a}) mix(seed, part);
}

// What one view shows that a press reads: whether and where it shows, a control's state (its
// highlight left out: that is the press's own), a button's title and picture for that state, a
// label's words and their colour. Pictures loaded into image views are left out: a row whose
// thumbnail arrives is the row the user aimed at.
void mixView(std::size_t& seed, const View& v) {
  mix(seed, v.isHidden());
  mix(seed, v.alpha() > 0);
  for (double part : {v.frame().x(), v.frame().y(), v.frame().width(), v.frame().height(), v.transform().tx,
                      v.transform().ty, v.transform().a, v.transform().d})
    mix(seed, part);
  if (const auto* control = dynamic_cast<const Control*>(&v)) {
    const unsigned state = control->state() & ~ControlState::Highlighted;
    mix(seed, state);
    if (const auto* button = dynamic_cast<const Button*>(&v)) {
      mix(seed, button->titleForState(state));
      mix(seed, static_cast<const void*>(button->imageForState(state).impl()));
    }
  } else if (const auto* label = dynamic_cast<const Label*>(&v)) {
    mix(seed, label->text());
    mixColor(seed, label->textColor());
  }
}

// What a target shows, over it and the views inside it (a cell's or a switch's parts), a bounded
// number of them. A text input's own text and caret are the user's typing, never a change; a web
// page's navigations and loads are.
std::size_t faceOf(const View& target) {
  std::size_t seed = 0;
  if (gShownChanges)
    for (const View* v = &target; v; v = v->superview()) mix(seed, gShownChanges(*v));
  if (dynamic_cast<const TextInput*>(&target)) return seed;
  constexpr int kMostViews = 64;
  int seenViews = 0;
  std::vector<const View*> left{&target};
  while (!left.empty() && seenViews++ < kMostViews) {
    const View* v = left.back();
    left.pop_back();
    mixView(seed, *v);
    for (const auto& child : v->subviews()) left.push_back(child.get());
  }
  return seed;
}

bool sameButMoving(const UnderPointer& a, const UnderPointer& b) {
  UnderPointer still = a;
  still.moving = b.moving;
  return still == b;
}

}  // namespace

void setShownChangesReader(ShownChanges reader) { gShownChanges = reader; }

bool UnderPointer::operator==(const UnderPointer& other) const {
  if (view != other.view || onScreen != other.onScreen || reused != other.reused || moving != other.moving ||
      face != other.face)
    return false;
  return view == nullptr || (alive.alive() && other.alive.alive());
}

UnderPointer underPointerAt(Point screen) {
  UnderPointer under;
  Window* window = ui::touchTargetAt(screen);  // lays the windows out
  const Point local{screen.x - (window ? window->frame().x() : 0), screen.y - (window ? window->frame().y() : 0)};
  const View* hit = window ? window->hitTest(local) : nullptr;
  if (!hit) return under;
  const View& target = targetOf(*hit);
  under.view = &target;
  under.alive = target.lifeGuard().token();
  const Rect inWindow = target.convertRectTo(target.bounds(), nullptr);
  under.onScreen = {inWindow.x() + window->frame().x(), inWindow.y() + window->frame().y(), inWindow.width(),
                    inWindow.height()};
  under.moving = screenInTransition();
  for (const View* v = &target; v; v = v->superview()) {
    under.moving = under.moving || ui::Animator::shared().animating(*v);
    if (const auto* cell = dynamic_cast<const TableViewCell*>(v)) under.reused += cell->reuses();
  }
  under.face = faceOf(target);
  if (!under.moving && screenTransitionEnds() > 0)
    under.screensStillFor = std::max(0.0, ui::now() - screenTransitionEnds());
  return under;
}

ClickBurst::ClickBurst(Look look) : lookAt_(std::move(look)) {}

double ClickBurst::stillEnough(bool laterInBurst) { return (laterInBurst ? 3 : 1) * intervalSeconds(); }

double ClickBurst::longestGap() { return 1.25 * intervalSeconds(); }

bool ClickBurst::continues(Point at, double seconds, bool platformDoubleClick) const {
  if (!pressed_) return false;
  const double sincePrevious = seconds - lastSeconds_;
  // Stamps are whole milliseconds: a press one gap after the last is within it.
  if (sincePrevious < 0 || sincePrevious > longestGap() + 1e-6) return false;
  // The platform measures a double click from the press before.
  return platformDoubleClick || std::hypot(at.x - lastAt_.x, at.y - lastAt_.y) <= doubleClickDistance();
}

void ClickBurst::aimAt(Point at, double seconds) {
  pointerSeen_ = true;
  pressed_ = false;  // a press here is no click of a burst made elsewhere
  aimAt_ = lastAt_ = at;
  aimed_ = lastSeen_ = lookAt_(at);
  stillSince_ = seconds;
}

void ClickBurst::pointerAt(Point at, double seconds) {
  if (!pointerSeen_ || std::hypot(at.x - aimAt_.x, at.y - aimAt_.y) > doubleClickDistance())
    aimAt(at, seconds);
  else
    lastAt_ = at;  // a hand's tremor: still aiming where it came to rest
}

void ClickBurst::userMoved(Point at, double seconds) {
  aimAt(at, seconds);
  userMovedAt_ = seconds;
}

void ClickBurst::seen(const UnderPointer& now, double nowSeconds) {
  const double lookedBefore = lookedAt_;
  lookedAt_ = nowSeconds;
  if (now == lastSeen_) return;
  // The same target, the same face, in the same place, that was moving at the last look and is not
  // now: it came to rest as the screens' move ended, which no look may have seen.
  const bool cameToRest = lastSeen_.moving && !now.moving && sameButMoving(lastSeen_, now);
  lastSeen_ = now;
  stillSince_ = cameToRest ? std::max(lookedBefore, nowSeconds - now.screensStillFor) : nowSeconds;
  // What the user's own wheel or drag is moving under the pointer, the user watches.
  if (const double since = nowSeconds - userMovedAt_; since >= 0 && since <= intervalSeconds()) aimed_ = now;
}

bool ClickBurst::pressActs(Point at, double seconds, double nowSeconds, bool platformDoubleClick) {
  // Stamps that go back are another clock's (a test's own): what was seen on the old one says nothing.
  if (seconds < lastSeconds_ || seconds + 1 < stillSince_ || seconds + 1 < userMovedAt_) {
    pointerSeen_ = pressed_ = false;
    userMovedAt_ = -1e9;
  }
  const bool again = continues(at, seconds, platformDoubleClick);
  // A press away from where the pointer rested came with no move seen (the pointer jumped there): it
  // is aimed at what lies there now.
  if (!pointerSeen_ || std::hypot(at.x - aimAt_.x, at.y - aimAt_.y) > doubleClickDistance()) aimAt(at, seconds);
  const UnderPointer now = lookAt_(at);
  pressed_ = true;
  lastAt_ = at;
  lastSeconds_ = seconds;
  seen(now, nowSeconds);
  if (now.moving) return false;
  const bool acts = now == aimed_ || seconds - stillSince_ >= stillEnough(again) - 1e-6;
  if (acts) aimed_ = now;  // the user aimed at it: a quick press on it again, unchanged, acts too
  return acts;
}

void ClickBurst::look(double nowSeconds) {
  if (pointerSeen_) seen(lookAt_(lastAt_), nowSeconds);
}

}  // namespace kit

#include "kit/ui/ClickBurst.h"

#include <chrono>
#include <cmath>

#include "kit/ui/Animator.h"
#include "kit/ui/Control.h"
#include "kit/ui/Internal.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/TableViewCell.h"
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

}  // namespace

bool UnderPointer::operator==(const UnderPointer& other) const {
  if (view != other.view || onScreen != other.onScreen || reused != other.reused || moving != other.moving)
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
  return under;
}

ClickBurst::ClickBurst(Look look) : lookAt_(std::move(look)) {}

double ClickBurst::stillEnough() { return 3 * intervalSeconds(); }

bool ClickBurst::continues(Point at, double seconds, bool platformDoubleClick) const {
  if (!pressed_) return false;
  const double sincePrevious = seconds - lastSeconds_;
  // Stamps are whole milliseconds: a press one interval after the last is within it.
  if (sincePrevious < 0 || sincePrevious > intervalSeconds() + 1e-6) return false;
  // The platform measures a double click from the press before.
  return platformDoubleClick || std::hypot(at.x - lastAt_.x, at.y - lastAt_.y) <= doubleClickDistance();
}

void ClickBurst::seen(const UnderPointer& now, double nowSeconds) {
  if (now == lastSeen_) return;
  lastSeen_ = now;
  stillSince_ = nowSeconds;
}

bool ClickBurst::pressActs(Point at, double seconds, double nowSeconds, bool platformDoubleClick) {
  const bool again = continues(at, seconds, platformDoubleClick);
  const UnderPointer now = lookAt_(at);
  pressed_ = true;
  lastAt_ = at;
  lastSeconds_ = seconds;
  if (!again) {
    aimed_ = now;
    lastSeen_ = now;
    stillSince_ = seconds;
    return true;
  }
  seen(now, nowSeconds);
  if (now == aimed_) return true;
  return !now.moving && seconds - stillSince_ >= stillEnough();
}

bool ClickBurst::watching(double nowSeconds) const {
  return pressed_ && nowSeconds - lastSeconds_ <= intervalSeconds();
}

void ClickBurst::look(double nowSeconds) {
  if (watching(nowSeconds)) seen(lookAt_(lastAt_), nowSeconds);
}

}  // namespace kit

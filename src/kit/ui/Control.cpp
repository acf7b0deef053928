#include "kit/ui/Control.h"

namespace kit {
namespace {
// How far a finger may stray from a control and still count as on it (the platform's slack).
constexpr double kTrackingSlack = 70;
}  // namespace

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  stateChanged();
}

void Control::setSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  stateChanged();
}

void Control::setHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  stateChanged();
}

unsigned Control::state() const {
  unsigned s = ControlState::Normal;
  if (highlighted_) s |= ControlState::Highlighted;
  if (!enabled_) s |= ControlState::Disabled;
  if (selected_) s |= ControlState::Selected;
  return s;
}

void Control::addAction(ControlEvent event, Action action) {
  actions_.push_back({event, {}, false, std::move(action)});
}

void Control::addAction(ControlEvent event, const LifeGuard& owner, Action action) {
  actions_.push_back({event, owner.token(), true, std::move(action)});
}

void Control::removeAllActions() { actions_.clear(); }

bool Control::hasActions(ControlEvent event) const {
  for (const Entry& e : actions_)
    if (e.event == event) return true;
  return false;
}

void Control::sendActions(ControlEvent event) {
  // An action may remove this control or change its actions: run from a copy, keep self alive.
  auto keep = weak_from_this().lock();
  const std::vector<Entry> copy = actions_;
  for (const Entry& e : copy) {
    if (e.event != event) continue;
    if (e.bound && !e.owner.alive()) continue;
    e.action(*this);
  }
}

bool Control::isTouchInside(Point p) const { return bounds().insetBy(-kTrackingSlack, -kTrackingSlack).contains(p); }

void Control::touchesBegan(const Touch& t) {
  if (!enabled_) {
    // A disabled control lets its touches through to what lies behind it in the chain.
    View::touchesBegan(t);
    return;
  }
  tracking_ = true;
  setHighlighted(true);
  sendActions(ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& t) {
  if (!tracking_) {
    View::touchesMoved(t);
    return;
  }
  const bool inside = isTouchInside(t.locationIn(this));
  setHighlighted(inside);
  sendActions(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
  if (!tracking_) {
    View::touchesEnded(t);
    return;
  }
  tracking_ = false;
  setHighlighted(false);
  sendActions(isTouchInside(t.locationIn(this)) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touch& t) {
  if (!tracking_) {
    View::touchesCancelled(t);
    return;
  }
  tracking_ = false;
  setHighlighted(false);
  sendActions(ControlEvent::TouchCancel);
}

void Control::describe(std::string& out) const {
  if (selected_) out += " selected";
  if (!enabled_) out += " disabled";
}

}  // namespace kit

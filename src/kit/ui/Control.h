#pragma once
// The base of buttons, page controls, switches and text fields: enabled, selected and highlighted
// states, touch tracking, and actions run for control events.

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

enum class ControlEvent : std::uint32_t {
  TouchDown = 1u << 0,
  TouchDragInside = 1u << 2,
  TouchDragOutside = 1u << 3,
  TouchUpInside = 1u << 6,
  TouchUpOutside = 1u << 7,
  TouchCancel = 1u << 8,
  ValueChanged = 1u << 12,
  EditingDidBegin = 1u << 16,
  EditingChanged = 1u << 17,
  EditingDidEnd = 1u << 18,
  EditingDidEndOnExit = 1u << 19,
};

// Bit set of control states, as used for per-state titles and pictures.
namespace ControlState {
inline constexpr unsigned Normal = 0;
inline constexpr unsigned Highlighted = 1u << 0;
inline constexpr unsigned Disabled = 1u << 1;
inline constexpr unsigned Selected = 1u << 2;
}  // namespace ControlState

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(const Rect& frame = {});

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on);
  unsigned state() const;

  // Runs `action` whenever `event` happens. An action that calls into an object that may die first
  // should capture that object's LifeGuard token (see Guarded).
  void addAction(ControlEvent event, Action action);
  // The same, dropped once `owner` is gone.
  void addAction(ControlEvent event, const LifeGuard& owner, Action action);
  void removeAllActions();
  void sendActions(ControlEvent event);
  bool hasActions(ControlEvent event) const;

  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;
  void describe(std::string& out) const override;

 protected:
  virtual void stateChanged() { setNeedsDisplay(); }
  // Whether a touch at `p` (own coordinates) still counts as inside while tracking.
  bool isTouchInside(Point p) const;

 private:
  struct Entry {
    ControlEvent event;
    LifeToken owner;
    bool bound;
    Action action;
  };
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::vector<Entry> actions_;
};

}  // namespace kit

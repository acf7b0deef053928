#include "kit/ui/PressHold.h"

#include <algorithm>
#include <vector>

#include "kit/Clock.h"
#include "kit/LifeGuard.h"
#include "kit/ui/ScreenChange.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

struct Hold {
  const View* view;
  LifeToken alive;  // the view's: a held view that is gone holds nothing, nor does a new one at its address
  Clock::TimePoint until;
};

std::vector<Hold>& holds() {
  static std::vector<Hold> all;
  return all;
}

// Drops the holds that have ended or whose view is gone, so the list stays as short as what is shown.
void forgetEnded(Clock::TimePoint now) {
  std::erase_if(holds(), [now](const Hold& h) { return !h.alive.alive() || now >= h.until; });
}

}  // namespace

void holdPressesAfterShowing(const View& view) {
  const Clock::TimePoint now = kit::now();
  forgetEnded(now);
  std::erase_if(holds(), [&view](const Hold& h) { return h.view == &view; });
  holds().push_back({&view, view.lifeGuard().token(), now + doubleClickInterval()});
  noteShownChanged();  // a chooser a screen shows of its own is a change on screen too
}

bool pressesHeld(const View& view, Clock::TimePoint pressedAt) {
  forgetEnded(std::min(pressedAt, kit::now()));
  for (const View* v = &view; v; v = v->superview())
    if (std::ranges::any_of(holds(), [v, pressedAt](const Hold& h) { return h.view == v && pressedAt < h.until; }))
      return true;
  return false;
}

bool pressesHeld(const View& view) { return pressesHeld(view, kit::now()); }

bool anyPressesHeld() {
  forgetEnded(kit::now());
  return !holds().empty();
}

}  // namespace kit

#include "kit/ui/ScreenChange.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kit/ui/Internal.h"

namespace kit {
namespace {
unsigned long gGeneration = 0;
double gTransitionEnds = 0;  // on the animation clock (kit::ui::now())
// Longer than any screen's move: an end further off than this was noted on another clock (a test's
// animation clock put in or taken out since) and holds nothing.
constexpr double kLongestTransition = 2;

std::vector<std::function<void()>>& shownListeners() {
  static std::vector<std::function<void()>> listeners;
  return listeners;
}
}  // namespace

unsigned long shownGeneration() { return gGeneration; }

void noteShownChanged() {
  ++gGeneration;
  for (const auto& listener : shownListeners()) listener();
}

void onShownChanged(std::function<void()> listener) { shownListeners().push_back(std::move(listener)); }

void noteScreenTransition(double seconds) {
  if (seconds <= 0) return;
  gTransitionEnds = std::max(gTransitionEnds, ui::now() + seconds);
}

bool screenInTransition() {
  const double now = ui::now();
  if (gTransitionEnds - now > kLongestTransition) gTransitionEnds = 0;
  return now < gTransitionEnds;
}

double screenTransitionEnds() { return gTransitionEnds; }

}  // namespace kit

// The phone route. Each part starts and ends on the home tab's root with nothing presented, so that a
// part that fails leaves the next one a known place to start from.

#include "app/walk/PhoneWalk.h"

#include "app/walk/Walker.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "ui/GuideViewController.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace walk {
namespace {

using namespace std::chrono_literals;

// The guide: paged by a drag to its last page, left by its end button; then the update offer over
// the home screen, declined.
bool firstStart(Walker& w) {
  auto* guide = w.waitForScreen<GuideViewController>("the first-run guide");
  if (!guide) return false;
  w.arrive("guide");
  if (!w.drag(guide->scrollView(), -200, 0, "the guide's pages")) return false;
  if (!w.waitFor("the guide's last page", [&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }))
    return false;
  if (!guide->endButton() || !w.tap(*guide->endButton(), "the guide's end button")) return false;
  if (w.waitToSee(Find::byText("取消"), 15s)) {
    w.arrive("update-alert");
    if (!w.tap(Find::byText("取消"))) return false;
    if (!w.waitFor("the update offer goes", [] { return !Walker::alertShown(); })) return false;
  }
  return true;
}

MainViewController* homeRoot(Walker& w) {
  return w.waitForScreen<MainViewController>("the home screen", 15s);
}

bool home(Walker& w) {
  auto* home = homeRoot(w);
  if (!home || !w.waitFor("the home screen's recipes", [&] { return home->numberShown() > 0; }, 15s)) return false;
  w.settle(1500ms);  // the first page's pictures
  w.arrive("home");
  return true;
}

}  // namespace

bool walkPhone(Walker& w) {
  const std::size_t before = w.failures().size();
  if (firstStart(w)) {
  }
  home(w);
  return w.failures().size() == before;
}

}  // namespace walk

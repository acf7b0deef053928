#include "walk/FirstStart.h"

#include "ui/GuideViewController.h"

namespace walk {

bool firstStart(Walker& w, const std::string& stopPrefix, double pageDrag) {
  auto* guide = w.waitForScreen<GuideViewController>("the first-run guide");
  if (!guide) return false;
  w.arrive(stopPrefix + "guide");
  if (!w.drag(guide->scrollView(), -pageDrag, 0, "the guide's pages")) return false;
  if (!w.waitFor("the guide's last page",
                 [&] { return guide->allPageViewed() && !guide->scrollView().isDecelerating(); }))
    return false;
  if (!guide->endButton() || !w.tap(*guide->endButton(), "the guide's end button")) return false;
  if (w.waitToSee(Find::byText("取消"))) {
    w.arrive(stopPrefix + "update-alert");
    if (!w.tap(Find::byText("取消"))) return false;
    if (!w.waitFor("the update offer goes", [] { return !Walker::alertShown(); })) return false;
  }
  return true;
}

}  // namespace walk

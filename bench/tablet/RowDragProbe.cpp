// lumora-row-drag-probe: the real app on the tablet (launch pause off, online to the recipe stand-in
// the bench runs or offline as the bench says, its home's list and pictures in the disk cache as an
// earlier run leaves them), for lumora_bench_row_drag to drag the home's row as a user does. Once the row has been walked along (a card loads its picture when it first comes into
// view), every card shows its picture and the screen is still, it tells the bench where
// the row is and then each frame on the display (bench/tablet/DragProbe.h), until it is killed.
// Usage: lumora-row-drag-probe (in a real X display, in a scratch LUMORA_HOME, fd 3 open)

#include <cstdio>
#include <memory>

#include "DragProbe.h"
#include "HomeRowFixture.h"
#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "tablet/shell/LeveyTabBarController.h"
#include "walk/Walker.h"

namespace {

// The guide and the push question already answered, as on any launch after the first.
bool seedHome() {
  bench::homerow::fillCache();
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  defaults.set("showGuideView", false);
  defaults.set("apns-open", false);
  return defaults.synchronize().has_value();
}

MainViewController_iPad* tabletHome(app::AppDelegate& delegate) {
  LeveyTabBarController* tabs = delegate.leveyTabBarController();
  if (!tabs || tabs->viewControllers().empty()) return nullptr;
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->viewControllers().front().get());
  return nav && !nav->viewControllers().empty()
             ? dynamic_cast<MainViewController_iPad*>(nav->viewControllers().front().get())
             : nullptr;
}

// The top-level Qt window on show: the desktop window.
QWidget* desktopWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Application application(argc, argv);
  application.setOptions({.idiom = kit::Idiom::Tablet});
  if (!seedHome()) return std::fprintf(stderr, "lumora-row-drag-probe: the home could not be seeded\n"), 1;
  auto delegate = std::make_shared<app::AppDelegate>();
  application.launch(delegate);
  walk::Walker w(*delegate->window());
  MainViewController_iPad* home = nullptr;
  // The fresh list replaces the cached one first, then the row is walked.
  if (!w.waitFor("the tablet home", [&] { return (home = tabletHome(*delegate)) != nullptr; }) ||
      !w.waitForStill("the tablet home's fresh list") || !bench::homerow::walkRowUntilEveryPictureShows(*home)) {
    std::fprintf(stderr, "lumora-row-drag-probe: the home's cards did not all show their pictures\n");
    return 1;
  }
  QWidget* window = desktopWindow();
  // Offline the home says so in an alert over the screen: the user answers it before dragging.
  for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  if (!w.waitForStill("the tablet home") || !window) return 1;
  const kit::ScrollView& row = home->scrollView();
  const kit::Rect inWindow = row.convertRectTo(row.bounds(), nullptr);
  const kit::Point windowAt = delegate->window()->frame().origin;
  const kit::Rect onScreen{inWindow.x() + windowAt.x, inWindow.y() + windowAt.y, inWindow.width(), inWindow.height()};
  const bench::drag::FrameReporter frames;
  bench::drag::announce(*window, QRectF(onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height()).toRect());
  return kit::runEventLoop();
}

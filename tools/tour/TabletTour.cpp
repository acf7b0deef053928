#include "tour/TabletTour.h"

#include <cstdio>
#include <string>

#include "app/AppDelegate.h"
#include "tour/PagesDrawn.h"
#include "walk/TabletWalk.h"
#include "walk/Walker.h"
#include "kit/ui/Application.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/Window.h"

namespace tour {

int tourTablet(app::AppDelegate& delegate, const std::filesystem::path& out) {
  if (!delegate.window()) {
    std::fprintf(stderr, "lumora-tour: the tablet app has no window\n");
    return 1;
  }
  int unwritten = 0;
  // The picture is the whole screen, as the user sees it at the stop: bars, popovers and alerts. The
  // partners' log-in pages are web pages the display draws, so in a real window those are read back
  // from it.
  walk::Walker walker(*delegate.window(), [&](const std::string& stop, kit::View&) {
    const std::string path = (out / (stop + ".png")).string();
    const bool webPage = stop.find("login") != std::string::npos;
    const bool ok =
        webPage && walk::Walker::inRealWindow() ? grabWhenPagesShow(walker, path) : kit::Screen::snapshot(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    unwritten += ok ? 0 : 1;
  });
  walk::walkTablet(walker);
  return unwritten + static_cast<int>(walker.failures().size());
}

}  // namespace tour

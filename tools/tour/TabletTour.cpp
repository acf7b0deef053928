#include "app/TabletTour.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/walk/TabletWalk.h"
#include "app/walk/Walker.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

namespace tour {
namespace {

using namespace std::chrono_literals;

std::vector<kit::WebView*> shownPages(const walk::Walker& walker) {
  std::vector<kit::WebView*> pages;
  for (kit::View* view : walker.findAll(walk::Find::byClass("WebView")))
    if (auto* page = dynamic_cast<kit::WebView*>(view)) pages.push_back(page);
  return pages;
}

// Waits until every web page on show has loaded and then drawn: a page that has loaded may not have
// painted yet, so each is asked for its next frame but one, which comes after the loaded content
// has been painted. Both waits are bounded; one in vain counts against the tour.
void waitForPagesDrawn(walk::Walker& walker) {
  walker.waitFor("the log-in page loads", [&] {
    for (const kit::WebView* page : shownPages(walker))
      if (page->isLoading() || page->currentUrl().empty()) return false;
    return true;
  }, 15s);
  const auto pages = shownPages(walker);
  auto drawn = std::make_shared<std::size_t>(0);
  for (kit::WebView* page : pages)
    page->evaluateJavaScript("requestAnimationFrame(() => requestAnimationFrame(() => { window.lumoraDrawn = true; })); 0",
                             [](const std::string&) {});
  // Asked again until each answers that it has drawn.
  auto asked = std::make_shared<std::vector<bool>>(pages.size(), false);
  walker.waitFor("the log-in page draws", [&] {
    if (*drawn == pages.size()) return true;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if ((*asked)[i]) continue;
      (*asked)[i] = true;
      pages[i]->evaluateJavaScript("window.lumoraDrawn === true", [drawn, asked, i](const std::string& answer) {
        if (answer == "true") ++*drawn;
        else (*asked)[i] = false;
      });
    }
    return false;
  }, 10s);
}

}  // namespace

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
    if (webPage && walk::Walker::inRealWindow()) waitForPagesDrawn(walker);
    const bool ok = webPage && walk::Walker::inRealWindow() ? kit::Screen::grabShown(path) : kit::Screen::snapshot(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    unwritten += ok ? 0 : 1;
  });
  walk::walkTablet(walker);
  return unwritten + static_cast<int>(walker.failures().size());
}

}  // namespace tour

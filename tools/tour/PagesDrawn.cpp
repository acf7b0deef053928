#include "tour/PagesDrawn.h"

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/WebView.h"
#include "walk/Walker.h"

namespace tour {
namespace {

std::vector<kit::WebView*> shownPages(const walk::Walker& walker) {
  std::vector<kit::WebView*> pages;
  for (kit::View* view : walker.findAll(walk::Find::byClass("WebView")))
    if (auto* page = dynamic_cast<kit::WebView*>(view)) pages.push_back(page);
  return pages;
}

}  // namespace

void waitForPagesDrawn(walk::Walker& walker) {
  walker.waitFor("the web page loads", [&] {
    for (const kit::WebView* page : shownPages(walker))
      if (page->isLoading() || page->currentUrl().empty()) return false;
    return true;
  });
  const auto pages = shownPages(walker);
  auto drawn = std::make_shared<std::size_t>(0);
  for (kit::WebView* page : pages)
    page->evaluateJavaScript(
        "requestAnimationFrame(() => requestAnimationFrame(() => { window.lumoraDrawn = true; })); 0",
        [](const std::string&) {});
  // Asked again until each answers that it has drawn.
  auto asked = std::make_shared<std::vector<bool>>(pages.size(), false);
  walker.waitFor("the web page draws", [&] {
    if (*drawn == pages.size()) return true;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if ((*asked)[i]) continue;
      (*asked)[i] = true;
      pages[i]->evaluateJavaScript("window.lumoraDrawn === true", [drawn, asked, i](const std::string& answer) {
        if (answer == "true")
          ++*drawn;
        else
          (*asked)[i] = false;
      });
    }
    return false;
  });
}

}  // namespace tour

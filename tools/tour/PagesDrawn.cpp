#include "tour/PagesDrawn.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/Files.h"
#include "kit/Image.h"
#include "kit/ui/ScreenGrab.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"
#include "walk/Walker.h"

namespace tour {
namespace {

std::vector<kit::WebView*> shownPages(const walk::Walker& walker) {
  std::vector<kit::WebView*> pages;
  for (kit::View* view : walker.findAll(walk::Find::byClass("WebView")))
    if (auto* page = dynamic_cast<kit::WebView*>(view)) pages.push_back(page);
  return pages;
}

// Whether the picture of the window shows more than one colour where `page` lies: a page on the
// display shows its text over its ground, where one the display has not drawn yet is blank.
bool pageShowsIn(const kit::Image& picture, const kit::WebView& page, double pointsWide) {
  const double scale = picture.width() / pointsWide;
  const kit::Rect where = page.convertRectTo(page.bounds(), nullptr);
  const int left = std::max(0, static_cast<int>(where.x() * scale));
  const int top = std::max(0, static_cast<int>(where.y() * scale));
  const int right = std::min(picture.width(), static_cast<int>(where.maxX() * scale));
  const int bottom = std::min(picture.height(), static_cast<int>(where.maxY() * scale));
  if (left >= right || top >= bottom) return false;
  const std::vector<std::uint32_t> pixels = picture.premultipliedPixels();
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * picture.width() + x]; };
  const std::uint32_t ground = at(left, top);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (at(x, y) != ground) return true;
  return false;
}

}  // namespace

void waitForPagesDrawn(walk::Walker& walker) {
  // A loaded page is drawn by a native page over the window, shown after a paint of the view that
  // holds it: until then the display shows the view's own blank ground.
  walker.waitFor("the web page loads and shows", [&] {
    for (const kit::WebView* page : shownPages(walker))
      if (page->isLoading() || page->currentUrl().empty() || !page->showsNativePage()) return false;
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

bool grabWhenPagesShow(walk::Walker& walker, const std::string& path) {
  waitForPagesDrawn(walker);
  // The engine has drawn; the display may still show the page's place blank for a frame or two.
  bool written = false;
  walker.waitFor("the web page shows on the display", [&] {
    written = kit::Screen::grabShown(path);
    if (!written) return true;  // nothing to wait for: the caller tells the failure
    const auto bytes = kit::files::readAll(path);
    if (!bytes) return false;
    const auto picture = kit::Image::decode(*bytes);
    if (!picture || picture->isNull()) return false;
    const double pointsWide = walker.window().bounds().width();
    for (const kit::WebView* page : shownPages(walker))
      if (!pageShowsIn(*picture, *page, pointsWide)) return false;
    return true;
  });
  return written;
}

}  // namespace tour

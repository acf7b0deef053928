#pragma once
// A press on a web page acts only on what the page has shown, unchanged, for the desktop's
// double-click interval (kit/ui/ClickBurst.h): a page that has just loaded takes no click yet. A test
// that clicks into a page it has just opened lets the page stand still that long first, as a user
// who looks at what came before clicking does. Header only: for programs that open web pages.

#include <chrono>

#include "kit/Clock.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/WebView.h"
#include "support/Spin.h"

namespace testsupport {

// Runs the loop until `page` has shown no change (no load started or ended) for the interval.
[[nodiscard]] inline bool pageStoodStill(const kit::WebView& page) {
  unsigned long changes = page.pageChanges();
  auto since = std::chrono::steady_clock::now();
  const auto still = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kit::doubleClickInterval()) +
                     std::chrono::milliseconds(50);
  return spinUntil([&] {
    if (page.pageChanges() != changes) {
      changes = page.pageChanges();
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since >= still;
  });
}

}  // namespace testsupport

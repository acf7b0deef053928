#pragma once
// Waiting for a web page in a test: for its load to end, loaded or failed. A failed load fails the
// wait at once with the engine's reason, and a slow one (the first page starts the web engine,
// which a busy machine takes minutes over) is waited for up to kit::kPageLoadBound, which only a
// load that never ends pays.

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kit/ui/WebView.h"
#include "support/Spin.h"

namespace testsupport {

// Waits until `page()` gives a web view whose last load has ended (asked again at each look: the
// page may not be made yet) and says how it ended: a success, or a failure naming the failed load's
// code and reason, or the bound passed with no load ended.
[[nodiscard]] inline ::testing::AssertionResult pageLoaded(const std::function<kit::WebView*()>& page,
                                                           std::chrono::milliseconds bound = kit::kPageLoadBound) {
  kit::WebView* web = nullptr;
  if (!spinUntil(
          [&] {
            web = page();
            return web && web->lastLoadOutcome().has_value();
          },
          bound))
    return ::testing::AssertionFailure() << "no page load ended within " << bound.count() << " ms"
                                         << (web ? " (at " + web->currentUrl() + ")" : std::string(" (no page)"));
  if (*web->lastLoadOutcome()) return ::testing::AssertionSuccess();
  const kit::WebLoadFailure& failure = web->lastLoadOutcome()->error();
  return ::testing::AssertionFailure() << "the page " << failure.url << " failed to load: " << failure.domain << " "
                                       << failure.code << " " << failure.description;
}

}  // namespace testsupport

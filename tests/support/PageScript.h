#pragma once
// Scripting a web page from a test: what the user would type into a partner's log-in page, and what
// a page shows.

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kit/ui/WebView.h"
#include "support/Spin.h"

namespace testsupport {

// Runs `script` in the page and gives its result, or "<none>" (with a test failure) when the page
// gives none within `wait`.
inline std::string evaluatePage(kit::WebView& web, const std::string& script,
                                std::chrono::milliseconds wait = kit::kWaitBound) {
  std::optional<std::string> result;
  web.evaluateJavaScript(script, [&](const std::string& r) { result = r; });
  EXPECT_TRUE(spinUntil([&] { return result.has_value(); }, wait)) << "the page gave no answer to: " << script;
  return result.value_or("<none>");
}

// Where the page shows its element `id`: the centre of its box in the web view's points (the page is
// not zoomed), the point a user clicks; (-1, -1) when the page gives no box.
inline kit::Point elementCentre(kit::WebView& web, const std::string& id) {
  const std::string at = evaluatePage(web, "var r = document.getElementById('" + id +
                                               "').getBoundingClientRect();"
                                               "(r.left + r.width / 2) + ' ' + (r.top + r.height / 2)");
  kit::Point centre{-1, -1};
  std::istringstream(at) >> centre.x >> centre.y;
  return centre;
}

// Fills a partner's log-in form with the stand-ins' sample account and presses `choice` ("allow" or
// "cancel").
inline void submitPartnerLogIn(kit::WebView& web, const std::string& choice,
                               std::chrono::milliseconds wait = kit::kWaitBound) {
  evaluatePage(web,
               "document.getElementById('account').value='lumora-test';"
               "document.getElementById('password').value='lumora-pass';"
               "document.getElementById('" +
                   choice + "').click();'sent'",
               wait);
}

}  // namespace testsupport

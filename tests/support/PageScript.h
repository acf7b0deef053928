#pragma once
// Scripting a web page from a test: what the user would type into a partner's log-in page, and what
// a page shows.

#include <chrono>
#include <optional>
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

/*
 * Reports this build's version and store page address, and decides which addresses may be handed
 * to the desktop's opener. The update check asks for that decision when it parses an offer and
 * again at the click.
 */
#include "app/AppInfo.h"

#include <algorithm>
#include <cctype>

#include "net/NetSettings.h"

#ifndef LUMORA_BUNDLE_VERSION
#define LUMORA_BUNDLE_VERSION "0"
#endif

namespace app {

std::string bundleVersion() { return LUMORA_BUNDLE_VERSION; }

std::string storePageUrl() { return net::settings::storePage.string(); }

bool isOpenableUpdateUrl(const std::string& url) {
  if (url.empty()) return false;
  if (url == storePageUrl()) return true;
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool web = lower.starts_with("http://") || lower.starts_with("https://");
  // A web address has a host after the scheme; control characters never belong in one.
  const std::size_t hostStart = url.find("//") + 2;
  const bool hasHost = hostStart < url.size() && url[hostStart] != '/';
  const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  return web && hasHost && clean;
}

}  // namespace app

#pragma once
// Facts about this build of the app and the addresses it opens outside itself.

#include <string>

namespace app {

// The bundle version the update check and the push-token upload send ("CFBundleVersion").
std::string bundleVersion();
// The product's store page (setting "app.store_page").
std::string storePageUrl();
// Whether the app may hand `url` to the desktop's opener on a service's word: web addresses only,
// or the configured store page.
bool isOpenableUpdateUrl(const std::string& url);

}  // namespace app

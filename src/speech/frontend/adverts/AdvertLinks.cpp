/*
 * Passes an advert link to the shared application once its scheme is accepted; without an
 * application the result is false.
 */
#include "kit/Log.h"
#include "kit/ui/Application.h"
#include "speech/frontend/adverts/AdvertiseData.h"

bool openAdvertUrl(const std::string& url) {
  if (!isOpenableAdvertUrl(url)) {
    kit::log(kit::LogLevel::Warning, "advert link not opened: not an http or https address");
    return false;
  }
  auto* app = kit::Application::shared();
  return app && app->openUrl(url);
}

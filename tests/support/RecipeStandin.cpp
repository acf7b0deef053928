#include "support/RecipeStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {

RecipeStandin::RecipeStandin() : service_(std::make_unique<standins::recipe::RecipeService>()) {
  if (!service_->start(0, 0)) {
    ADD_FAILURE() << "the recipe stand-in could not bind loopback ports";
    return;
  }
  kit::Settings::setOverride("recipe.host_wifi", wifiHost());
  kit::Settings::setOverride("recipe.host_wwan", wwanHost());
  // The community's hosts are served by the same stand-in.
  kit::Settings::setOverride("vanu.api_host", wifiHost());
  kit::Settings::setOverride("vanu.blog_host", wifiHost());
}

RecipeStandin::~RecipeStandin() {
  service_->stop();
  kit::Settings::clearOverride("recipe.host_wifi");
  kit::Settings::clearOverride("recipe.host_wwan");
  kit::Settings::clearOverride("vanu.api_host");
  kit::Settings::clearOverride("vanu.blog_host");
}

std::string RecipeStandin::wifiHost() const { return "127.0.0.1:" + std::to_string(service_->wifiPort()); }
std::string RecipeStandin::wwanHost() const { return "127.0.0.1:" + std::to_string(service_->wwanPort()); }

std::string RecipeStandin::url(const std::string& path, bool wwan) const {
  return "http://" + (wwan ? wwanHost() : wifiHost()) + standins::recipe::kPathPrefix + path;
}

}  // namespace testsupport

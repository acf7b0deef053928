#include "support/RecipeStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {

RecipeStandin::RecipeStandin() : service_(std::make_unique<standins::recipe::RecipeService>()) {
    // One second: short, so that stopping at the end of a test hardly waits, but not zero: with zero
    // the server drops every connection whose request has not arrived at the very moment it looks,
    // and a loaded machine then sees "Empty reply from server" for requests that were on their way.
    service_->setKeepAliveSeconds(1);
    if (!service_->start(0, 0)) {
        ADD_FAILURE() << "the recipe stand-in could not bind loopback ports";
        return;
    }
    kit::Settings::setOverride("recipe.host_wifi", wifiHost());
    kit::Settings::setOverride("recipe.host_wwan", wwanHost());
}

RecipeStandin::~RecipeStandin() {
    service_->stop();
    kit::Settings::clearOverride("recipe.host_wifi");
    kit::Settings::clearOverride("recipe.host_wwan");
}

std::string RecipeStandin::wifiHost() const { return "127.0.0.1:" + std::to_string(service_->wifiPort()); }
std::string RecipeStandin::wwanHost() const { return "127.0.0.1:" + std::to_string(service_->wwanPort()); }

std::string RecipeStandin::url(const std::string& path, bool wwan) const {
    return "http://" + (wwan ? wwanHost() : wifiHost()) + standins::recipe::kPathPrefix + path;
}

}  // namespace testsupport

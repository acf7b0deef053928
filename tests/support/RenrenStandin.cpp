#include "support/RenrenStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {
namespace {
constexpr const char* kLoopbackUrlSettings[] = {"renren.api_base_url", "renren.oauth_base_url",
                                                "renren.graph_base_url"};
}

RenrenStandin::RenrenStandin() : service_(std::make_unique<standins::renren::RenrenService>()) {
  if (!service_->start(0)) {
    ADD_FAILURE() << "the Renren stand-in could not bind a loopback port";
    return;
  }
  for (const char* key : kLoopbackUrlSettings) kit::Settings::setOverride(key, oauthBaseUrl());
  kit::Settings::setOverride("renren.widget_base_url", widgetBaseUrl());
}

RenrenStandin::~RenrenStandin() {
  service_->stop();
  for (const char* key : kLoopbackUrlSettings) kit::Settings::clearOverride(key);
  kit::Settings::clearOverride("renren.widget_base_url");
}

std::string RenrenStandin::oauthBaseUrl() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

std::string RenrenStandin::widgetBaseUrl() const { return "http://localhost:" + std::to_string(service_->port()); }

}  // namespace testsupport

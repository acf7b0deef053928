#include "support/SinaStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {

SinaStandin::SinaStandin() : service_(std::make_unique<standins::sina::SinaService>()) {
  if (!service_->start(0)) {
    ADD_FAILURE() << "the Sina Weibo stand-in could not bind a loopback port";
    return;
  }
  kit::Settings::setOverride("sina.open_platform_url", baseUrl());
}

SinaStandin::~SinaStandin() {
  service_->stop();
  kit::Settings::clearOverride("sina.open_platform_url");
}

std::string SinaStandin::baseUrl() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

}  // namespace testsupport

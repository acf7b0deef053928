#include "support/TencentStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {
namespace {
constexpr const char* kHostSettings[] = {"tencentweibo.open_host", "tencentweibo.geocode_host"};
}

TencentStandin::TencentStandin() : service_(std::make_unique<standins::tencent::TencentService>()) {
  if (!service_->start(0)) {
    ADD_FAILURE() << "the Tencent Weibo stand-in could not bind a loopback port";
    return;
  }
  for (const char* key : kHostSettings) kit::Settings::setOverride(key, baseUrl());
}

TencentStandin::~TencentStandin() {
  service_->stop();
  for (const char* key : kHostSettings) kit::Settings::clearOverride(key);
}

}  // namespace testsupport

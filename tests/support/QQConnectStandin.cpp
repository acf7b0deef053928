#include "support/QQConnectStandin.h"

#include <gtest/gtest.h>

#include "kit/Settings.h"

namespace testsupport {

QQConnectStandin::QQConnectStandin() : service_(std::make_unique<standins::qqconnect::QQConnectService>()) {
  if (!service_->start(0)) {
    ADD_FAILURE() << "the QQ Connect stand-in could not bind a loopback port";
    return;
  }
  pointSettingsHere();
}

void QQConnectStandin::pointSettingsHere() {
  kit::Settings::setOverride("qqconnect.open_api_base_url", baseUrl() + "/echo/");
  kit::Settings::setOverride("qqconnect.statistics_host", baseUrl());
  kit::Settings::setOverride("qqconnect.report_host", baseUrl());
  kit::Settings::setOverride("qqconnect.policy_host", baseUrl());
  kit::Settings::setOverride("qqconnect.story_host", baseUrl());
}

void QQConnectStandin::pointOpenApiHere() {
  kit::Settings::setOverride("qqconnect.open_api_base_url", baseUrl() + "/");
}

void QQConnectStandin::pointLogInPageHere() {
  kit::Settings::setOverride("qqconnect.oauth_base_url", baseUrl() + "/oauth2.0/");
}

QQConnectStandin::~QQConnectStandin() {
  service_->stop();
  for (const char* key : {"qqconnect.open_api_base_url", "qqconnect.oauth_base_url"}) kit::Settings::clearOverride(key);
  for (const char* key :
       {"qqconnect.statistics_host", "qqconnect.report_host", "qqconnect.policy_host", "qqconnect.story_host"})
    kit::Settings::clearOverride(key);
}

std::string QQConnectStandin::baseUrl() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

std::string QQConnectStandin::echoUrl(const std::string& path) const { return baseUrl() + "/echo/" + path; }

}  // namespace testsupport

#pragma once
// The QQ Connect stand-in run in-process on an ephemeral loopback port, with the Open API base URL
// ("http://127.0.0.1:PORT/echo/"), the statistics, report and policy hosts pointing at it for the
// harness's lifetime.

#include <memory>
#include <string>

#include "qq-connect/QQConnectService.h"

namespace testsupport {

class QQConnectStandin {
 public:
  QQConnectStandin();  // fails the current test (ADD_FAILURE) when the port cannot be bound
  ~QQConnectStandin();
  QQConnectStandin(const QQConnectStandin&) = delete;
  QQConnectStandin& operator=(const QQConnectStandin&) = delete;

  standins::qqconnect::QQConnectService& service() { return *service_; }
  standins::RequestLog& requests() { return service_->requests(); }
  standins::Misbehaviours& misbehaviour() { return service_->misbehaviour(); }

  // Points the settings at the stand-in again (after a fixture cleared the overrides).
  void pointSettingsHere();
  // The Open API base at the stand-in's own API routes instead of its echo.
  void pointOpenApiHere();
  // The client's log-in page (its web view's OAuth pages) at the stand-in's.
  void pointLogInPageHere();

  std::string baseUrl() const;                         // "http://127.0.0.1:PORT"
  std::string echoUrl(const std::string& path) const;  // baseUrl() + "/echo/" + path

 private:
  std::unique_ptr<standins::qqconnect::QQConnectService> service_;
};

}  // namespace testsupport

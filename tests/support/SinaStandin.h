#pragma once
// The Sina Weibo stand-in run in-process on an ephemeral loopback port, with the setting
// "sina.open_platform_url" pointing at it for the harness's lifetime.

#include <memory>
#include <string>

#include "sina/SinaService.h"

namespace testsupport {

class SinaStandin {
 public:
  SinaStandin();  // fails the current test (ADD_FAILURE) when the port cannot be bound
  ~SinaStandin();
  SinaStandin(const SinaStandin&) = delete;
  SinaStandin& operator=(const SinaStandin&) = delete;

  standins::sina::SinaService& service() { return *service_; }
  standins::RequestLog& requests() { return service_->requests(); }
  standins::Misbehaviours& misbehaviour() { return service_->misbehaviour(); }

  std::string baseUrl() const;  // "http://127.0.0.1:PORT"

 private:
  std::unique_ptr<standins::sina::SinaService> service_;
};

}  // namespace testsupport

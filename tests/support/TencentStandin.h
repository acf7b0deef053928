#pragma once
// The Tencent Weibo stand-in run in-process on an ephemeral loopback port, with the client's host
// settings (open platform, reverse geocoding) pointing at it for the harness's lifetime.

#include <memory>
#include <string>

#include "tencent/TencentService.h"

namespace testsupport {

class TencentStandin {
 public:
  TencentStandin();  // fails the current test (ADD_FAILURE) when the port cannot be bound
  ~TencentStandin();
  TencentStandin(const TencentStandin&) = delete;
  TencentStandin& operator=(const TencentStandin&) = delete;

  standins::tencent::TencentService& service() { return *service_; }
  standins::RequestLog& requests() { return service_->requests(); }
  standins::Misbehaviours& misbehaviour() { return service_->misbehaviour(); }
  std::string baseUrl() const { return service_->baseUrl(); }

 private:
  std::unique_ptr<standins::tencent::TencentService> service_;
};

}  // namespace testsupport

#pragma once
// The Renren stand-in run in-process on an ephemeral loopback port, with the Renren base-URL
// settings pointing at it for the harness's lifetime: the API, OAuth and graph hosts as
// "127.0.0.1", the widget host as "localhost" (two names, so that their cookies differ).

#include <memory>
#include <string>

#include "renren/RenrenService.h"

namespace testsupport {

class RenrenStandin {
 public:
  RenrenStandin();  // fails the current test (ADD_FAILURE) when the port cannot be bound
  ~RenrenStandin();
  RenrenStandin(const RenrenStandin&) = delete;
  RenrenStandin& operator=(const RenrenStandin&) = delete;

  standins::renren::RenrenService& service() { return *service_; }
  standins::RequestLog& requests() { return service_->requests(); }
  standins::Misbehaviours& misbehaviour() { return service_->misbehaviour(); }

  std::string oauthBaseUrl() const;   // "http://127.0.0.1:PORT"
  std::string widgetBaseUrl() const;  // "http://localhost:PORT"

 private:
  std::unique_ptr<standins::renren::RenrenService> service_;
};

}  // namespace testsupport

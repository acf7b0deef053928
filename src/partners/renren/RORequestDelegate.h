#pragma once
// Who hears the outcome of one Renren request. Every message is optional: a delegate says which it
// answers with answers(); the request sends only those. The default bodies do nothing.

#include <string>

#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/renren/ROError.h"

class RORequest;
struct ROHttpResponse {
  int status = 0;
};

class RORequestDelegate {
 public:
  enum class Message { Loading, DidReceiveResponse, DidFailWithError, DidLoad, DidLoadRawResponse, DidFailWithROError };

  virtual ~RORequestDelegate() = default;
  virtual bool answers(Message) const { return true; }

  virtual void requestLoading(RORequest&) {}
  virtual void requestDidReceiveResponse(RORequest&, const ROHttpResponse&) {}
  virtual void requestDidFailWithError(RORequest&, const ROError&) {}
  virtual void requestDidLoad(RORequest&, const kit::Value&) {}
  virtual void requestDidLoadRawResponse(RORequest&, const std::string&) {}
  virtual void requestDidFailWithROError(RORequest&, const ROError&) {}

  // Requests hold their delegate weakly: one that is gone is told nothing.
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

// An optional observer of the traffic, for debugging tools.
class RORequestDebugDelegate {
 public:
  virtual ~RORequestDebugDelegate() = default;
  virtual void requestToServer(const std::string& /*params*/, const std::string& /*method*/) {}
  virtual void responseFormServer(const std::string& /*result*/, const std::string& /*method*/) {}
  virtual void otherErrors(const std::string& /*description*/, const std::string& /*method*/) {}
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

#pragma once
// Who hears the outcome of one QQ Connect request. Every message is optional: a delegate says which
// it answers with answers(); the request sends only those. The default bodies do nothing.

#include <cstdint>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/Value.h"
#include "partners/qq-connect/TencentError.h"

class TencentRequest;

struct TencentHttpResponse {
  int status = 0;
};

class TencentRequestDelegate {
 public:
  enum class Message { Loading, DidReceiveResponse, DidFailWithError, DidLoad, DidLoadRawResponse, DidSendBodyData };

  virtual ~TencentRequestDelegate() = default;
  virtual bool answers(Message) const { return true; }

  virtual void requestLoading(TencentRequest&) {}
  virtual void requestDidReceiveResponse(TencentRequest&, const TencentHttpResponse&) {}
  virtual void requestDidFailWithError(TencentRequest&, const TencentError&) {}
  // `result` is the decoded reply, or the raw body as kit::Bytes when nothing decoded.
  virtual void requestDidLoad(TencentRequest&, const kit::Value& /*result*/, const std::string& /*data*/) {}
  virtual void requestDidLoadRawResponse(TencentRequest&, const std::string&) {}
  virtual void requestDidSendBodyData(TencentRequest&, std::int32_t /*bytesWritten*/,
                                      std::int32_t /*totalBytesWritten*/, std::int32_t /*totalBytesExpectedToWrite*/) {}

  // Requests hold their delegate weakly: one that is gone is told nothing.
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

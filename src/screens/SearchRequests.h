#pragma once
// Request helpers the two search screens share.

#include <memory>

#include "kit/HttpRequest.h"
#include "net/NetworkUnit.h"

namespace search_requests {

inline bool isOffline() { return NetworkUnit::sharedInstance().networkStatus() == NetworkUnit::kNone; }

// Cancels a running request and forgets it; its callbacks are let go first, so nothing they
// captured outlives the screen.
inline void dropRequest(std::shared_ptr<kit::HttpRequest>& request) {
  if (!request) return;
  request->onFinished = nullptr;
  request->onFailed = nullptr;
  request->cancel();
  request.reset();
}

}  // namespace search_requests

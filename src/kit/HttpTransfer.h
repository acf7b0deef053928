#pragma once
// Internal to the kit: a request's exchange as the HTTP module runs it (kit/modules/HttpModule.h),
// and the doors to the module: the network thread for asynchronous requests (outcome on the main thread),
// the caller's thread for the synchronous form. A Transfer is built on the thread that starts the
// request; afterwards only the thread running it writes its outcome, which crosses back by value.

#include <memory>

#include "kit/modules/HttpModule.h"
#include "kit/HttpRequest.h"
#include "kit/LifeGuard.h"

namespace kit {

struct HttpRequest::Transfer final : httpmodule::Exchange {
  LifeToken owner;
  bool hasOwner = false;
  std::shared_ptr<HttpRequest> keepAlive;  // set while an asynchronous run is under way

  // A snapshot of the request's set-up, so the running exchange never reads the request object.
  explicit Transfer(const HttpRequest& request);

  bool shouldStop() const override { return cancelled.load() || (hasOwner && !owner.alive()); }
};

// Runs a transfer to its end on this thread (the synchronous form); its outcome is set.
void runBlocking(const std::shared_ptr<HttpRequest::Transfer>& transfer);

// Runs the transfer on the network thread and hands it to the main thread when it ends. The first
// call loads the HTTP module, away from the caller's thread.
void runOnNetworkThread(std::shared_ptr<HttpRequest::Transfer> transfer);
void wakeNetworkThread();

}  // namespace kit

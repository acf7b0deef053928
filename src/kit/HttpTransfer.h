#pragma once
// Internal to the kit: a request's exchange as the HTTP module runs it (kit/modules/HttpModule.h),
// and the door to the module: its network thread runs every request. An asynchronous request's
// outcome goes to the main thread; the synchronous form's goes straight to the thread waiting for it,
// so that a worker never waits on a main thread that may be waiting on the worker. A Transfer is
// built on the thread that starts the request; afterwards only the network thread writes its
// outcome, which crosses back by value.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/modules/HttpModule.h"
#include "kit/HttpRequest.h"
#include "kit/LifeGuard.h"

namespace kit {

struct HttpRequest::Transfer final : httpmodule::Exchange {
  LifeToken owner;
  bool hasOwner = false;
  std::shared_ptr<HttpRequest> keepAlive;  // set while an asynchronous run is under way

  // The synchronous form: the caller waits for `ended` instead of a call on the main thread.
  bool synchronous = false;
  std::mutex endMutex;
  std::condition_variable endSignal;
  bool ended = false;

  // A snapshot of the request's set-up, so the running exchange never reads the request object.
  explicit Transfer(const HttpRequest& request);

  bool shouldStop() const override { return cancelled.load() || (hasOwner && !owner.alive()); }
};

// The synchronous form: runs the transfer on the network thread and waits on this thread for its
// outcome, at most the transfer's deadline and a grace (a network thread that never ends it fails it
// as timed out). The outcome is the transfer's, or the failure that ended the wait.
httpmodule::Outcome runBlocking(const std::shared_ptr<HttpRequest::Transfer>& transfer);

// Runs the transfer on the network thread and hands it to the main thread when it ends. The first
// call loads the HTTP module, away from the caller's thread.
void runOnNetworkThread(std::shared_ptr<HttpRequest::Transfer> transfer);
void wakeNetworkThread();

}  // namespace kit

#pragma once
// The network test a recognition makes before it starts, and an HTTP probe of a service address.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "kit/LifeGuard.h"

namespace kit {
class HttpRequest;
}

class XFNetwork {
 public:
  // Any thread: whether the machine has a network at all.
  static bool isConnectedToNetwork();
  // Main thread: a GET of url (the "speech.probe_url" setting when empty); the outcome goes to
  // onDone (true when the service answered) unless owner is gone by then.
  static std::shared_ptr<kit::HttpRequest> startNetworkStatusTest(const std::string& url, const kit::LifeGuard& owner,
                                                                  std::function<void(bool)> onDone);
};

// The remote host status a recognizer or synthesizer keeps (0 none, 1 Wi-Fi, 2 mobile network),
// followed through reachability changes from the first check on, for as long as the watch lives.
class RemoteHostWatch {
 public:
  // Main thread. Logs "wifi" or "cell"; true when the machine has a network and the host a status.
  bool isConnected();

 private:
  bool observing_ = false;
  std::atomic<int> status_{0};
  kit::LifeGuard guard_;
};

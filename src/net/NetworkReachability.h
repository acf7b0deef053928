#pragma once
// The older network-type monitor, kept beside NetworkUnit: it checks the reachability of a public web
// host (setting "network.second_probe_host") and remembers the kind it last heard, 0 none, 1 mobile
// data, 2 Wi-Fi. Until a check has answered it says 1. A check is needed at first and again after
// an answer of "none"; asking for the type then starts one. Main thread only.

#include <memory>

#include "kit/LifeGuard.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"

class NetworkReachability {
 public:
  // Made on first use; lives for the whole process. Making it marks a check as needed.
  static NetworkReachability& currentNetwork();

  NetworkReachability(const NetworkReachability&) = delete;
  NetworkReachability& operator=(const NetworkReachability&) = delete;

  // The kind last heard; 1 while no check has answered yet. Starts a check when one is needed.
  int networkType();
  // Unless a check runs: watches the public host and waits for its answer.
  void checkNetwork();

  bool isChecking() const { return isChecking_; }
  int lastStatus() const { return lastStatus_; }
  static bool needsChecking();
  std::shared_ptr<kit::Reachability> hostReach() const { return hostReach_; }
  void setHostReach(std::shared_ptr<kit::Reachability> monitor);

 private:
  NetworkReachability();
  void reachabilityChanged(const kit::Notification& note);
  void takeAnswer(kit::NetworkStatus status);

  std::shared_ptr<kit::Reachability> hostReach_;
  bool isChecking_ = false;
  bool hasAnswer_ = false;
  int lastStatus_ = kit::NotReachable;
  kit::LifeGuard guard_;
};

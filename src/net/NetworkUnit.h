#pragma once
// The process-wide connectivity monitor: 0 no network, 1 mobile data, 2 Wi-Fi. It holds three of the
// kit's monitors: the internet connection (the kit's shared one, so the whole app agrees on the
// kind), the local Wi-Fi, and a public web host (setting "network.probe_host"). Their change
// notifiers start on the main loop's next turn after the unit is first used.

#include <memory>
#include <mutex>
#include <vector>

#include "kit/LifeGuard.h"
#include "kit/Reachability.h"

class NetworkUnit {
 public:
  enum Status : int { kNone = 0, kMobileData = 1, kWiFi = 2 };

  // Made on first use from any thread; lives for the whole process.
  static NetworkUnit& sharedInstance();

  NetworkUnit(const NetworkUnit&) = delete;
  NetworkUnit& operator=(const NetworkUnit&) = delete;

  // Main thread: starts watching for changes now.
  void startNotifier();
  // Any thread. The internet monitor's status.
  int networkStatus() const;
  bool isWifiEnable() const;
  bool isNetworkDisable() const;
  // Whether traffic to the public host waits for a connection to be made first (a mobile-data link
  // that is down); logs which of the two it is.
  bool isHostReach() const;

  // Getters: any thread. Setters: main thread; a monitor set here is watched once the notifiers
  // start (at once, when they run).
  std::shared_ptr<kit::Reachability> hostReach() const;
  std::shared_ptr<kit::Reachability> internetReach() const;
  std::shared_ptr<kit::Reachability> wifiReach() const;
  void setHostReach(std::shared_ptr<kit::Reachability> monitor);
  void setInternetReach(std::shared_ptr<kit::Reachability> monitor);
  void setWifiReach(std::shared_ptr<kit::Reachability> monitor);

 private:
  NetworkUnit();
  void reachabilityChanged();
  void replace(std::shared_ptr<kit::Reachability> NetworkUnit::*slot, std::shared_ptr<kit::Reachability> monitor);

  mutable std::mutex mutex_;  // guards the three monitor pointers
  std::shared_ptr<kit::Reachability> hostReach_;
  std::shared_ptr<kit::Reachability> internetReach_;
  std::shared_ptr<kit::Reachability> wifiReach_;
  bool notifiersStarted_ = false;                            // main thread
  std::vector<std::shared_ptr<kit::Reachability>> retired_;  // main thread
  kit::LifeGuard guard_;
};

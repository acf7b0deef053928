#include "net/NetworkUnit.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/EventLoop.h"
#include "net/NetSettings.h"

#include <utility>

NetworkUnit& NetworkUnit::sharedInstance() {
  // Never destroyed: screens and workers may ask until the very end of the process.
  static NetworkUnit* const instance = new NetworkUnit();
  return *instance;
}

NetworkUnit::NetworkUnit()
    : hostReach_(kit::Reachability::withHostName(net::settings::probeHost.string())),
      internetReach_(kit::Reachability::forInternetConnection()),
      wifiReach_(kit::Reachability::forLocalWiFi()) {
  kit::NotificationCenter::defaultCenter().addObserver(guard_, kit::kReachabilityChangedNotification,
                                                       [this](const kit::Notification&) { reachabilityChanged(); });
  // On the main loop's next turn rather than after a pause: the monitors hear of changes from the
  // system and take their first look off the main thread, so waiting gains nothing, and a pending
  // timer would wake a screen that has come to rest.
  kit::runOnMain(guard_, [this] { startNotifier(); });
}

void NetworkUnit::startNotifier() {
  notifiersStarted_ = true;
  for (const auto& monitor : {hostReach(), internetReach(), wifiReach()}) {
    if (monitor) monitor->startNotifier();
  }
}

int NetworkUnit::networkStatus() const {
  const auto monitor = internetReach();
  return monitor ? static_cast<int>(monitor->currentStatus()) : static_cast<int>(kNone);
}

bool NetworkUnit::isWifiEnable() const {
  const auto monitor = wifiReach();
  return monitor && monitor->currentStatus() == kit::ReachableViaWiFi;
}

bool NetworkUnit::isNetworkDisable() const { return networkStatus() == kNone; }

bool NetworkUnit::isHostReach() const {
  const auto monitor = hostReach();
  const bool connectionRequired = monitor && monitor->connectionRequired();
  if (connectionRequired) {
    kit::logText(kit::LogLevel::Debug,
                 "Cellular data network is available.\n  Internet traffic will be routed through it after a "
                 "connection is established.");
  } else {
    kit::logText(kit::LogLevel::Debug,
                 "Cellular data network is active.\n  Internet traffic will be routed through it.");
  }
  return connectionRequired;
}

void NetworkUnit::reachabilityChanged() {
  kit::logText(kit::LogLevel::Debug, "reachabilityChanged");
  kit::logText(kit::LogLevel::Debug, "network status is chang");
}

std::shared_ptr<kit::Reachability> NetworkUnit::hostReach() const {
  std::lock_guard lock(mutex_);
  return hostReach_;
}

std::shared_ptr<kit::Reachability> NetworkUnit::internetReach() const {
  std::lock_guard lock(mutex_);
  return internetReach_;
}

std::shared_ptr<kit::Reachability> NetworkUnit::wifiReach() const {
  std::lock_guard lock(mutex_);
  return wifiReach_;
}

void NetworkUnit::setHostReach(std::shared_ptr<kit::Reachability> monitor) {
  replace(&NetworkUnit::hostReach_, std::move(monitor));
}

void NetworkUnit::setInternetReach(std::shared_ptr<kit::Reachability> monitor) {
  replace(&NetworkUnit::internetReach_, std::move(monitor));
}

void NetworkUnit::setWifiReach(std::shared_ptr<kit::Reachability> monitor) {
  replace(&NetworkUnit::wifiReach_, std::move(monitor));
}

void NetworkUnit::replace(std::shared_ptr<kit::Reachability> NetworkUnit::*slot,
                          std::shared_ptr<kit::Reachability> monitor) {
  if (notifiersStarted_ && monitor) monitor->startNotifier();
  std::shared_ptr<kit::Reachability> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(this->*slot, std::move(monitor));
  }
  // A reader on another thread may still hold the old monitor, and its timer must not die there:
  // it stops here and is kept.
  if (old) {
    old->stopNotifier();
    retired_.push_back(std::move(old));
  }
}

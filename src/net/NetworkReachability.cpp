#include "net/NetworkReachability.h"

#include "net/NetSettings.h"

#include <atomic>

namespace {

// Process-wide: set at start and whenever a check hears "none".
std::atomic<bool> needsCheckingFlag{true};

}  // namespace

NetworkReachability& NetworkReachability::currentNetwork() {
  static NetworkReachability* const instance = [] {
    needsCheckingFlag.store(true);
    return new NetworkReachability();  // never destroyed, like the unit beside it
  }();
  return *instance;
}

NetworkReachability::NetworkReachability() {
  kit::NotificationCenter::defaultCenter().addObserver(
      guard_, kit::kReachabilityChangedNotification,
      [this](const kit::Notification& note) { reachabilityChanged(note); });
}

bool NetworkReachability::needsChecking() { return needsCheckingFlag.load(); }

int NetworkReachability::networkType() {
  if (!needsCheckingFlag.load()) return lastStatus_;
  checkNetwork();
  // Nothing heard yet: mobile data, the cautious guess. Once "none" was heard, none it stays
  // until the new check says otherwise.
  return hasAnswer_ ? lastStatus_ : kit::ReachableViaWWAN;
}

void NetworkReachability::checkNetwork() {
  if (isChecking_) return;
  isChecking_ = true;
  setHostReach(kit::Reachability::withHostName(net::settings::secondProbeHost.string()));
}

void NetworkReachability::setHostReach(std::shared_ptr<kit::Reachability> monitor) {
  hostReach_ = std::move(monitor);
  if (!hostReach_) return;
  hostReach_->startNotifier();
  // A monitor that knows at once (a fixed network kind) announces nothing: take its answer now.
  if (hostReach_->hasAnswered()) takeAnswer(hostReach_->currentStatus());
}

void NetworkReachability::reachabilityChanged(const kit::Notification& note) {
  // Every monitor in the process posts this notification; only our host's answer counts.
  auto* sender = note.objectAs<kit::Reachability*>();
  if (!sender || !hostReach_ || *sender != hostReach_.get()) return;
  takeAnswer(hostReach_->currentStatus());
}

void NetworkReachability::takeAnswer(kit::NetworkStatus status) {
  lastStatus_ = status;
  hasAnswer_ = true;
  needsCheckingFlag.store(status == kit::NotReachable);
  isChecking_ = false;
}

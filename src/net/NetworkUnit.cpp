#include "net/NetworkUnit.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "kit/Timer.h"

#include <chrono>

NetworkUnit& NetworkUnit::sharedInstance() {
    // Never destroyed: screens and workers may ask until the very end of the process.
    static NetworkUnit* const instance = new NetworkUnit();
    return *instance;
}

NetworkUnit::NetworkUnit() {
    kit::NotificationCenter::defaultCenter().addObserver(guard_, kit::kReachabilityChangedNotification,
                                                         [this](const kit::Notification&) { reachabilityChanged(); });
    kit::callAfter(guard_, std::chrono::milliseconds(1000), [this] { startNotifier(); });
}

void NetworkUnit::startNotifier() {
    kit::Reachability::shared().startNotifier();
}

int NetworkUnit::networkStatus() const {
    return kit::Reachability::shared().currentStatus();
}

void NetworkUnit::reachabilityChanged() {
    kit::logText(kit::LogLevel::Debug, "reachabilityChanged");
    kit::logText(kit::LogLevel::Debug, "network status is chang");
}

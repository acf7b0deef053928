#pragma once
// The process-wide connectivity monitor: 0 no network, 1 mobile data, 2 Wi-Fi. It follows the kit's
// Reachability and starts its change notifier one second after it is first used.

#include "kit/LifeGuard.h"

class NetworkUnit {
public:
    enum Status : int { kNone = 0, kMobileData = 1, kWiFi = 2 };

    // Made on first use from any thread; lives for the whole process.
    static NetworkUnit& sharedInstance();

    NetworkUnit(const NetworkUnit&) = delete;
    NetworkUnit& operator=(const NetworkUnit&) = delete;

    // Main thread: starts watching for changes now.
    void startNotifier();
    // Any thread.
    int networkStatus() const;
    bool isWifiEnable() const { return networkStatus() == kWiFi; }
    bool isNetworkDisable() const { return networkStatus() == kNone; }

private:
    NetworkUnit();
    void reachabilityChanged();

    kit::LifeGuard guard_;
};

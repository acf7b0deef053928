#pragma once
// What kind of network the machine is on: 0 none, 1 mobile data, 2 Wi-Fi, and a notification when it
// changes. The setting "network.kind" decides: "wifi", "wwan" or "none" fix the answer (tests and
// machines that cannot tell); "auto" looks at the network interfaces: an up wireless interface is
// Wi-Fi, an up mobile-broadband interface is mobile data, any other up interface counts as Wi-Fi,
// and only loopback counts as none.

#include <atomic>
#include <memory>

#include "kit/LifeGuard.h"
#include "kit/Timer.h"

namespace kit {

enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// Posted on the main thread when the status changes; the object is the Reachability*.
inline constexpr const char* kReachabilityChangedNotification = "NetworkReachabilityChangedNotification";

class Reachability {
public:
    static Reachability& shared();

    // Any thread. The last status seen (read afresh when no notifier runs).
    NetworkStatus currentStatus();
    // Main thread: looks again every `interval` and posts the notification on a change.
    void startNotifier();
    void stopNotifier();
    // Main thread: looks now (after a settings change); posts the notification on a change.
    void refresh();

    static NetworkStatus detect();  // one look, no notification

private:
    Reachability() = default;
    std::atomic<int> status_{-1};
    std::atomic<bool> notifying_{false};
    std::unique_ptr<Timer> timer_;
};

}  // namespace kit

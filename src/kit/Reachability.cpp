#include "kit/Reachability.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Settings.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

bool interfaceIsUp(const fs::path& folder) {
    std::ifstream in(folder / "operstate");
    std::string state;
    in >> state;
    // "unknown" is what many virtual links (and some drivers) report while carrying traffic.
    return state == "up" || state == "unknown";
}

NetworkStatus lookAtInterfaces() {
    std::error_code ec;
    bool sawOther = false;
    bool sawWwan = false;
    for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "lo" || !interfaceIsUp(it->path())) continue;
        std::error_code probe;
        if (fs::exists(it->path() / "wireless", probe) || fs::exists(it->path() / "phy80211", probe))
            return ReachableViaWiFi;
        if (name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0 || name.rfind("ppp", 0) == 0)
            sawWwan = true;
        else
            sawOther = true;
    }
    if (sawOther) return ReachableViaWiFi;  // a wired link behaves like Wi-Fi for our purposes
    if (sawWwan) return ReachableViaWWAN;
    return NotReachable;
}

}  // namespace

Reachability& Reachability::shared() {
    static Reachability* instance = new Reachability;  // lives to the end of the process
    return *instance;
}

NetworkStatus Reachability::detect() {
    const std::string kind = Settings::string("network.kind");
    if (kind == "wifi") return ReachableViaWiFi;
    if (kind == "wwan") return ReachableViaWWAN;
    if (kind == "none") return NotReachable;
    if (kind != "auto") log(LogLevel::Warning, "network.kind %s is not auto, wifi, wwan or none", kind.c_str());
    return lookAtInterfaces();
}

NetworkStatus Reachability::currentStatus() {
    if (!notifying_.load()) {
        const NetworkStatus status = detect();
        status_.store(status);
        return status;
    }
    const int status = status_.load();
    return status < 0 ? detect() : static_cast<NetworkStatus>(status);
}

void Reachability::refresh() {
    const int now = detect();
    const int before = status_.exchange(now);
    if (before != now && before >= 0) {
        log(LogLevel::Debug, "network status %d -> %d", before, now);
        NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
    }
}

void Reachability::startNotifier() {
    if (!timer_) timer_ = std::make_unique<Timer>();
    if (status_.load() < 0) status_.store(detect());
    const auto interval = std::chrono::milliseconds(std::max<std::int64_t>(100, Settings::integer("network.poll_ms")));
    timer_->start(interval, true, [this] { refresh(); });
    notifying_.store(true);
}

void Reachability::stopNotifier() {
    notifying_.store(false);
    if (timer_) timer_->stop();
}

}  // namespace kit

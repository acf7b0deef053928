#include "kit/Reachability.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kit/Background.h"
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

bool isMobileData(const std::string& name) {
  return name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0 || name.rfind("ppp", 0) == 0;
}

ReachabilityLook lookAtInterfaces() {
  std::error_code ec;
  bool sawOther = false;
  bool sawWwan = false;
  bool sawIdleWwan = false;
  const fs::path folder = Settings::string("network.interfaces_dir");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "lo") continue;
    if (!interfaceIsUp(it->path())) {
      sawIdleWwan = sawIdleWwan || isMobileData(name);
      continue;
    }
    std::error_code probe;
    if (fs::exists(it->path() / "wireless", probe) || fs::exists(it->path() / "phy80211", probe))
      return {ReachableViaWiFi, false};
    if (isMobileData(name))
      sawWwan = true;
    else
      sawOther = true;
  }
  if (sawOther) return {ReachableViaWiFi, false};  // a wired link behaves like Wi-Fi for our purposes
  if (sawWwan) return {ReachableViaWWAN, false};
  // Nothing carries traffic; a mobile-data link that is down would, once it connects.
  return {NotReachable, sawIdleWwan};
}

// The kind fixed by the setting, or nothing when the interfaces decide.
std::optional<NetworkStatus> fixedKind() {
  const std::string kind = Settings::string("network.kind");
  if (kind == "wifi") return ReachableViaWiFi;
  if (kind == "wwan") return ReachableViaWWAN;
  if (kind == "none") return NotReachable;
  if (kind != "auto") log(LogLevel::Warning, "network.kind %s is not auto, wifi, wwan or none", kind.c_str());
  return std::nullopt;
}

bool nameResolves(const std::string& hostName) {
  if (hostName.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
  if (found) ::freeaddrinfo(found);
  return error == 0;
}

}  // namespace

ReachabilityLook Reachability::look() {
  if (auto kind = fixedKind()) return {*kind, false};
  return lookAtInterfaces();
}

NetworkStatus Reachability::detect() { return look().status; }

Reachability::Reachability(Target target, std::string hostName) : target_(target), hostName_(std::move(hostName)) {}

Reachability::~Reachability() = default;

Reachability& Reachability::shared() { return *forInternetConnection(); }

std::shared_ptr<Reachability> Reachability::forInternetConnection() {
  // Never destroyed: any thread may ask until the very end of the process.
  static auto* const instance = new std::shared_ptr<Reachability>(new Reachability(Target::Internet));
  return *instance;
}

std::shared_ptr<Reachability> Reachability::forLocalWiFi() {
  return std::shared_ptr<Reachability>(new Reachability(Target::LocalWiFi));
}

std::shared_ptr<Reachability> Reachability::withHostName(std::string hostName) {
  return std::shared_ptr<Reachability>(new Reachability(Target::Host, std::move(hostName)));
}

ReachabilityLook Reachability::lookHere() const {
  if (target_ == Target::LocalWiFi) {
    // The same look as the internet connection's, so that the two never disagree.
    const bool wifi = shared().currentStatus() == ReachableViaWiFi;
    return {wifi ? ReachableViaWiFi : NotReachable, false};
  }
  return look();
}

NetworkStatus Reachability::currentStatus() {
  const int status = status_.load();
  if (target_ == Target::LocalWiFi) return lookHere().status;
  if (target_ == Target::Host) {
    // A name look-up never runs here: the kind when fixed, else the last look.
    if (!notifying_.load()) {
      if (auto kind = fixedKind()) return *kind;
    }
    return status < 0 ? NotReachable : static_cast<NetworkStatus>(status);
  }
  if (!notifying_.load() || status < 0) {
    const ReachabilityLook seen = lookHere();
    if (!notifying_.load()) {
      status_.store(seen.status);
      connectionRequired_.store(seen.connectionRequired);
    }
    return seen.status;
  }
  return static_cast<NetworkStatus>(status);
}

bool Reachability::connectionRequired() {
  if (target_ == Target::Host) {
    if (!notifying_.load() && fixedKind()) return false;
    return connectionRequired_.load();
  }
  if (!notifying_.load()) return lookHere().connectionRequired;
  return connectionRequired_.load();
}

void Reachability::apply(ReachabilityLook seen, bool firstAnswerIsNews) {
  connectionRequired_.store(seen.connectionRequired);
  const int before = status_.exchange(seen.status);
  if (before != seen.status && (before >= 0 || firstAnswerIsNews)) {
    log(LogLevel::Debug, "network status %d -> %d", before, static_cast<int>(seen.status));
    NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
  }
}

void Reachability::refresh() {
  if (target_ != Target::Host || fixedKind()) {
    hostLookedUp_ = false;  // back on "auto", the name is looked up afresh
    apply(lookHere(), false);
    return;
  }
  // The name is looked up again only when the links change, as the platform does, not at every poll.
  const ReachabilityLook links = lookAtInterfaces();
  if (hostLookRunning_ || (hostLookedUp_ && links.status == linksAtLastLookUp_.status &&
                           links.connectionRequired == linksAtLastLookUp_.connectionRequired))
    return;
  linksAtLastLookUp_ = links;
  hostLookedUp_ = true;
  startHostLook(links);
}

void Reachability::startHostLook(ReachabilityLook links) {
  hostLookRunning_ = true;
  runInBackground<ReachabilityLook>(
      guard_,
      [hostName = hostName_, links](const CancelFlag&) {
        if (links.status != NotReachable && !nameResolves(hostName)) return ReachabilityLook{NotReachable, false};
        return links;
      },
      [this](ReachabilityLook seen) {
        hostLookRunning_ = false;
        // The first answer of a look-up comes after the start, so it is news; others read at once.
        apply(seen, true);
        // A change told while the name was looked up was not acted on: look at the links again.
        if (notifying_.load()) refresh();
      });
}

void Reachability::startNotifier() {
  if (status_.load() < 0 && (target_ != Target::Host || fixedKind())) {
    const ReachabilityLook seen = lookHere();
    connectionRequired_.store(seen.connectionRequired);
    status_.store(seen.status);
  }
  notifying_.store(true);
  if (!watch_) watch_ = std::make_unique<NetworkWatch>([this] { networkMayHaveChanged(); });
  watch_->watchFolder(Settings::string("network.interfaces_dir"));
  if (target_ == Target::Host) refresh();
  if (watch_->hearsTheKernel()) return;
  // No route socket (a sandbox may refuse one): a link going up or down is told by nothing else.
  if (!fallbackPoll_) fallbackPoll_ = std::make_unique<Timer>();
  const auto interval = std::chrono::milliseconds(std::max<std::int64_t>(100, Settings::integer("network.poll_ms")));
  fallbackPoll_->start(interval, true, [this] { refresh(); });
}

void Reachability::networkMayHaveChanged() {
  // Interfaces come and go, and the folder may have been set elsewhere: the watch follows the look.
  watch_->watchFolder(Settings::string("network.interfaces_dir"));
  refresh();
}

void Reachability::stopNotifier() {
  notifying_.store(false);
  watch_.reset();
  if (fallbackPoll_) fallbackPoll_->stop();
}

}  // namespace kit

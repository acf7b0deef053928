#pragma once
// What kind of network the machine is on: 0 none, 1 mobile data, 2 Wi-Fi, and a notification when it
// changes. The setting "network.kind" decides: "wifi", "wwan" or "none" fix the answer (tests and
// machines that cannot tell); "auto" looks at the network interfaces (in "network.interfaces_dir"):
// an up wireless interface is Wi-Fi, an up mobile-broadband interface is mobile data, any other up
// interface counts as Wi-Fi, and only loopback counts as none.
//
// Three kinds of monitor, as the platform offers them:
// - the internet connection: shared(), the one the whole app reads;
// - the local Wi-Fi: Wi-Fi or none, read from the internet connection's look so the two agree;
// - one host name: whether traffic to that host could leave the machine now (a link is up and the
//   name resolves; nothing is sent to the host). The name is looked up on a worker, since a look-up
//   can take seconds: the monitor reads NotReachable until its first look-up has ended, and announces
//   that first answer too. The name is looked up again when the links change. With a fixed
//   "network.kind" no name is looked up: the kind is the answer.
// connectionRequired(): nothing carries traffic now, but a mobile-data link that is down would,
// once it connects (always false with a fixed kind and for the local Wi-Fi).

#include <atomic>
#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/NetworkWatch.h"
#include "kit/Timer.h"

namespace kit {

enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// Posted on the main thread when the status changes; the object is the Reachability*.
inline constexpr const char* kReachabilityChangedNotification = "NetworkReachabilityChangedNotification";

// One look at the network.
struct ReachabilityLook {
  NetworkStatus status = NotReachable;
  bool connectionRequired = false;
};

class Reachability {
 public:
  // The internet-connection monitor; lives to the end of the process.
  static Reachability& shared();
  // The same monitor as shared(), for owners that keep their monitors by pointer.
  static std::shared_ptr<Reachability> forInternetConnection();
  static std::shared_ptr<Reachability> forLocalWiFi();
  static std::shared_ptr<Reachability> withHostName(std::string hostName);

  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;
  ~Reachability();

  // Any thread, never blocking. The last status seen (read afresh when no notifier runs, except
  // for a host monitor looking its name up, which answers its last look).
  NetworkStatus currentStatus();
  bool connectionRequired();
  // Whether a look has answered yet (a host monitor's look-up may still run).
  bool hasAnswered() const { return status_.load() >= 0; }
  // The host a host monitor watches; empty for the others.
  const std::string& hostName() const { return hostName_; }

  // Main thread: looks again when the system tells of a change (kit/NetworkWatch.h) and posts the
  // notification on a change; nothing runs meanwhile. Only where the kernel's news cannot be had does
  // it look every "network.poll_ms" instead.
  void startNotifier();
  void stopNotifier();
  // Main thread: looks now (after a settings change); posts the notification on a change. A host
  // monitor's look ends later, on the main loop, unless the kind is fixed.
  void refresh();

  static NetworkStatus detect();  // one look at the internet connection, no notification
  static ReachabilityLook look();

 private:
  enum class Target { Internet, LocalWiFi, Host };
  explicit Reachability(Target target, std::string hostName = {});

  ReachabilityLook lookHere() const;  // what can be seen without a name look-up
  void startHostLook(ReachabilityLook links);
  void apply(ReachabilityLook look, bool firstAnswerIsNews);
  void networkMayHaveChanged();

  const Target target_;
  const std::string hostName_;
  std::atomic<int> status_{-1};  // -1: not looked yet
  std::atomic<bool> connectionRequired_{false};
  std::atomic<bool> notifying_{false};
  bool hostLookRunning_ = false;         // main thread
  bool hostLookedUp_ = false;            // main thread: since the kind was last "auto"
  ReachabilityLook linksAtLastLookUp_;   // main thread
  std::unique_ptr<NetworkWatch> watch_;  // while notifying
  std::unique_ptr<Timer> fallbackPoll_;  // while notifying without the kernel's news
  LifeGuard guard_;
};

}  // namespace kit

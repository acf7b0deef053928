/*
 * Tells whether there is a network and whether an address can be fetched. The first answer is read
 * at once from the shared reachability object, the second arrives later through a request's
 * callbacks. RemoteHostWatch adds a stored status that both its observer and its own check write.
 */
#include "speech/frontend/support/XFNetwork.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "kit/Reachability.h"
#include "speech/frontend/support/LogManager.h"
#include "speech/frontend/support/SpeechSettings.h"

bool XFNetwork::isConnectedToNetwork() { return kit::Reachability::shared().currentStatus() != kit::NotReachable; }

std::shared_ptr<kit::HttpRequest> XFNetwork::startNetworkStatusTest(const std::string& url, const kit::LifeGuard& owner,
                                                                    std::function<void(bool)> onDone) {
  const std::string target = url.empty() ? speech::settings::probeUrl.string() : url;
  kit::log(kit::LogLevel::Debug, "startNetworkStatusTest will connect to url: %s", target.c_str());
  auto request = kit::HttpRequest::create(target);
  // Finishing counts as true whatever the reply holds, since the request handed in is not
  // examined.
  request->onFinished = [onDone](kit::HttpRequest&) {
    if (onDone) onDone(true);
  };
  request->onFailed = [onDone](kit::HttpRequest&) {
    if (onDone) onDone(false);
  };
  request->start(owner);
  return request;
}

namespace {

// Statuses other than the two named, no connection among them, become 0.
int hostStatusOf(kit::NetworkStatus status) {
  switch (status) {
    case kit::ReachableViaWiFi:
      return 1;
    case kit::ReachableViaWWAN:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

bool RemoteHostWatch::isConnected() {
  if (!observing_) {
    // One observer for the watch's whole life, dropped with it.
    observing_ = true;
    kit::NotificationCenter::defaultCenter().addObserver(
        guard_, kit::kReachabilityChangedNotification,
        [this](const kit::Notification&) { status_.store(hostStatusOf(kit::Reachability::shared().currentStatus())); });
  }
  // Read afresh on each call, as a notification only reports later changes and the first check
  // would otherwise see the initial 0.
  status_.store(hostStatusOf(kit::Reachability::shared().currentStatus()));
  const int status = status_.load();
  if (status == 1) LogManager::showLog("wifi");
  if (status == 2) LogManager::showLog("cell");
  return XFNetwork::isConnectedToNetwork() && status != 0;
}

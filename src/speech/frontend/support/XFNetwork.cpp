#include "speech/frontend/support/XFNetwork.h"

#include "kit/HttpRequest.h"
#include "kit/Log.h"
#include "kit/Reachability.h"
#include "speech/frontend/support/SpeechSettings.h"

bool XFNetwork::isConnectedToNetwork() {
    return kit::Reachability::shared().currentStatus() != kit::NotReachable;
}

std::shared_ptr<kit::HttpRequest> XFNetwork::startNetworkStatusTest(const std::string& url, const kit::LifeGuard& owner,
                                                                    std::function<void(bool)> onDone) {
    const std::string target = url.empty() ? speech::settings::probeUrl.string() : url;
    kit::log(kit::LogLevel::Debug, "startNetworkStatusTest will connect to url: %s", target.c_str());
    auto request = kit::HttpRequest::create(target);
    request->onFinished = [onDone](kit::HttpRequest&) { if (onDone) onDone(true); };
    request->onFailed = [onDone](kit::HttpRequest&) { if (onDone) onDone(false); };
    request->start(owner);
    return request;
}

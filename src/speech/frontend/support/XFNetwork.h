#pragma once
// The network test a recognition makes before it starts, and an HTTP probe of a service address.
#include <functional>
#include <memory>
#include <string>

namespace kit {
class HttpRequest;
class LifeGuard;
}

class XFNetwork {
public:
    // Any thread: whether the machine has a network at all.
    static bool isConnectedToNetwork();
    // Main thread: a GET of url (the "speech.probe_url" setting when empty); the outcome goes to
    // onDone (true when the service answered) unless owner is gone by then.
    static std::shared_ptr<kit::HttpRequest> startNetworkStatusTest(const std::string& url, const kit::LifeGuard& owner,
                                                                    std::function<void(bool)> onDone);
};

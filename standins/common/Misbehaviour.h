#pragma once
// Ways a stand-in can be told to misbehave, for tests of failure handling. A switch applies to
// requests whose path contains `pathContains` (all when empty), for the next `times` such requests
// (every one when negative), and then turns itself off.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standins {

enum class Fault {
    None,
    Delay,        // answer normally after `delay`
    Hang,         // answer nothing until the switch is cleared or the server stops
    CloseEarly,   // send the headers and part of the body, then close the connection
    NotXml,       // answer 200 with text that is not XML
    ResultFail,   // answer the normal reply but with result "0001"
    ServerError,  // answer status 500
    EmptyBody,    // answer 200 with no body at all
};

struct Misbehaviour {
    Fault fault = Fault::None;
    std::chrono::milliseconds delay{0};
    std::string pathContains;
    int times = -1;
};

class Misbehaviours {
public:
    void add(Misbehaviour m);
    // Turns every switch off and releases hanging requests.
    void clear();
    // The switch for this request, counting it as used (None when no switch applies).
    Misbehaviour take(const std::string& path);
    // Blocks a hanging request until clear() or release(); returns at most after `limit`.
    void hang(std::chrono::milliseconds limit);
    void releaseAll();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<Misbehaviour> active_;
    unsigned long releaseGeneration_ = 0;
};

}  // namespace standins

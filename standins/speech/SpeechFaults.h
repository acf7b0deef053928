#pragma once
// Ways the speech stand-in can be told to misbehave, for tests of the engine's failure handling.
// A switch applies to the requests it matches, for the next `times` of them (every one when
// negative), and then turns itself off. Holding connections back at accept time is a switch of
// the server (SpeechService::acceptLate), since it acts before any request.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace standins::speech {

struct SpeechRequest;

enum class SpeechFault {
    None,
    Reset,     // send part of the reply, then reset the connection
    Status,    // answer `status` (with a short text body) instead of the service's reply
    NoLength,  // answer without the length header, then close the connection
    Hang,      // answer nothing until the switches are cleared or the server stops, then close
    Close,     // answer normally with "Connection: close", then close the connection
};

struct SpeechMisbehaviour {
    SpeechFault fault = SpeechFault::None;
    int status = 500;
    long resetAfter = -1;  // Reset: reply bytes sent first (-1: half the reply)
    std::string match;     // requests whose path contains it or whose "cmd" equals it; all when empty
    int times = 1;
};

class SpeechFaults {
public:
    void add(SpeechMisbehaviour misbehaviour);
    // Turns every switch off and releases hanging requests.
    void clear();
    // The switch for this request, counting it as used (fault None when none applies).
    SpeechMisbehaviour take(const SpeechRequest& request);
    // Blocks a hanging request until clear() or releaseAll(), or at once when `stopping` is set
    // (the server sets it before it calls releaseAll()).
    void hang(const std::atomic<bool>& stopping);
    void releaseAll();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<SpeechMisbehaviour> active_;
    unsigned long releaseGeneration_ = 0;
};

}  // namespace standins::speech

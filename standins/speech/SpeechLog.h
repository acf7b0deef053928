#pragma once
// Every request the speech stand-in received, in the order they arrived (thread-safe).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "speech/SpeechRequest.h"

namespace standins::speech {

class SpeechLog {
public:
    void add(SpeechRequest request);
    std::vector<SpeechRequest> all() const;
    std::size_t count() const;
    void clear();
    // Waits until at least `count` requests are in (true), or `limit` has passed (false).
    bool waitFor(std::size_t count, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<SpeechRequest> requests_;
};

}  // namespace standins::speech

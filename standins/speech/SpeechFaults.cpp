/*
 * Keeps the active switches in one list under a mutex: take() hands a request the first one that
 * matches, in the order added, and hang() parks the calling thread until a release.
 */
#include "speech/SpeechFaults.h"

#include "speech/SpeechRequest.h"

namespace standins::speech {

namespace {

bool matches(const SpeechMisbehaviour& m, const SpeechRequest& request) {
    return m.match.empty() || request.path.find(m.match) != std::string::npos || request.cmd == m.match;
}

}  // namespace

void SpeechFaults::add(SpeechMisbehaviour misbehaviour) {
    std::lock_guard lock(mutex_);
    active_.push_back(std::move(misbehaviour));
}

void SpeechFaults::clear() {
    {
        std::lock_guard lock(mutex_);
        active_.clear();
    }
    releaseAll();
}

SpeechMisbehaviour SpeechFaults::take(const SpeechRequest& request) {
    std::lock_guard lock(mutex_);
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (!matches(*it, request)) continue;
        SpeechMisbehaviour taken = *it;
        // A count of zero or less is not decremented, so such a switch stays until clear(). With
        // `times` 2, the second match erases it.
        if (it->times > 0 && --it->times == 0) active_.erase(it);
        return taken;
    }
    return {};
}

void SpeechFaults::hang(const std::atomic<bool>& stopping) {
    std::unique_lock lock(mutex_);
    // Comparing with the count seen on entry makes a release wake those already waiting, while a
    // later hang() blocks afresh.
    const unsigned long generation = releaseGeneration_;
    released_.wait(lock, [&] { return releaseGeneration_ != generation || stopping.load(); });
}

void SpeechFaults::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        ++releaseGeneration_;
    }
    released_.notify_all();
}

}  // namespace standins::speech

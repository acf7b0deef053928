/*
 * Collects requests under one mutex and wakes waiting threads after each add; readers get copies,
 * so later adds do not disturb them.
 */
#include "speech/SpeechLog.h"

namespace standins::speech {

void SpeechLog::add(SpeechRequest request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    added_.notify_all();
}

std::vector<SpeechRequest> SpeechLog::all() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t SpeechLog::count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void SpeechLog::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool SpeechLog::waitFor(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The size is what counts, so requests removed by clear() no longer help to reach `count`.
    return added_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

}  // namespace standins::speech

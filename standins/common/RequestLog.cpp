/*
 * Holds the lookups on a single RecordedRequest and the log that collects such requests. Each log
 * method takes the same mutex for its whole run, so threads can add requests while others read.
 * Readers get copies made under that lock, which later additions or clear() don't affect.
 */
#include "common/RequestLog.h"

#include <algorithm>
#include <cctype>

namespace standins {
bool sameHeaderName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string RecordedRequest::header(const std::string& name) const {
    // A header sent twice yields its first value.
    for (const auto& [key, value] : headers)
        if (sameHeaderName(key, name)) return value;
    return {};
}

std::string RecordedRequest::param(const std::string& name) const {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return {};
}

bool RecordedRequest::hasParam(const std::string& name) const {
    return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

const FormPart* RecordedRequest::part(const std::string& name) const {
    for (const FormPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

void RequestLog::add(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RequestLog::count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::vector<RecordedRequest> RequestLog::withPathEnding(const std::string& suffix) const {
    // The mutex isn't recursive, so a method holding it must not call another one that locks, such
    // as all().
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    // The size test comes first because the unsigned subtraction would wrap for a path shorter
    // than the suffix. For "/a/get.php" and "get.php" the comparison starts at 10 - 7 = 3.
    for (const RecordedRequest& r : requests_)
        if (r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
            matching.push_back(r);
    return matching;
}

std::optional<RecordedRequest> RequestLog::last() const {
    std::lock_guard lock(mutex_);
    // back() on an empty vector is undefined, hence the separate empty result.
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

// Only the requests go; the counts of delayed answers carry on.
void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void RequestLog::noteDelayedAnswer(bool delivered) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each delayed answer raises exactly one of the two counters.
    ++(delivered ? delivered_ : abandoned_);
}

std::size_t RequestLog::delayedAnswersDelivered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

std::size_t RequestLog::delayedAnswersAbandoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return abandoned_;
}

}  // namespace standins

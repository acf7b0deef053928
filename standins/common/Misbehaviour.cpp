#include "common/Misbehaviour.h"

namespace standins {

void Misbehaviours::add(Misbehaviour m) {
    std::lock_guard lock(mutex_);
    active_.push_back(std::move(m));
}

void Misbehaviours::clear() {
    {
        std::lock_guard lock(mutex_);
        active_.clear();
    }
    releaseAll();
}

Misbehaviour Misbehaviours::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (!it->pathContains.empty() && path.find(it->pathContains) == std::string::npos) continue;
        Misbehaviour chosen = *it;
        if (it->times > 0 && --it->times == 0) active_.erase(it);
        return chosen;
    }
    return {};
}

void Misbehaviours::hang(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const unsigned long generation = releaseGeneration_;
    released_.wait_for(lock, limit, [&] { return releaseGeneration_ != generation; });
}

void Misbehaviours::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        ++releaseGeneration_;
    }
    released_.notify_all();
}

}  // namespace standins

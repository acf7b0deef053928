/*
 * Keeps the switches in the order they were added, and the first one that matches a request is
 * used. One mutex guards both the list and the release count that waiting requests watch.
 */
#include "common/Misbehaviour.h"

namespace standins {
namespace {

bool matches(const Misbehaviour& m, std::string_view path, std::string_view command) {
  return m.match.empty() || path.find(m.match) != std::string_view::npos || (!command.empty() && command == m.match);
}

}  // namespace

void Misbehaviours::add(Misbehaviour m) {
  std::lock_guard lock(mutex_);
  active_.push_back(std::move(m));
}

void Misbehaviours::clear() {
  {
    std::lock_guard lock(mutex_);
    active_.clear();
  }
  // Called outside the block above because it locks the same mutex, which is not recursive.
  releaseAll();
}

Misbehaviour Misbehaviours::take(std::string_view path, std::string_view command) {
  std::lock_guard lock(mutex_);
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if (!matches(*it, path, command)) continue;
    Misbehaviour chosen = *it;
    chosen.releasesBefore = releaseGeneration_;
    // With times at 2 the second match erases the switch, which is why it was copied first; a
    // negative count is left alone.
    if (it->times > 0 && --it->times == 0) active_.erase(it);
    return chosen;
  }
  return {};
}

void Misbehaviours::hold(const Misbehaviour& taken, std::chrono::milliseconds limit,
                         const std::atomic<bool>& stopping) {
  std::unique_lock lock(mutex_);
  released_.wait_for(lock, limit, [&] { return releaseGeneration_ != taken.releasesBefore || stopping.load(); });
}

void Misbehaviours::releaseAll() {
  {
    std::lock_guard lock(mutex_);
    ++releaseGeneration_;
  }
  released_.notify_all();
}

}  // namespace standins

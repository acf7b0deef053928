#include "kit/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const LifeGuard& owner, std::string name,
                                                               Handler handler) {
  std::lock_guard lock(mutex_);
  const ObserverId id = nextId_++;
  observers_.push_back(
      Observer{id, std::move(name), owner.token(), &owner, std::make_shared<Handler>(std::move(handler))});
  return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObservers(const LifeGuard& owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&owner](const Observer& o) { return o.ownerKey == &owner || !o.owner.alive(); });
}

void NotificationCenter::removeObservers(const LifeGuard& owner, const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const Observer& o) { return o.ownerKey == &owner && o.name == name; });
}

void NotificationCenter::post(const Notification& notification) {
  // Handlers run without the lock, so they may add or remove observers and post again.
  std::vector<std::pair<LifeToken, std::shared_ptr<Handler>>> targets;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const Observer& o) { return !o.owner.alive(); });
    for (const Observer& o : observers_)
      if (o.name == notification.name) targets.emplace_back(o.owner, o.handler);
  }
  for (auto& [owner, handler] : targets)
    if (owner.alive() && *handler) (*handler)(notification);
}

void NotificationCenter::post(std::string name, std::any object, std::map<std::string, std::any> userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(),
                                                [&](const Observer& o) { return o.name == name && o.owner.alive(); }));
}

}  // namespace kit

#pragma once
// Named notifications with an object and a userInfo dictionary. Observers run on the posting thread,
// in the order they were added. An observer bound to an owner is skipped (and forgotten) once the
// owner is gone; observers that can be posted to from workers must hop to the main thread
// themselves before touching views.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/LifeGuard.h"

namespace kit {

struct Notification {
  std::string name;
  std::any object;  // what the poster passes along (may be empty)
  std::map<std::string, std::any> userInfo;

  // The object or a userInfo entry as T, or nullptr when absent or of another type.
  template <typename T>
  const T* objectAs() const {
    return std::any_cast<T>(&object);
  }
  template <typename T>
  const T* info(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

class NotificationCenter {
 public:
  using ObserverId = std::uint64_t;
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  ObserverId addObserver(const LifeGuard& owner, std::string name, Handler handler);
  void removeObserver(ObserverId id);
  // Every observer bound to this owner (the counterpart of removing an observer from all names).
  void removeObservers(const LifeGuard& owner);
  void removeObservers(const LifeGuard& owner, const std::string& name);

  void post(const Notification& notification);
  void post(std::string name, std::any object = {}, std::map<std::string, std::any> userInfo = {});

  std::size_t observerCount(const std::string& name) const;

 private:
  struct Observer {
    ObserverId id;
    std::string name;
    LifeToken owner;
    const void* ownerKey;
    std::shared_ptr<Handler> handler;
  };
  mutable std::mutex mutex_;
  std::vector<Observer> observers_;
  ObserverId nextId_ = 1;
};

}  // namespace kit

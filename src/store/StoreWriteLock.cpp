#include "store/StoreWriteLock.h"

#include <atomic>
#include <map>
#include <string>

namespace store {
namespace {

struct Store {
  std::recursive_mutex lock;
  std::atomic<int> waiting{0};
};

// One per records folder, made on first use and kept for the process's life.
Store& storeOf(const char* folder) {
  static std::mutex guard;
  static std::map<std::string, Store> stores;
  std::lock_guard held(guard);
  return stores[folder];
}

}  // namespace

StoreWriteLock::StoreWriteLock(const char* folder) {
  Store& store = storeOf(folder);
  held_ = std::unique_lock(store.lock, std::try_to_lock);
  if (held_) return;
  store.waiting.fetch_add(1);
  held_ = std::unique_lock(store.lock);
  store.waiting.fetch_sub(1);
}

int writersWaiting(const char* folder) { return storeOf(folder).waiting.load(); }

}  // namespace store

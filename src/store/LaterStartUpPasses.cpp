/*
 * Tracks the passes under way and the callbacks waiting on them in two plain lists without a lock,
 * so all calls but tellFinishingRemovals belong on the main thread. begin adds a store's entry,
 * the queries look it up by name, and finish drops it and runs that store's callbacks.
 */
#include "store/LaterStartUpPasses.h"

#include "kit/EventLoop.h"
#include "kit/NotificationCenter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace laterStartUpPasses {
namespace {

struct Waiting {
  std::string store;
  kit::LifeToken owner;
  std::function<void()> fn;
};

struct UnderWay {
  std::string store;
  bool rebuildsTable;
  bool finishesRemovals = false;
};

std::vector<UnderWay> gUnderWay;
std::vector<Waiting> gWaiting;

std::vector<UnderWay>::iterator find(const char* store) {
  return std::find_if(gUnderWay.begin(), gUnderWay.end(), [&](const UnderWay& pass) { return pass.store == store; });
}

}  // namespace

void begin(const Pass& pass) {
  if (!pass || !pass.store) return;
  if (auto known = find(pass.store); known != gUnderWay.end()) {
    // A repeated begin can only raise the flag: true followed by false stays true.
    known->rebuildsTable = known->rebuildsTable || pass.rebuildsTable;
    return;
  }
  gUnderWay.push_back({pass.store, pass.rebuildsTable});
}

void finish(const char* store) {
  if (auto known = find(store); known != gUnderWay.end()) gUnderWay.erase(known);
  // The pass is already erased and the waiters are moved out before any runs, so a callback may
  // call whenFinished again without changing the list being walked.
  std::vector<Waiting> ready;
  std::erase_if(gWaiting, [&](Waiting& w) {
    if (w.store != store) return false;
    ready.push_back(std::move(w));
    return true;
  });
  for (Waiting& w : ready)
    if (w.owner.alive()) w.fn();
}

bool underWay() { return !gUnderWay.empty(); }

bool underWay(const char* store) { return find(store) != gUnderWay.end(); }

bool rebuilding(const char* store) {
  const auto known = find(store);
  return known != gUnderWay.end() && known->rebuildsTable;
}

void finishingRemovals(const char* store) {
  const auto known = find(store);
  // exchange sets the flag and yields its old value, so only the first call in a pass posts.
  if (known == gUnderWay.end() || std::exchange(known->finishesRemovals, true)) return;
  kit::NotificationCenter::defaultCenter().post(kStageChanged, std::string(store));
}

bool finishesRemovals(const char* store) {
  const auto known = find(store);
  return known != gUnderWay.end() && known->finishesRemovals;
}

void tellFinishingRemovals(const char* store) {
  // A program without screens (a tool opening the stores) has no one to tell.
  if (!kit::hasEventLoop()) return;
  // The name is copied because the caller's pointer may be gone when the main thread runs this.
  kit::runOnMain([name = std::string(store)] { finishingRemovals(name.c_str()); });
}

void whenFinished(const char* store, const kit::LifeGuard& owner, std::function<void()> fn) {
  if (!underWay(store)) return fn();
  gWaiting.push_back({store, owner.token(), std::move(fn)});
}

}  // namespace laterStartUpPasses

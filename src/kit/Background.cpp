#include "kit/Background.h"

#include <atomic>
#include <thread>

#include "kit/WorkUnderway.h"

namespace kit {
namespace {

std::atomic<std::size_t> detachedRunning{0};

// Counts a worker from its start until it returns, however it returns.
struct DetachedRun {
  DetachedRun() { ++detachedRunning; }
  ~DetachedRun() { --detachedRunning; }
  DetachedRun(const DetachedRun&) = delete;
  DetachedRun& operator=(const DetachedRun&) = delete;
};

}  // namespace

void runDetached(std::function<void()> fn) {
  auto run = std::make_shared<DetachedRun>();
  std::thread([run = std::move(run), fn = std::move(fn)]() mutable {
    fn();
    // Let go before the thread's captures die: the count falls once the work has returned.
    run.reset();
  }).detach();
}

std::size_t detachedWorkRunning() { return detachedRunning.load(); }

CancelFlag runInBackground(const LifeGuard& owner, std::function<void(const CancelFlag&)> work,
                           std::function<void()> onDone) {
  return runInBackground<bool>(
      owner,
      [work = std::move(work)](const CancelFlag& flag) {
        work(flag);
        return true;
      },
      [onDone = std::move(onDone)](bool) {
        if (onDone) onDone();
      });
}

}  // namespace kit

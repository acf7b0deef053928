/*
 * Counts the launch marks alive under one mutex, so other threads can sleep until none is left.
 */
#include "kit/Launching.h"

#include <condition_variable>
#include <mutex>

#include "kit/EventLoop.h"

namespace kit {
namespace {

struct LaunchState {
  std::mutex mutex;
  std::condition_variable ended;
  int underWay = 0;
};

LaunchState& launchState() {
  static LaunchState state;
  return state;
}

}  // namespace

LaunchUnderWay::LaunchUnderWay() {
  std::lock_guard lock(launchState().mutex);
  ++launchState().underWay;
}

LaunchUnderWay::~LaunchUnderWay() {
  LaunchState& state = launchState();
  {
    std::lock_guard lock(state.mutex);
    --state.underWay;
  }
  state.ended.notify_all();
}

void waitForLaunchEnd() {
  if (isMainThread()) return;
  LaunchState& state = launchState();
  std::unique_lock lock(state.mutex);
  // A count of 0 returns at once; with two marks, the first to end wakes waiters, which see 1 and
  // sleep again.
  state.ended.wait(lock, [&] { return state.underWay == 0; });
}

}  // namespace kit

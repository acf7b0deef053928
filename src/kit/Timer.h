#pragma once
// Timers and delayed calls, all running on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "kit/LifeGuard.h"

namespace kit {

// A one-shot or repeating timer owned by the object it calls: destroying the Timer stops it, so a
// Timer member never calls into its dead owner. Main thread only.
class Timer {
 public:
  // A timer that only polls for a state kept elsewhere (a call waiting for a clock's time, counted
  // where it is kept) is not one of timedCallsPending's (kit/WorkUnderway.h).
  enum class Counted { Yes, No };
  explicit Timer(Counted counted = Counted::Yes);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starting a running timer restarts it with the new interval and callback.
  void start(std::chrono::milliseconds interval, bool repeating, std::function<void()> onFire);
  void stop();
  bool isActive() const;
  std::chrono::milliseconds interval() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The intervals of the Timers running now (started, and neither stopped nor, one-shot, fired) and
// the delays of the callAfter calls not yet due (a call whose owner died still counts until its
// time), in no order. What a still screen must leave empty, bar what waits for a time of its own.
std::vector<std::chrono::milliseconds> runningTimers();

// Calls fn once on the main thread after the delay, unless the owner is gone or has cancelled its
// delayed calls by then (LifeGuard::cancelDelayedCalls). Any thread may schedule.
void callAfter(const LifeGuard& owner, std::chrono::milliseconds delay, std::function<void()> fn);
void callAfter(const LifeToken& owner, std::chrono::milliseconds delay, std::function<void()> fn);

}  // namespace kit

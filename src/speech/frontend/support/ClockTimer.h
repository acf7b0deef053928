#pragma once
// A one-shot timer on kit::Clock: fires on the main thread once the clock has moved `delay` past
// the start, so a test clock steps it. Stopping it (or destroying it) drops the call.
// start, stop and the destructor on the main thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class ClockTimer {
 public:
  ClockTimer() = default;
  ~ClockTimer() { stop(); }
  ClockTimer(const ClockTimer&) = delete;
  ClockTimer& operator=(const ClockTimer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> onFire);
  void stop();
  bool isActive() const { return state_ && !state_->done.load(); }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

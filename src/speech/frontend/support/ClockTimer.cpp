/*
 * Each start launches a detached thread that sleeps until the deadline, then posts the callback to
 * the main thread; the shared State outlives the timer object for both.
 */
#include "speech/frontend/support/ClockTimer.h"

#include <thread>

#include "kit/Clock.h"
#include "kit/EventLoop.h"

void ClockTimer::start(std::chrono::milliseconds delay, std::function<void()> onFire) {
  stop();
  auto state = std::make_shared<State>();
  state_ = state;
  const auto deadline = kit::now() + delay;
  std::thread([state, deadline, onFire = std::move(onFire)]() mutable {
    if (!kit::sleepUntil(deadline, &state->cancelled)) return;
    kit::runOnMain([state, onFire = std::move(onFire)] {
      // A stop can land between the end of the sleep and this call.
      if (state->cancelled.load() || state->done.exchange(true)) return;
      onFire();
    });
  }).detach();
}

void ClockTimer::stop() {
  if (!state_) return;
  state_->cancelled.store(true);
  state_->done.store(true);
  state_.reset();
  kit::wakeSleepers();
}

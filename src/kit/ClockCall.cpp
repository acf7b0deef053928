#include "kit/ClockCall.h"

#include <memory>

#include "kit/Clock.h"
#include "kit/Timer.h"

namespace kit {

namespace {

// How often a pending call looks at the clock: short against the delays it serves, long enough to
// cost nothing.
constexpr std::chrono::milliseconds kPoll{10};

// One pending call; it owns itself (`self`) until it fires or finds its owner gone.
struct ClockCall {
  std::shared_ptr<ClockCall> self;
  Timer timer;
  LifeToken owner;
  std::uint64_t generation = 0;
  Clock::TimePoint deadline;
  std::function<void()> fn;
};

}  // namespace

void callAfterOnClock(const LifeGuard& owner, std::chrono::milliseconds delay, std::function<void()> fn) {
  auto call = std::make_shared<ClockCall>();
  call->owner = owner.token();
  call->generation = call->owner.delayedGeneration();
  call->deadline = now() + delay;
  call->fn = std::move(fn);
  call->self = call;
  std::weak_ptr<ClockCall> weak = call;
  call->timer.start(kPoll, true, [weak] {
    auto pending = weak.lock();
    if (!pending) return;
    const bool dropped = !pending->owner.alive() || pending->owner.delayedCallsCancelledSince(pending->generation);
    if (!dropped && now() < pending->deadline) return;
    pending->timer.stop();
    // The call (and its timer) goes when this callback returns; a Timer allows that.
    auto last = std::move(pending->self);
    auto action = std::move(pending->fn);
    if (!dropped && action) action();
  });
}

}  // namespace kit

#include "kit/ClockCall.h"

#include <algorithm>
#include <memory>
#include <set>

#include "kit/Clock.h"
#include "kit/Timer.h"

namespace kit {

namespace {

// How often a pending call looks at a test clock, which moves only when the test steps it: short
// against the delays it serves, long enough to cost nothing.
constexpr std::chrono::milliseconds kTestClockPoll{10};
// On the system clock a call sleeps until its time, but wakes at least this often to see whether its
// owner has gone or cancelled it, so that a dropped call lets its timer go soon after.
constexpr std::chrono::milliseconds kOwnerLook{1000};

struct ClockCall;

// The calls waiting (main thread only), for clockCallsDue.
std::set<const ClockCall*>& waitingCalls() {
  static auto* calls = new std::set<const ClockCall*>;
  return *calls;
}

// One pending call; it owns itself (`self`) until it fires or finds its owner gone.
struct ClockCall : std::enable_shared_from_this<ClockCall> {
  ClockCall() { waitingCalls().insert(this); }
  ~ClockCall() { waitingCalls().erase(this); }
  ClockCall(const ClockCall&) = delete;
  ClockCall& operator=(const ClockCall&) = delete;

  bool dropped() const { return !owner.alive() || owner.delayedCallsCancelledSince(generation); }

  std::shared_ptr<ClockCall> self;
  // Only polls the clock: the call itself is counted by clockCallsDue.
  Timer timer{Timer::Counted::No};
  int clockListener = 0;
  LifeToken owner;
  std::uint64_t generation = 0;
  Clock::TimePoint deadline;
  std::function<void()> fn;

  // With the system clock the timer sleeps until the deadline, or a second at most, so a long wait (a
  // partner's answer, minutes away) wakes the app once a second rather than a hundred times; a test
  // clock is looked at every few milliseconds. A clock installed or set meanwhile arms it afresh.
  void arm() {
    std::chrono::milliseconds interval = kTestClockPoll;
    if (Clock::isSystemClock()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
      interval = std::clamp(left, std::chrono::milliseconds{1}, kOwnerLook);
    }
    std::weak_ptr<ClockCall> weak = weak_from_this();
    timer.start(interval, false, [weak] {
      if (auto pending = weak.lock()) pending->look();
    });
  }

  void look() {
    const bool dropped = this->dropped();
    if (!dropped && now() < deadline) {
      arm();
      return;
    }
    timer.stop();
    removeClockSetListener(clockListener);
    // The call (and its timer) goes when this returns; a Timer allows that.
    auto last = std::move(self);
    waitingCalls().erase(this);
    auto action = std::move(fn);
    if (!dropped && action) action();
  }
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
  call->clockListener = addClockSetListener([weak](ClockChange) {
    if (auto pending = weak.lock()) pending->arm();
  });
  call->arm();
}

std::size_t clockCallsDue() {
  const bool systemClock = Clock::isSystemClock();
  const Clock::TimePoint at = now();
  return static_cast<std::size_t>(
      std::count_if(waitingCalls().begin(), waitingCalls().end(),
                    [&](const ClockCall* call) { return !call->dropped() && (systemClock || at >= call->deadline); }));
}

}  // namespace kit

#pragma once
// HTTP time-outs and deadlines, and waits for a lock, measured on a test clock for as long as this
// lives, so a test steps through a slow server's minutes instead of waiting for them.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <source_location>
#include <thread>

#include "kit/Clock.h"
#include "kit/TimeoutClock.h"
#include "support/Spin.h"

namespace testsupport {

class SteppedTimeouts {
 public:
  SteppedTimeouts() { kit::setTimeoutClock(&clock_); }
  ~SteppedTimeouts() { kit::setTimeoutClock(nullptr); }
  SteppedTimeouts(const SteppedTimeouts&) = delete;
  SteppedTimeouts& operator=(const SteppedTimeouts&) = delete;

  kit::TestClock& clock() { return clock_; }

  // Steps the clock by `step` until pred() holds (at most `steps` times) and returns the time
  // stepped; nothing when pred() never held (the wait that ran out says what it saw).
  //
  // A step is taken once pred() holds or the stepped time has been read twice off the main thread:
  // the network thread times every running transfer against it at each of its passes (a lock's
  // waiter at each try), and a transfer that a look ends is looked at no more, so a second look
  // means the first one ended nothing, or what it ended is on its way to the main thread. The reads
  // are those of the stepped time, whenever they came: the step wakes the network thread, which may
  // look twice and go back to sleep until its next time-out before this thread runs again.
  // However slow the machine, the next step waits for that: the time stepped is the time the code
  // saw, not the pace of the machine. Only a step that no worker ever looks at pays the whole bound.
  template <class Pred>
  std::optional<std::chrono::milliseconds> stepUntil(
      Pred&& pred, std::chrono::milliseconds step = std::chrono::seconds(2), int steps = 40,
      const std::source_location& where = std::source_location::current()) {
    const Look look = detail::lookOf(std::forward<Pred>(pred));
    const auto start = clock_.now();
    const auto stepped = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start); };
    for (int i = 0; i < steps; ++i) {
      clock_.advance(step);
      bool held = false;
      const auto taken = spinUntil(
          [&] {
            testing::AssertionResult now = look();
            held = static_cast<bool>(now);
            const std::uint64_t looks = clock_.readsOffMainOfNow();
            if (held || looks >= 2) return testing::AssertionSuccess();
            return testing::AssertionFailure() << "at " << stepped().count() << " ms stepped, read " << looks
                                               << " times off the main thread since the step; " << now.message();
          },
          kit::kWaitBound, where);
      if (!taken) return std::nullopt;
      if (held) return stepped();
    }
    // Past the last step only the machine's own time is left: the standard bound.
    if (!spinUntil(look, kit::kWaitBound, where)) return std::nullopt;
    return stepped();
  }

 private:
  // A test clock that counts the reads made off the main thread (the workers it times) of the time
  // it shows now, made on the main thread. The thread is told by its id: asking Qt would adopt the
  // network thread, which lives until the process ends, and leave its thread data behind.
  class WatchedClock : public kit::TestClock {
   public:
    TimePoint now() const override {
      const TimePoint read = TestClock::now();
      if (std::this_thread::get_id() == mainThread_) return read;
      std::lock_guard lock(mutex_);
      // A read the clock has moved past since is no look at its time (and must not undo the count
      // of those that are).
      if (read != TestClock::now()) return read;
      if (read != countedTime_) {
        countedTime_ = read;
        readsOfCountedTime_ = 0;
      }
      ++readsOfCountedTime_;
      return read;
    }
    std::uint64_t readsOffMainOfNow() const {
      std::lock_guard lock(mutex_);
      return countedTime_ == TestClock::now() ? readsOfCountedTime_ : 0;
    }

   private:
    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable TimePoint countedTime_;
    mutable std::uint64_t readsOfCountedTime_ = 0;
  };

  WatchedClock clock_;
};

}  // namespace testsupport

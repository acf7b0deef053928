#include "kit/Clock.h"

#include "kit/TimeoutClock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "kit/EventLoop.h"

namespace kit {
namespace {

std::atomic<Clock*>& installed() {
  static std::atomic<Clock*> clock{nullptr};
  return clock;
}

std::atomic<const TestClock*>& timeoutClock() {
  static std::atomic<const TestClock*> clock{nullptr};
  return clock;
}

std::atomic<void (*)()>& onTimeoutClockStepped() {
  static std::atomic<void (*)()> onStep{nullptr};
  return onStep;
}

void tellTimeoutClockStepped() {
  if (auto* onStep = onTimeoutClockStepped().load()) onStep();
}

std::int64_t toNanos(Clock::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct Sleepers {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex: the moves of the clock so far (wakeSleepers), the threads in sleepUntil,
  // and those of them that read the clock since the last move.
  std::uint64_t moves = 0;
  int asleep = 0;
  int lookedSinceMove = 0;
};

// Never destroyed: a detached worker may still sleep while the process exits.
Sleepers& sleepers() {
  static Sleepers* instance = new Sleepers;
  return *instance;
}

// The clock-set listeners (main thread only). Never destroyed: an alarm owned by a view that
// outlives the static destructors (a window torn down during exit) still removes its listener.
std::map<int, std::function<void(ClockChange)>>& clockSetListeners() {
  static auto* listeners = new std::map<int, std::function<void(ClockChange)>>;
  return *listeners;
}

std::atomic<bool>& anyClockSetListener() {
  static std::atomic<bool> any{false};
  return any;
}

void tellClockSetListeners(ClockChange change) {
  if (!anyClockSetListener().load()) return;
  auto tell = [change] {
    // A copy: a listener may add or remove listeners.
    const auto listeners = clockSetListeners();
    for (const auto& [id, listener] : listeners)
      if (clockSetListeners().contains(id)) listener(change);
  };
  if (isMainThread())
    tell();
  else
    runOnMain(tell);
}

}  // namespace

int addClockSetListener(std::function<void(ClockChange)> listener) {
  static int lastId = 0;
  clockSetListeners().emplace(++lastId, std::move(listener));
  anyClockSetListener().store(true);
  return lastId;
}

void removeClockSetListener(int id) {
  clockSetListeners().erase(id);
  anyClockSetListener().store(!clockSetListeners().empty());
}

Clock::TimePoint Clock::now() const { return std::chrono::system_clock::now(); }

Clock& Clock::current() {
  static Clock* systemClock = new Clock;  // never destroyed: workers may read it during exit
  Clock* clock = installed().load();
  return clock ? *clock : *systemClock;
}

void Clock::install(Clock* clock) {
  if (installed().exchange(clock) != clock) tellClockSetListeners(ClockChange::Set);
}

bool Clock::isSystemClock() { return installed().load() == nullptr; }

namespace {
// A step of a test clock matters to the listeners only when it is the kit's clock (not only the
// animation or time-out clock).
void steppedClock(const TestClock* clock, ClockChange change) {
  if (timeoutClock().load() == clock) tellTimeoutClockStepped();
  if (installed().load() == clock) tellClockSetListeners(change);
}
}  // namespace

TestClock::TestClock(TimePoint start) : nanos_(toNanos(start)) {}

Clock::TimePoint TestClock::now() const {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanos_.load())));
}

void TestClock::set(TimePoint time) {
  nanos_.store(toNanos(time));
  wakeSleepers();
  steppedClock(this, ClockChange::Set);
}

void TestClock::setSecondsSince1970(double seconds) {
  nanos_.store(static_cast<std::int64_t>(seconds * 1e9));
  wakeSleepers();
  steppedClock(this, ClockChange::Set);
}

void TestClock::advance(std::chrono::milliseconds by) {
  nanos_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
  wakeSleepers();
  steppedClock(this, ClockChange::RanOn);
}

bool sleepUntil(Clock::TimePoint deadline, const std::atomic<bool>* cancel) {
  // Waits in slices: a test clock moves only by advance() (which wakes us), the system clock by
  // itself, and the slice bounds how late a clock installed meanwhile is noticed.
  constexpr auto kSlice = std::chrono::milliseconds(50);
  Sleepers& s = sleepers();
  std::unique_lock lock(s.mutex);
  ++s.asleep;
  // The move this sleeper last read the clock after. A move counts before it wakes anyone, under
  // the lock, and after the clock changed: a read that sees its count sees the moved clock.
  std::uint64_t seen = s.moves;
  ++s.lookedSinceMove;
  const auto leave = [&](bool reached) {
    --s.asleep;
    if (seen == s.moves) --s.lookedSinceMove;
    return reached;
  };
  while (true) {
    if (cancel && cancel->load()) return leave(false);
    if (seen != s.moves) {
      seen = s.moves;
      ++s.lookedSinceMove;
    }
    const auto left = deadline - now();
    if (left <= Clock::TimePoint::duration::zero()) return leave(true);
    s.changed.wait_for(lock, std::min<Clock::TimePoint::duration>(left, kSlice));
  }
}

bool sleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel) {
  return sleepUntil(now() + duration, cancel);
}

void wakeSleepers() {
  Sleepers& s = sleepers();
  {
    std::lock_guard lock(s.mutex);
    ++s.moves;
    s.lookedSinceMove = 0;
  }
  s.changed.notify_all();
}

ClockSleepers clockSleepers() {
  Sleepers& s = sleepers();
  std::lock_guard lock(s.mutex);
  return {s.asleep, s.lookedSinceMove};
}

Clock::TimePoint now() { return Clock::current().now(); }

std::chrono::steady_clock::time_point timeoutNow() {
  const TestClock* clock = timeoutClock().load();
  if (!clock) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(clock->now().time_since_epoch()));
}

void setTimeoutClock(const TestClock* clock) {
  if (timeoutClock().exchange(clock) != clock) tellTimeoutClockStepped();
}

void setOnTimeoutClockStepped(void (*onStep)()) { onTimeoutClockStepped().store(onStep); }

double secondsSince1970() { return std::chrono::duration<double>(now().time_since_epoch()).count(); }

std::int64_t wholeSecondsSince1970() {
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

}  // namespace kit

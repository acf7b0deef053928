#pragma once
// Waiting in tests: every asynchronous wait has a time limit, so a bug fails a test instead of
// hanging it, and a wait that runs out says what it saw, so the failure names its cause from the
// log alone.
//
// A wait returns a testing::AssertionResult: true when its state came, or false with a message that
// names the call (file and line, the call's source text) and what the predicate saw at its last
// look. EXPECT_TRUE / ASSERT_TRUE print that message; the run-out is also written to stderr, for
// the calls whose result is kept in a bool or folded into another condition.
//
// A predicate returns a bool, or says what it saw by returning testing::AssertionResult:
//
//   spinUntil([&] { return seen(announced.count) == 5; });                   // "saw 4, wanted == 5"
//   spinUntil([&] { return holds(shown && count == 5) << "shown " << shown << ", count " << count; });

#include <atomic>
#include <chrono>
#include <functional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "kit/EventLoop.h"

namespace kit {
class TestClock;
}

namespace testsupport {

// A predicate's look: whether its state holds, and (when it says) what it saw.
using Look = std::function<testing::AssertionResult()>;

namespace detail {
testing::AssertionResult spinUntil(const Look& look, std::chrono::milliseconds timeout,
                                   const std::source_location& where);
testing::AssertionResult stepClockUntil(kit::TestClock& clock, std::chrono::milliseconds step, const Look& look,
                                        int steps, const std::source_location& where);
testing::AssertionResult neverWithin(const Look& look, std::chrono::milliseconds window,
                                     const std::source_location& where);

template <class Pred>
Look lookOf(Pred&& pred) {
  using Result = std::invoke_result_t<Pred&>;
  if constexpr (std::is_same_v<std::decay_t<Result>, testing::AssertionResult>) {
    return Look(std::forward<Pred>(pred));
  } else {
    return [p = std::forward<Pred>(pred)]() mutable { return testing::AssertionResult(static_cast<bool>(p())); };
  }
}
}  // namespace detail

// Runs the event loop until pred() holds or the timeout passes: kit::waitUntil, with the event loop
// made first. The default limit (kit::kWaitBound) is far above what any wait takes, even with four
// copies of the suite running on a loaded machine: a wait that holds returns at once, and only a
// fault pays the whole limit.
template <class Pred>
[[nodiscard]] testing::AssertionResult spinUntil(Pred&& pred, std::chrono::milliseconds timeout = kit::kWaitBound,
                                                 const std::source_location& where = std::source_location::current()) {
  return detail::spinUntil(detail::lookOf(std::forward<Pred>(pred)), timeout, where);
}

// Runs the event loop for the given time: only for checking that something does NOT happen, in a
// window long enough for it to show if it did (each call says what). Never for letting work run
// before the next step: wait with spinUntil for the state that step needs, or, for calls already
// queued on the main thread, kit::processEvents().
void spinFor(std::chrono::milliseconds duration);

// Runs the event loop for `window` to show that pred() does NOT come to hold (a second alert, a
// late reply): success when it never held, and then nothing is written to stderr, for running out
// is this wait's expected end; a failure naming the call and what pred() saw once it held, at once.
// The window follows spinFor's rule: long enough for the fault to show. Never for a state the test
// waits for: that is spinUntil, whose running out is a failure and says so.
template <class Pred>
[[nodiscard]] testing::AssertionResult neverWithin(
    Pred&& pred, std::chrono::milliseconds window,
    const std::source_location& where = std::source_location::current()) {
  return detail::neverWithin(detail::lookOf(std::forward<Pred>(pred)), window, where);
}

// Steps a test clock by `step` until pred() holds, at most `steps` times, for work that sleeps on
// it (kit::sleepUntil: audio queues, the speech engine's polls, ClockTimer). Each step, the first
// too, is taken only once pred() has not held and every thread asleep on the clock has looked at
// it as it stands (kit::clockSleepers), the main thread having run what was queued meanwhile;
// while nobody sleeps on the clock (a worker between two naps, or not started yet) the loop runs
// on with no step. So each step is one the sleepers saw, whatever the machine's speed: no slice of
// real time a step. A worker the step woke may still be on its way to the main thread at the next
// step, so a deadline it takes from the clock afresh may land a step later on a loaded machine:
// assert the state reached, not the number of steps it took.
template <class Pred>
[[nodiscard]] testing::AssertionResult stepClockUntil(
    kit::TestClock& clock, std::chrono::milliseconds step, Pred&& pred, int steps = 40,
    const std::source_location& where = std::source_location::current()) {
  return detail::stepClockUntil(clock, step, detail::lookOf(std::forward<Pred>(pred)), steps, where);
}

// A look for spinUntil: the app has settled. Every HTTP request it started has reported on the main
// thread, every worker it set going and every operation it queued (kit/WorkUnderway.h: a share
// being posted included) has returned, no one-shot timer or delayed call is waiting for its time
// (one on a test clock counts once the clock has reached it: a later one waits for the test's
// step), and the main loop has run what they queued for it, which started nothing new. What a test waits for before it judges that
// something did NOT happen (a second alert, a second ask, a late error): had the app been about to
// do it, it would have done it by then, however slow the machine.
testing::AssertionResult appSettled();

// Runs the main loop until every call queued for it before this one has run: a marker queued behind
// them on the kit's queue (runOnMain) and one behind Qt's posted events (a zero-delay callAfter) have
// both run. What a test waits for before it judges that a call already on its way (a report a
// worker posted, a delayed call the clock made due, a cancelled call) does NOT come: had it been
// queued, it would have run by now, however slow the machine. The state, not a stretch of time.
[[nodiscard]] testing::AssertionResult drainPosted(const std::source_location& where = std::source_location::current());

// Runs the main loop until each Timer running now with an interval up to `upTo` has had its next
// turn, and then drains it (drainPosted): a one-shot timer of the longest such interval, started
// now, has fired, and Qt fires timers due at one moment in the order they were started. What a test
// waits for after stepping a test clock before it judges that a timer polling that clock (a time
// limit, a pending call on the clock, an animation's frames) did NOT act: each has looked at the
// clock as it stands. Those polls are short; a longer timer waits for the machine's own time, which
// a step of the test clock does not bring nearer, and is not waited for.
[[nodiscard]] testing::AssertionResult timersTurned(
    std::chrono::milliseconds upTo = std::chrono::seconds(1),
    const std::source_location& where = std::source_location::current());

// Runs the main loop until at least `asleep` threads are asleep on the test clock and every one of
// them has looked at it as it stands (kit::clockSleepers), and then drains it (drainPosted): what
// they did on seeing it is on the main loop's queue by then and has run. What a test waits for
// before it judges that a worker pacing itself on the clock (an audio queue, a poll) did NOT act at
// the clock's present reading. With `asleep` 0, also when nobody sleeps on it at all.
[[nodiscard]] testing::AssertionResult sleepersSawClock(
    int asleep = 1, const std::source_location& where = std::source_location::current());

// The predicate's condition, as a look that can say what it saw: holds(a && b) << "a " << a.
inline testing::AssertionResult holds(bool condition) { return testing::AssertionResult(condition); }

// A value a predicate compares, printed when the wait runs out: seen(rows.size()) == 3 fails as
// "saw 2, wanted == 3".
namespace detail {
// Whole numbers compare by value whatever their signedness (rows.size() == 3 as written in a test).
template <class T>
inline constexpr bool kWholeNumber =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T, class U>
inline constexpr bool kWholeNumbers = (kWholeNumber<T> && kWholeNumber<U>);
}  // namespace detail

// A value a predicate compares, printed when the wait runs out: seen(rows.size()) == 3 fails as
// "saw 2, wanted == 3".
template <class T>
class Seen {
 public:
  explicit Seen(T value) : value_(std::move(value)) {}

  template <class U>
  testing::AssertionResult operator==(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_equal(value_, wanted), "==", wanted);
    else
      return result(value_ == wanted, "==", wanted);
  }
  template <class U>
  testing::AssertionResult operator!=(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_not_equal(value_, wanted), "!=", wanted);
    else
      return result(value_ != wanted, "!=", wanted);
  }
  template <class U>
  testing::AssertionResult operator<(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_less(value_, wanted), "<", wanted);
    else
      return result(value_ < wanted, "<", wanted);
  }
  template <class U>
  testing::AssertionResult operator<=(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_less_equal(value_, wanted), "<=", wanted);
    else
      return result(value_ <= wanted, "<=", wanted);
  }
  template <class U>
  testing::AssertionResult operator>(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_greater(value_, wanted), ">", wanted);
    else
      return result(value_ > wanted, ">", wanted);
  }
  template <class U>
  testing::AssertionResult operator>=(const U& wanted) const {
    if constexpr (detail::kWholeNumbers<T, U>)
      return result(std::cmp_greater_equal(value_, wanted), ">=", wanted);
    else
      return result(value_ >= wanted, ">=", wanted);
  }

 private:
  template <class U>
  testing::AssertionResult result(bool held, const char* op, const U& wanted) const {
    return testing::AssertionResult(held)
           << "saw " << testing::PrintToString(value_) << ", wanted " << op << " " << testing::PrintToString(wanted);
  }

  T value_;
};

namespace detail {
template <class T>
inline constexpr bool kAtomic = false;
template <class T>
inline constexpr bool kAtomic<std::atomic<T>> = true;
}  // namespace detail

template <class T>
requires(!detail::kAtomic<std::remove_cvref_t<T>>) Seen<std::decay_t<T>> seen(T&& value) {
  return Seen<std::decay_t<T>>(std::forward<T>(value));
}
// An atomic is seen by its value at the look.
template <class T>
Seen<T> seen(const std::atomic<T>& value) {
  return Seen<T>(value.load());
}

}  // namespace testsupport

#pragma once
// Wall-clock time, replaceable in tests. Everything that stores or compares "now" (cache lifetimes,
// statistics times, token expiry) reads it here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace kit {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const;

  // The clock in effect (the system clock unless a test clock is installed).
  static Clock& current();
  // Installs a clock (nullptr: back to the system clock). The caller keeps it alive.
  static void install(Clock* clock);
  // Whether the system clock is in effect (no test clock installed).
  static bool isSystemClock();
};

// How the kit clock moved: set to another time (a clock installed or removed, the installed test
// clock set), or run on (the installed test clock advanced, as time passes).
enum class ClockChange { Set, RanOn };

// What waits for a time of day on the kit clock (kit::ClockAlarm) hears here when that clock is set
// or a test clock run on, which no timer sees. The listener runs on the main thread (at once when
// the change is made there). Main thread only.
int addClockSetListener(std::function<void(ClockChange)> listener);
void removeClockSetListener(int id);

// A clock that stands still until told to move.
class TestClock : public Clock {
 public:
  explicit TestClock(TimePoint start = std::chrono::system_clock::now());
  TimePoint now() const override;
  void set(TimePoint time);
  void setSecondsSince1970(double seconds);
  void advance(std::chrono::milliseconds by);

 private:
  std::atomic<std::int64_t> nanos_;  // since 1970; read from any thread
};

// Waiting on the current clock, from any thread but the main one. With the system clock this is a
// plain sleep; with a test clock the sleeper wakes when the test moves the clock past the deadline.
// A sleep ends early once *cancel reads true (wakeSleepers() makes sleepers look at it at once).
// Returns true when the deadline was reached, false when cancelled.
bool sleepUntil(Clock::TimePoint deadline, const std::atomic<bool>* cancel = nullptr);
bool sleepFor(std::chrono::milliseconds duration, const std::atomic<bool>* cancel = nullptr);
void wakeSleepers();

// The threads asleep in sleepUntil now, and how many of them have read the clock since it last
// moved (a test clock advanced or set; wakeSleepers counts as a move): a test that steps the clock
// takes its next step once every sleeper has looked at the last one (testsupport::stepClockUntil).
// A sleeper whose deadline the move reached has left, and counts in neither.
struct ClockSleepers {
  int asleep = 0;
  int lookedSinceMove = 0;
};
ClockSleepers clockSleepers();

// Shorthands over the current clock.
Clock::TimePoint now();
double secondsSince1970();  // with fractions
std::int64_t wholeSecondsSince1970();

}  // namespace kit

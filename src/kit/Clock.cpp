#include "kit/Clock.h"

#include <atomic>

namespace kit {
namespace {

std::atomic<Clock*>& installed() {
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

std::int64_t toNanos(Clock::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

Clock::TimePoint Clock::now() const { return std::chrono::system_clock::now(); }

Clock& Clock::current() {
    static Clock systemClock;
    Clock* clock = installed().load();
    return clock ? *clock : systemClock;
}

void Clock::install(Clock* clock) { installed().store(clock); }

TestClock::TestClock(TimePoint start) : nanos_(toNanos(start)) {}

Clock::TimePoint TestClock::now() const {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanos_.load())));
}

void TestClock::set(TimePoint time) { nanos_.store(toNanos(time)); }

void TestClock::setSecondsSince1970(double seconds) { nanos_.store(static_cast<std::int64_t>(seconds * 1e9)); }

void TestClock::advance(std::chrono::milliseconds by) {
    nanos_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
}

Clock::TimePoint now() { return Clock::current().now(); }

double secondsSince1970() {
    return std::chrono::duration<double>(now().time_since_epoch()).count();
}

std::int64_t wholeSecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

}  // namespace kit

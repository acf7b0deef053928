#pragma once
// A call at a time of day on the kit clock, for what shows the time (the status bar's minute). It
// sleeps until then, with no look at the clock meanwhile, and rings early whenever the time of day
// may have jumped: the system's clock set (Linux cancels a timer on the real-time clock when the
// clock is set), the system's time zone changed (the zone file replaced), or a test clock installed,
// removed or set. A test clock advanced runs on as time does: the alarm rings at the step that
// reaches its time, and not before. The owner then reads the clock again and sets the next alarm.
// Main thread only.

#include <functional>
#include <memory>

#include "kit/Clock.h"

namespace kit {

class ClockAlarm {
 public:
  enum class Ring { Reached, TimeChanged };

  ClockAlarm();
  ~ClockAlarm();
  ClockAlarm(const ClockAlarm&) = delete;
  ClockAlarm& operator=(const ClockAlarm&) = delete;

  // Rings once, on the main thread: when kit::now() reaches `when`, or before, when the time of day
  // may have jumped. Setting a set alarm moves it.
  void set(Clock::TimePoint when, std::function<void(Ring)> onRing);
  void cancel();
  bool isSet() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit

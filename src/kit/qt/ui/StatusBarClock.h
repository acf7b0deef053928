#pragma once
// The status bar's clock: the hour and minute of the kit clock (kit::now(), so a test steps it).
// Offscreen it reads a fixed "12:00", so that pictures taken there do not change with the time.
//
// The desktop window keeps it turning while the app is idle: a StatusBarClock sleeps until the kit
// clock's next minute turns (a kit::ClockAlarm, which also rings when the system's clock is set or
// its time zone changes, or a test clock is set), then looks whether the minute shown has
// changed and, when it has, asks to redraw the status bar alone. Nothing else is drawn for it, and
// within a minute the app is not woken for it at all.

#include <string>

#include "kit/ClockAlarm.h"

namespace kit::ui {

// What the clock shows now.
std::string statusBarClockText();
// The desktop window's paint drew the clock showing `text`.
void statusBarClockDrawn(const std::string& text);

class StatusBarClock {
 public:
  StatusBarClock();

  // How often it has woken to look at the time.
  unsigned looks() const { return looks_; }

 private:
  void look();
  void sleepToNextMinute();

  ClockAlarm alarm_;
  unsigned looks_ = 0;
};

}  // namespace kit::ui

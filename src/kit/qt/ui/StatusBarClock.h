#pragma once
// The status bar's clock: the hour and minute of the kit clock (kit::now(), so a test steps it).
// Offscreen it reads a fixed "12:00", so that pictures taken there do not change with the time.
//
// The desktop window keeps it turning while the app is idle: once a second a StatusBarClock looks
// whether the minute shown has turned and, when it has, asks to redraw the status bar alone. Nothing
// else is drawn for it, and within a minute nothing at all.

#include <string>

#include "kit/Timer.h"

namespace kit::ui {

// What the clock shows now.
std::string statusBarClockText();
// The desktop window's paint drew the clock showing `text`.
void statusBarClockDrawn(const std::string& text);

class StatusBarClock {
 public:
  StatusBarClock();

 private:
  void look();

  Timer timer_;
};

}  // namespace kit::ui

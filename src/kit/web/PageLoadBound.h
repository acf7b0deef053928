#pragma once
// How long a web page may take to load (the setting "web.page_load_seconds"): a load that has not
// ended by then is given up. While armed it costs one timer and no wake-up before the bound; under
// a test clock it is measured on that clock, so a test steps past the bound instead of waiting.
// Main thread only.

#include <chrono>
#include <functional>

#include "kit/Clock.h"
#include "kit/Timer.h"

namespace kit {

class PageLoadBound {
 public:
  PageLoadBound() = default;
  ~PageLoadBound();
  PageLoadBound(const PageLoadBound&) = delete;
  PageLoadBound& operator=(const PageLoadBound&) = delete;

  // Starts the wait, unless one is under way (it keeps its time): `onReached` runs once, at the
  // bound, unless disarmed before.
  void arm(std::function<void()> onReached);
  void disarm();
  bool isArmed() const { return static_cast<bool>(onReached_); }

  static std::chrono::milliseconds bound();

 private:
  void reached();

  Timer timer_;
  int clockListener_ = 0;
  Clock::TimePoint deadline_;
  std::function<void()> onReached_;
};

}  // namespace kit

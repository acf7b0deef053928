#pragma once
// The launch picture: what the screen shows while the app starts, until the main window is made
// visible. Holding it keeps the event loop turning (timers, replies and paints go on), so the hold
// freezes nothing.

#include <chrono>
#include <memory>

#include "kit/ui/Window.h"

namespace app {

class LaunchScreen {
 public:
  // Shows "Default.png" ("Default-568h.png" on a tall phone) over the whole screen.
  LaunchScreen();
  ~LaunchScreen();
  LaunchScreen(const LaunchScreen&) = delete;
  LaunchScreen& operator=(const LaunchScreen&) = delete;

  // Keeps the picture up for `duration` (the setting "app.launch_hold_ms" at launch) of the kit's
  // clock while the event loop runs. Under a test clock the pause lasts until the test moves it.
  void hold(std::chrono::milliseconds duration);
  static std::chrono::milliseconds configuredHold();

  kit::Window& window() { return *window_; }

 private:
  std::shared_ptr<kit::Window> window_;
};

}  // namespace app

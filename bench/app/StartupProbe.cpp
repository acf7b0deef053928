// lumora-startup-probe: starts the real app (launch pause off) and stops at what a user waits for,
// printing "ready <ns>": nanoseconds on the monotonic clock since the moment given on the command
// line (when the parent started this process). In a real display that is the end of the first paint
// of the app's window that drew the home screen with its recipes; offscreen, where nothing paints, the
// moment the home screen has them. Exit status 1 when that does not come within 30 s.
// Usage: lumora-startup-probe SPAWN_TIME_NS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "ui/MainViewController.h"

namespace {

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int shownRecipes(const app::AppDelegate& delegate) {
  const MainViewController* home = delegate.homeScreen();
  return home ? home->numberShown() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Application application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-startup-probe SPAWN_TIME_NS\n");
    return 2;
  }
  const long long spawned = std::atoll(argv[1]);
  auto delegate = std::make_shared<app::AppDelegate>();
  const bool painting = !kit::ui::platformIsOffscreen();
  // Told of every view a paint of the window draws: a paint that draws while the home screen
  // holds its recipes is the frame that shows them (this loop looks only after the paint ends).
  bool drewRecipes = false;
  if (painting) {
    kit::ui::setScreenPaintListener([&](const kit::View&, const kit::Rect&) {
      if (!drewRecipes && shownRecipes(*delegate) > 0) drewRecipes = true;
    });
  }
  application.launch(delegate);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (painting ? !drewRecipes : shownRecipes(*delegate) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "lumora-startup-probe: the home screen %s no recipes\n", painting ? "drew" : "showed");
      return 1;
    }
    kit::processEventsOnce(std::chrono::milliseconds(5));
  }
  std::printf("ready %lld\n", monotonicNanos() - spawned);
  std::fflush(stdout);
  // Measured: what follows is of no interest, so the process ends at once.
  std::_Exit(0);
}

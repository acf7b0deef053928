// lumora-startup-probe: starts the real app (launch pause off) and stops at what a user waits for,
// printing "ready <ns>": nanoseconds on the monotonic clock since the moment given on the command
// line (when the parent started this process). In a real display that is the end of the first paint
// of the app's window that drew the home screen with its recipes; offscreen, where nothing paints, the
// moment the home screen has them. Exit status 1 when that does not come within 30 s.
//
// Told "stay" instead, it prints nothing and runs as the app does until it is ended: the start bench
// watches its window from outside for the first frame of the home. Told "hold", it stops still once
// it has printed "ready" (nothing more is drawn), for the bench to take that frame as what the first
// frame of the home looks like.
//
// A second word picks what follows the first frame (nothing unless told):
// - settle: the stores' start-up passes are waited for (store/LaterStartUpPasses.h), so that a home
//   seeded with records gets their rows as a user's launch would give them;
// - favourites: then the 收藏 tab is tapped, and the longest turn of the main loop, from the tap until
//   the favourites are all read and a frame has drawn them, is printed as "longest <ns>";
// - memory: the loop turns for 30 s more, and the memory the process then holds (its resident set)
//   is printed as "resident <KiB>", then "passes" when the stores' start-up passes were still under way.
// Usage: lumora-startup-probe SPAWN_TIME_NS [stay|hold|settle|favourites|memory]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Simulate.h"
#include "screens/MyCollectViewController.h"
#include "store/LaterStartUpPasses.h"
#include "ui/MainViewController.h"
#include "ui/PTTabBarController.h"

namespace {

using Clock = std::chrono::steady_clock;

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int shownRecipes(const app::AppDelegate& delegate) {
  const MainViewController* home = delegate.homeScreen();
  return home ? home->numberShown() : 0;
}

// Turns the loop until `done` holds; false when 600 s passed first.
bool turnUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(600);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    kit::processEventsOnce(std::chrono::milliseconds(5));
  }
  return true;
}

// The 收藏 tab tapped: the longest turn of the loop until every favourite is read and a frame has
// drawn the screen since (offscreen: one turn more), in nanoseconds; -1 when it did not come.
long long longestTurnOfFavouritesVisit(app::AppDelegate& delegate) {
  auto* tabs = dynamic_cast<PTTabBarController*>(delegate.window()->rootViewController());
  if (!tabs) return -1;
  auto* nav = dynamic_cast<kit::NavigationController*>(tabs->viewControllers().at(2).get());
  auto* screen = nav ? dynamic_cast<MyCollectViewController*>(nav->viewControllers().front().get()) : nullptr;
  if (!screen) return -1;
  long long longest = 0;
  const auto turn = [&](const std::function<void()>& work) {
    const long long start = monotonicNanos();
    if (work) work();
    kit::processEventsOnce(std::chrono::milliseconds(1));
    longest = std::max(longest, monotonicNanos() - start);
  };
  const bool painting = !kit::ui::platformIsOffscreen();
  unsigned paintsBefore = kit::ui::screenPaintCount();
  bool tapped = false;
  turn([&] { tapped = kit::simulate::tap(tabs->tabButton(2)); });
  if (!tapped) return -1;
  const auto deadline = Clock::now() + std::chrono::seconds(600);
  while (!screen->isViewLoaded() || screen->busy() || screen->loading()) {
    if (Clock::now() > deadline) return -1;
    paintsBefore = kit::ui::screenPaintCount();
    turn({});
  }
  if (!painting) turn({});
  while (painting && kit::ui::screenPaintCount() == paintsBefore) {
    if (Clock::now() > deadline) return -1;
    turn({});
  }
  return longest;
}

// The resident set of this process, in KiB; -1 when /proc does not tell.
long long residentKiB() {
  long long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  const bool read = std::fscanf(statm, "%lld %lld", &pages, &resident) == 2;
  std::fclose(statm);
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  kit::Application application(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: lumora-startup-probe SPAWN_TIME_NS [stay|hold|settle|favourites|memory]\n");
    return 2;
  }
  const long long spawned = std::atoll(argv[1]);
  const char* after = argc == 3 ? argv[2] : "";
  auto delegate = std::make_shared<app::AppDelegate>();
  // The app's own loop, as a user's start runs it.
  if (std::strcmp(after, "stay") == 0) return application.run(delegate);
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
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (painting ? !drewRecipes : shownRecipes(*delegate) == 0) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "lumora-startup-probe: the home screen %s no recipes\n", painting ? "drew" : "showed");
      return 1;
    }
    kit::processEventsOnce(std::chrono::milliseconds(5));
  }
  std::printf("ready %lld\n", monotonicNanos() - spawned);
  std::fflush(stdout);
  if (std::strcmp(after, "hold") == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(0);
  }
  if (std::strcmp(after, "settle") == 0 || std::strcmp(after, "favourites") == 0) {
    if (!turnUntil([] { return !laterStartUpPasses::underWay(); })) {
      std::fprintf(stderr, "lumora-startup-probe: the stores' passes did not end\n");
      return 1;
    }
  }
  if (std::strcmp(after, "favourites") == 0) {
    const long long longest = longestTurnOfFavouritesVisit(*delegate);
    if (longest < 0) {
      std::fprintf(stderr, "lumora-startup-probe: the favourites did not show\n");
      return 1;
    }
    std::printf("longest %lld\n", longest);
    std::fflush(stdout);
  }
  if (std::strcmp(after, "memory") == 0) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    turnUntil([&] { return Clock::now() >= until; });
    std::printf("resident %lld%s\n", residentKiB(), laterStartUpPasses::underWay() ? " passes" : "");
    std::fflush(stdout);
  }
  // Measured: what follows is of no interest, so the process ends at once.
  std::_Exit(0);
}

// lumora-startup-probe: starts the real app (launch pause off) and stops as soon as the home screen
// shows recipes, printing "ready <ns>": nanoseconds on the monotonic clock since the moment given on
// the command line (when the parent started this process). Exit status 1 when the home screen shows
// nothing within 30 s.
// Usage: lumora-startup-probe SPAWN_TIME_NS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/AppDelegate.h"
#include "kit/EventLoop.h"
#include "kit/ui/Application.h"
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
    application.launch(delegate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shownRecipes(*delegate) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "lumora-startup-probe: the home screen showed no recipes\n");
            return 1;
        }
        kit::processEventsOnce(std::chrono::milliseconds(5));
    }
    std::printf("ready %lld\n", monotonicNanos() - spawned);
    std::fflush(stdout);
    // Measured: what follows is of no interest, so the process ends at once.
    std::_Exit(0);
}

// lumora-bare-window: the yardstick for the app's start: a plain Qt Widgets program that opens one
// phone-sized window, waits until it is on screen and painted, prints "ready <ns>" (nanoseconds on
// the monotonic clock since the moment given on the command line) and quits.
// Usage: lumora-bare-window SPAWN_TIME_NS

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
long long monotonicNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumora-bare-window SPAWN_TIME_NS\n");
        return 2;
    }
    const long long spawned = std::atoll(argv[1]);
    QWidget window;
    window.resize(320, 480);
    window.setWindowTitle(QStringLiteral("bare"));
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.repaint();
    QApplication::processEvents();
    std::printf("ready %lld\n", monotonicNanos() - spawned);
    std::fflush(stdout);
    std::_Exit(0);
}

// lumora-bare-window: the yardstick for the app's start: a plain Qt Widgets program that opens one
// phone-sized window showing one label of Chinese text (so it sets up the same fonts the app's first
// text needs, the faces Chinese falls back on among them), waits until the window has drawn its first
// frame, prints "ready <ns>" (nanoseconds on the monotonic clock since the moment given on the command
// line) and quits. Told "stay", it prints nothing and runs until it is ended (the start bench
// watches its window from outside); told "hold", it stops still for a while after printing "ready"
// (the bench takes that frame as what the first frame looks like).
// Usage: lumora-bare-window SPAWN_TIME_NS [stay|hold]

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A label that notes its first paint.
class Label : public QLabel {
 public:
  using QLabel::QLabel;
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    painted = true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const char* after = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(after, "stay") != 0 && std::strcmp(after, "hold") != 0)) {
    std::fprintf(stderr, "usage: lumora-bare-window SPAWN_TIME_NS [stay|hold]\n");
    return 2;
  }
  const long long spawned = std::atoll(argv[1]);
  Label window(QStringLiteral("今日推荐：红烧肉、宫保鸡丁、麻婆豆腐"));
  window.setAlignment(Qt::AlignCenter);
  window.resize(320, 480);
  window.setWindowTitle(QStringLiteral("bare"));
  window.show();
  if (std::strcmp(after, "stay") == 0) return QApplication::exec();
  QElapsedTimer waited;
  waited.start();
  while (!window.painted && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  if (!window.painted) {
    std::fprintf(stderr, "lumora-bare-window: the window drew nothing\n");
    return 1;
  }
  std::printf("ready %lld\n", monotonicNanos() - spawned);
  std::fflush(stdout);
  if (std::strcmp(after, "hold") == 0) std::this_thread::sleep_for(std::chrono::seconds(10));
  std::_Exit(0);
}

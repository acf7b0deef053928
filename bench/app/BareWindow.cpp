// lumora-bare-window: the yardstick for the app's start: a plain Qt Widgets program that opens one
// phone-sized window showing one label of Chinese text (so it sets up the same fonts the app's first
// text needs, the faces Chinese falls back on among them), waits until the window has drawn its first
// frame, prints "ready <ns>" (nanoseconds on the monotonic clock since the moment given on the command
// line) and quits.
// Usage: lumora-bare-window SPAWN_TIME_NS

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-bare-window SPAWN_TIME_NS\n");
    return 2;
  }
  const long long spawned = std::atoll(argv[1]);
  Label window(QStringLiteral("今日推荐：红烧肉、宫保鸡丁、麻婆豆腐"));
  window.setAlignment(Qt::AlignCenter);
  window.resize(320, 480);
  window.setWindowTitle(QStringLiteral("bare"));
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (!window.painted && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  if (!window.painted) {
    std::fprintf(stderr, "lumora-bare-window: the window drew nothing\n");
    return 1;
  }
  std::printf("ready %lld\n", monotonicNanos() - spawned);
  std::fflush(stdout);
  std::_Exit(0);
}

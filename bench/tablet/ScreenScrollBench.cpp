// Time per frame of scrolling in a real window, from the move to the frame on the display (the X
// server has handled all the frame sent): the tablet home's row of 10 cards, pictures from the disk
// cache, beside a bare QScrollArea of the same pictures on the same stride, each frame 13 points;
// and a phone screen's 10,000-row table beside a bare QListView of the same rows, each frame 7
// points. Each pair runs twice, in a child process each: frames sent through X shared memory, and
// through the display's socket (QT_XCB_NO_MITSHM=1). The run prints, for each transport, ours
// against the bare view's time, then each view's time on the socket against shared memory. A run
// that cannot give a figure fails.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' bench/tablet/lumora_bench_screen_scroll --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QtGui/qguiapplication_platform.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ui/TextRows.h"
#include "../Comparison.h"
#include "../ScratchHome.h"
#include "HomeRowFixture.h"
#include "kit/EventLoop.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "kit/qt/ui/TextEngine.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

extern char** environ;

namespace {

using namespace bench::homerow;

constexpr int kRows = bench::kTextRows;
constexpr int kRowHeight = 44;
constexpr int kTableStep = 7;  // points per frame
constexpr int kStatusBarHeight = 20;

// Returns once the X server has handled every request sent before: the frame flushed is on the
// display, whichever way it went.
void displayRoundTrip() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The desktop window at the idiom's size, shown and drawn once.
bool showKitScreen(kit::Idiom idiom) {
  kit::Application::shared()->setOptions({.idiom = idiom});
  kit::ui::showDesktopWindow();
  return kit::waitUntil([] { return kit::ui::screenPaintCount() > 0; });
}

// One frame of ours: the move, the desktop window's paint, the display's round trip.
bool kitFrame(const std::function<void()>& move) {
  const unsigned before = kit::ui::screenPaintCount();
  move();
  if (!kit::waitUntil([&] { return kit::ui::screenPaintCount() != before; })) return false;
  displayRoundTrip();
  return true;
}

// Counts the paints a bare widget gets.
class PaintCounter : public QObject {
 public:
  unsigned count = 0;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, e);
  }
};

// One frame of the bare view: the move, the paint of `painted`, the display's round trip.
bool bareFrame(const PaintCounter& paints, const std::function<void()>& move) {
  const unsigned before = paints.count;
  move();
  if (!kit::waitUntil([&] { return paints.count != before; })) return false;
  displayRoundTrip();
  return true;
}

void BM_TabletRowOnScreen(benchmark::State& state) {
  if (!showKitScreen(kit::Idiom::Tablet)) return state.SkipWithError("the desktop window did not draw");
  auto home = std::make_shared<MainViewController_iPad>();
  auto window = std::make_shared<kit::Window>();
  window->setRootViewController(std::make_shared<kit::NavigationController>(home));
  window->makeKeyAndVisible();
  if (!walkRowUntilEveryPictureShows(*home)) return state.SkipWithError("the cards' pictures did not arrive");
  // Offline, the home tells so in an alert over the screen: the user answers it before scrolling.
  for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  kit::ScrollView& row = home->scrollView();
  const double maxOffset = row.contentSize().width - row.frame().width();
  double offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > maxOffset ? 0 : offset + kStep;
    if (!kitFrame([&] { row.setContentOffset({offset, 0}); })) return state.SkipWithError("no frame came");
  }
  window->setHidden(true);
}
BENCHMARK(BM_TabletRowOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QtPictureRowOnScreen(benchmark::State& state) {
  const kit::Rect screen = kit::Screen::bounds();
  QScrollArea area;
  QWidget* strip = makeBarePictureStrip();
  area.setWidget(strip);
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.resize(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
  PaintCounter paints;
  strip->installEventFilter(&paints);
  area.show();
  if (!kit::waitUntil([&] { return paints.count > 0; })) return state.SkipWithError("the bare window did not draw");
  QScrollBar* bar = area.horizontalScrollBar();
  int offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kStep > bar->maximum() ? 0 : offset + kStep;
    if (!bareFrame(paints, [&] { bar->setValue(offset); })) return state.SkipWithError("no frame came");
  }
}
BENCHMARK(BM_QtPictureRowOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PhoneTableOnScreen(benchmark::State& state) {
  if (!showKitScreen(kit::Idiom::Phone)) return state.SkipWithError("the desktop window did not draw");
  const kit::Rect screen = kit::Screen::bounds();
  bench::TextRows rows;
  auto window = std::make_shared<kit::Window>(screen);
  const kit::Rect below{0, kStatusBarHeight, screen.width(), screen.height() - kStatusBarHeight};
  auto table = std::make_shared<kit::TableView>(below);
  table->setDataSource(&rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  const double maxOffset = static_cast<double>(kRows) * kRowHeight - below.height();
  double offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kTableStep > maxOffset ? 0 : offset + kTableStep;
    if (!kitFrame([&] { table->setContentOffset({0, offset}); })) return state.SkipWithError("no frame came");
  }
  window->setHidden(true);
}
BENCHMARK(BM_PhoneTableOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RowModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::SizeHintRole) return QSize(320, kRowHeight);
    return QStringListModel::data(index, role);
  }
};

void BM_QListViewOnScreen(benchmark::State& state) {
  const kit::Rect screen = kit::Screen::bounds();
  QStringList texts;
  texts.reserve(kRows);
  for (int i = 0; i < kRows; ++i) texts << QString::fromStdString(bench::rowText(i));
  RowModel model(texts);
  QListView list;
  list.setModel(&model);
  list.setUniformItemSizes(true);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setFont(kit::ui::qtFont(kit::Font::system(16)));
  list.setFrameShape(QFrame::NoFrame);
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.resize(static_cast<int>(screen.width()), static_cast<int>(screen.height()) - kStatusBarHeight);
  PaintCounter paints;
  list.viewport()->installEventFilter(&paints);
  list.show();
  if (!kit::waitUntil([&] { return paints.count > 0; })) return state.SkipWithError("the bare window did not draw");
  QScrollBar* bar = list.verticalScrollBar();
  int offset = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    offset = offset + kTableStep > bar->maximum() ? 0 : offset + kTableStep;
    if (!bareFrame(paints, [&] { bar->setValue(offset); })) return state.SkipWithError("no frame came");
  }
}
BENCHMARK(BM_QListViewOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- one transport, in a child process ---------------------------------------------------------

int runOneTransport(int argc, char** argv, bool sharedMemory) {
  // Set before Qt connects to the display, which reads it then; the Qt application is made here so
  // that the transport is this run's choice alone.
  if (sharedMemory)
    unsetenv("QT_XCB_NO_MITSHM");
  else
    setenv("QT_XCB_NO_MITSHM", "1", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const bench::ScratchHome home;
  QApplication qtApp(argc, argv);
  kit::Application app(argc, argv, {.idiom = kit::Idiom::Tablet});
  kit::Settings::setOverride("network.kind", "none");
  kit::Reachability::shared().refresh();
  fillCache();
  std::printf("Frames through %s:\n", sharedMemory ? "X shared memory" : "the X socket");
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// ---- the parent: both transports, side by side -------------------------------------------------

// Each benchmark's wall time per iteration, in seconds, for every repetition.
using Times = std::map<std::string, std::vector<double>>;

// Runs this program for one transport, its results written as JSON to `out`. Nothing when it failed
// or a benchmark of it reported an error.
std::optional<Times> runChild(const std::string& transport, const std::vector<std::string>& passed) {
  char pattern[] = "/tmp/lumora-screen-scroll-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string out = pattern;
  std::vector<std::string> args = {"/proc/self/exe", "--transport=" + transport, "--benchmark_out=" + out,
                                   "--benchmark_out_format=json"};
  args.insert(args.end(), passed.begin(), passed.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  std::fflush(stdout);
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(out.c_str());
    return std::nullopt;
  }
  QFile file(QString::fromStdString(out));
  const bool opened = file.open(QIODevice::ReadOnly);
  const QJsonDocument doc = QJsonDocument::fromJson(opened ? file.readAll() : QByteArray());
  std::remove(out.c_str());
  Times times;
  for (const QJsonValue& value : doc.object().value("benchmarks").toArray()) {
    const QJsonObject run = value.toObject();
    if (run.value("error_occurred").toBool()) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(run.value("name").toString()),
                   qPrintable(run.value("error_message").toString()));
      return std::nullopt;
    }
    if (run.value("run_type").toString() != "iteration") continue;
    const double unit = run.value("time_unit").toString() == "us" ? 1e-6 : 1e-9;
    times[run.value("run_name").toString().section('/', 0, 0).toStdString()].push_back(
        run.value("real_time").toDouble() * unit);
  }
  return times;
}

bool printRatio(const std::string& label, const Times& ours, const std::string& oursName, const Times& bare,
                const std::string& bareName) {
  Times both = {{"a", {}}, {"b", {}}};
  if (auto it = ours.find(oursName); it != ours.end()) both["a"] = it->second;
  if (auto it = bare.find(bareName); it != bare.end()) both["b"] = it->second;
  const auto ratio = bench::RatioReporter::ratioOf(both, "a", "b");
  if (!ratio) {
    std::printf("%s: no figure\n", label.c_str());
    return false;
  }
  std::printf("%s = %s\n", label.c_str(), bench::RatioReporter::describe(*ratio).c_str());
  return true;
}

int runBothTransports(int argc, char** argv) {
  const std::vector<std::string> passed(argv + 1, argv + argc);
  const auto shm = runChild("shm", passed);
  const auto socket = runChild("socket", passed);
  if (!shm || !socket) {
    std::fprintf(stderr, "no figure: a transport's run failed\n");
    return 1;
  }
  std::printf("\nPer frame, on the display:\n");
  bool ok = true;
  for (const auto& [times, name] : {std::pair{&*shm, "shared memory"}, std::pair{&*socket, "the socket"}}) {
    ok &= printRatio(std::string("tablet row / bare Qt row, through ") + name, *times, "BM_TabletRowOnScreen", *times,
                     "BM_QtPictureRowOnScreen");
    ok &= printRatio(std::string("phone table / bare QListView, through ") + name, *times, "BM_PhoneTableOnScreen",
                     *times, "BM_QListViewOnScreen");
  }
  for (const char* view :
       {"BM_TabletRowOnScreen", "BM_PhoneTableOnScreen", "BM_QtPictureRowOnScreen", "BM_QListViewOnScreen"})
    ok &= printRatio(std::string(view) + ": the socket / shared memory", *socket, view, *shm, view);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--transport=", 12) == 0) {
    const bool sharedMemory = std::strcmp(argv[1] + 12, "shm") == 0;
    argv[1] = argv[0];
    return runOneTransport(argc - 1, argv + 1, sharedMemory);
  }
  return runBothTransports(argc, argv);
}

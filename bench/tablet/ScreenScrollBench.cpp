// Time per frame of scrolling in a real window, from the move to the frame on the display (the X
// server has handled all the frame sent): the tablet home's row of 10 cards, pictures from the disk
// cache, beside a bare QScrollArea of the same pictures on the same stride, each frame 13 points;
// and a phone screen's 10,000-row table beside a bare QListView of the same rows, each frame 7
// points.
//
// A shared machine's speed drifts by more than the difference between the two views, so they are
// timed in pairs of blocks, one right after the other (taking turns at going first), and each pair
// gives a ratio: the run prints the median of those ratios and their range. A block of the row is
// one sweep from its start to its end, so both sides draw the same frames. Beside the wall time each
// side's frame is split into the CPU time of this process and of the display server (when it runs
// on this machine): what a frame waits for.
//
// Each transport runs in a child process of its own (Qt reads it when it connects): frames sent
// through X shared memory, and through the display's socket (QT_XCB_NO_MITSHM=1). The run then
// prints each view's time on the socket against shared memory. A run that cannot give a figure fails.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' bench/tablet/lumora_bench_screen_scroll [--pairs=21] [--frames=300]

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QStringListModel>
#include <QtGui/qguiapplication_platform.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../ScratchHome.h"
#include "../ui/TextRows.h"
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
constexpr int kWarmUpFrames = 10;

struct Options {
  int pairs = 21;
  int frames = 300;  // per block of the table; a block of the row is one sweep
};

// ---- what a frame costs ------------------------------------------------------------------------

xcb_connection_t* displayConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Returns once the X server has handled every request sent before: the frame flushed is on the
// display, whichever way it went.
void displayRoundTrip() {
  xcb_connection_t* c = displayConnection();
  if (c) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The display server's process when it runs on this machine: the peer of the display's socket.
pid_t displayServerPid() {
  xcb_connection_t* c = displayConnection();
  if (!c) return 0;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
  return peer.pid;
}

// The CPU time the display server's main thread has run, to the nanosecond (its schedstat); -1
// when it cannot be read.
double displayServerCpuSeconds(pid_t server) {
  if (server <= 0) return -1;
  std::ifstream file("/proc/" + std::to_string(server) + "/schedstat");
  double nanoseconds = -1;
  return file >> nanoseconds ? nanoseconds * 1e-9 : -1;
}

double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A block's cost per frame, in seconds: the wall time, this process's CPU time, the display
// server's (negative when it could not be read).
struct FrameCost {
  double wall = 0;
  double processCpu = 0;
  double serverCpu = -1;
};

// A view scrolled frame by frame: `prepare` puts it on screen where its block starts, `frame` moves
// it one step and returns once the frame is on the display (false: no frame came), `done` says the
// block has drawn all it should.
struct ScrolledView {
  std::string name;
  std::function<bool()> prepare;
  std::function<bool()> frame;
  std::function<bool(int framesDrawn)> done;
};

// One block of `view`, after it is put on screen and warmed up; nothing when a frame did not come.
std::optional<FrameCost> timeBlock(ScrolledView& view, pid_t server) {
  bool came = view.prepare();
  for (int i = 0; came && i < kWarmUpFrames; ++i) came = view.frame();
  if (!came) {
    std::fprintf(stderr, "%s: no frame came\n", view.name.c_str());
    return std::nullopt;
  }
  const double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double serverCpu = displayServerCpuSeconds(server);
  int frames = 0;
  while (frames == 0 || !view.done(frames)) {
    if (!view.frame()) {
      std::fprintf(stderr, "%s: no frame came\n", view.name.c_str());
      return std::nullopt;
    }
    ++frames;
  }
  const double serverCpuAfter = displayServerCpuSeconds(server);
  FrameCost cost;
  cost.wall = (seconds(CLOCK_MONOTONIC) - wall) / frames;
  cost.processCpu = (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / frames;
  if (serverCpu >= 0 && serverCpuAfter >= 0) cost.serverCpu = (serverCpuAfter - serverCpu) / frames;
  return cost;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double medianWall(const std::vector<FrameCost>& costs) {
  std::vector<double> wall;
  for (const FrameCost& c : costs) wall.push_back(c.wall);
  return median(wall);
}

struct Comparison {
  std::vector<double> ratios;  // ours / bare, one per pair
  std::vector<FrameCost> ours, bare;
};

// Pairs of blocks, ours first in every other pair. Nothing when a frame did not come.
std::optional<Comparison> compare(ScrolledView& ours, ScrolledView& bare, const Options& options) {
  const pid_t server = displayServerPid();
  Comparison result;
  for (int pair = 0; pair < options.pairs; ++pair) {
    const bool oursFirst = pair % 2 == 0;
    const auto first = timeBlock(oursFirst ? ours : bare, server);
    const auto second = first ? timeBlock(oursFirst ? bare : ours, server) : std::nullopt;
    if (!second) return std::nullopt;
    const FrameCost& oursCost = oursFirst ? *first : *second;
    const FrameCost& bareCost = oursFirst ? *second : *first;
    result.ours.push_back(oursCost);
    result.bare.push_back(bareCost);
    result.ratios.push_back(oursCost.wall / bareCost.wall);
  }
  return result;
}

// "  tablet row: 312 µs a frame; this process's CPU 105 µs, the display server's 220 µs"
void printCosts(const std::string& name, const std::vector<FrameCost>& costs) {
  std::vector<double> cpu, server;
  for (const FrameCost& c : costs) {
    cpu.push_back(c.processCpu);
    if (c.serverCpu >= 0) server.push_back(c.serverCpu);
  }
  std::printf("  %s: %.0f µs a frame; this process's CPU %.0f µs", name.c_str(), medianWall(costs) * 1e6,
              median(cpu) * 1e6);
  if (server.size() == costs.size()) std::printf(", the display server's %.0f µs", median(server) * 1e6);
  std::printf("\n");
}

std::string describeRatio(const std::vector<double>& ratios) {
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f] over %zu pairs", median(ratios), *lowest, *highest,
                ratios.size());
  return text;
}

// Each view's median wall time a frame, by its name.
using WallByView = std::map<std::string, double>;

// The pairs' ratio and each side's costs, printed; each side's wall time kept in `wallByView`.
// False when a frame did not come.
bool compareAndReport(ScrolledView& ours, ScrolledView& bare, const Options& options, WallByView& wallByView) {
  const auto result = compare(ours, bare, options);
  if (!result) return false;
  std::printf("%s / %s = %s\n", ours.name.c_str(), bare.name.c_str(), describeRatio(result->ratios).c_str());
  printCosts(ours.name, result->ours);
  printCosts(bare.name, result->bare);
  wallByView[ours.name] = medianWall(result->ours);
  wallByView[bare.name] = medianWall(result->bare);
  return true;
}

// ---- the views -----------------------------------------------------------------------------------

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

// The bare window over ours for its block, gone for ours: the one on show is the only one drawn.
bool showBare(QWidget& window) {
  window.show();
  window.raise();
  const bool exposed = kit::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
  displayRoundTrip();
  kit::processEvents();
  return exposed;
}

bool hideBare(QWidget& window) {
  window.hide();
  kit::ui::raiseDesktopWindow();
  displayRoundTrip();
  kit::processEvents();
  return true;
}

// `frameAt` draws the view at a place along its scroll (points) and returns once the frame is on
// the display; `putOnShow` puts the view on screen; `end` is the farthest place, asked for once the
// view is on show (a bare scroll area knows its range only once laid out).
using FrameAt = std::function<bool(double)>;
using End = std::function<double()>;

// A view swept from its start to `end`, `kStep` points a frame, each block back at the start first:
// ours and the bare view draw the same frames.
ScrolledView sweeping(std::string name, std::function<bool()> putOnShow, FrameAt frameAt, End end) {
  auto at = std::make_shared<double>(0);
  return {std::move(name),
          [=] {
            if (!putOnShow()) return false;
            if (*at == 0) return true;
            *at = 0;
            return frameAt(0);
          },
          [=] {
            *at = std::min(*at + kStep, end());
            return frameAt(*at);
          },
          [=](int) { return *at >= end(); }};
}

// A view moved on `kTableStep` points a frame from where its last block stopped (back to the start
// past `end`), `frames` frames a block.
ScrolledView goingOn(std::string name, std::function<bool()> putOnShow, FrameAt frameAt, End end, int frames) {
  auto at = std::make_shared<double>(0);
  return {std::move(name), std::move(putOnShow),
          [=] {
            *at = *at + kTableStep > end() ? 0 : *at + kTableStep;
            return frameAt(*at);
          },
          [=](int drawn) { return drawn >= frames; }};
}

bool compareTabletRows(const Options& options, WallByView& wallByView) {
  if (!showKitScreen(kit::Idiom::Tablet)) return std::fprintf(stderr, "the desktop window did not draw\n"), false;
  auto home = std::make_shared<MainViewController_iPad>();
  auto window = std::make_shared<kit::Window>();
  window->setRootViewController(std::make_shared<kit::NavigationController>(home));
  window->makeKeyAndVisible();
  if (!walkRowUntilEveryPictureShows(*home)) return std::fprintf(stderr, "the cards' pictures did not arrive\n"), false;
  // Offline, the home tells so in an alert over the screen: the user answers it before scrolling.
  for (kit::AlertView* alert : kit::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  kit::ScrollView& row = home->scrollView();
  const double rowEnd = row.contentSize().width - row.frame().width();

  const kit::Rect screen = kit::Screen::bounds();
  QScrollArea area;
  QWidget* strip = makeBarePictureStrip();
  area.setWidget(strip);
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.resize(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
  PaintCounter paints;
  strip->installEventFilter(&paints);
  QScrollBar* bar = area.horizontalScrollBar();

  auto rowAt = [&](double x) { return kitFrame([&] { row.setContentOffset({x, 0}); }); };
  auto bareAt = [&](double x) { return bareFrame(paints, [&] { bar->setValue(static_cast<int>(x)); }); };
  ScrolledView ours = sweeping(
      "tablet row", [&] { return hideBare(area); }, rowAt, [=] { return rowEnd; });
  ScrolledView bare = sweeping(
      "bare Qt row", [&] { return showBare(area); }, bareAt, [bar] { return double(bar->maximum()); });
  const bool compared = compareAndReport(ours, bare, options, wallByView);
  area.hide();
  window->setHidden(true);
  return compared;
}

class RowModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::SizeHintRole) return QSize(320, kRowHeight);
    return QStringListModel::data(index, role);
  }
};

bool comparePhoneTables(const Options& options, WallByView& wallByView) {
  if (!showKitScreen(kit::Idiom::Phone)) return std::fprintf(stderr, "the desktop window did not draw\n"), false;
  const kit::Rect screen = kit::Screen::bounds();
  bench::TextRows rows;
  auto window = std::make_shared<kit::Window>(screen);
  const kit::Rect below{0, kStatusBarHeight, screen.width(), screen.height() - kStatusBarHeight};
  auto table = std::make_shared<kit::TableView>(below);
  table->setDataSource(&rows);
  window->addSubview(table);
  window->makeKeyAndVisible();
  const double tableEnd = static_cast<double>(kRows) * kRowHeight - below.height();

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
  QScrollBar* bar = list.verticalScrollBar();

  auto tableAt = [&](double y) { return kitFrame([&] { table->setContentOffset({0, y}); }); };
  auto listAt = [&](double y) { return bareFrame(paints, [&] { bar->setValue(static_cast<int>(y)); }); };
  ScrolledView ours = goingOn(
      "phone table", [&] { return hideBare(list); }, tableAt, [=] { return tableEnd; }, options.frames);
  ScrolledView bare = goingOn(
      "bare QListView", [&] { return showBare(list); }, listAt, [bar] { return double(bar->maximum()); },
      options.frames);
  const bool compared = compareAndReport(ours, bare, options, wallByView);
  list.hide();
  window->setHidden(true);
  return compared;
}

// ---- one transport, in a child process ---------------------------------------------------------

// Prints both comparisons and writes each view's median wall time a frame to `out`, a line each:
// "<seconds> <view>".
int runOneTransport(int argc, char** argv, bool sharedMemory, const Options& options, const std::string& out) {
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
  std::printf("Frames through %s, medians a frame:\n", sharedMemory ? "X shared memory" : "the X socket");
  WallByView wallByView;
  if (!compareTabletRows(options, wallByView) || !comparePhoneTables(options, wallByView)) return 1;
  std::ofstream file(out);
  for (const auto& [view, wall] : wallByView) file << wall << ' ' << view << '\n';
  return file ? 0 : 1;
}

// ---- the parent: both transports, side by side -------------------------------------------------

// Runs this program for one transport; its views' times, or nothing when it failed.
std::optional<WallByView> runChild(const std::string& transport, const std::vector<std::string>& passed) {
  char pattern[] = "/tmp/lumora-screen-scroll-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string out = pattern;
  std::vector<std::string> args = {"/proc/self/exe", "--transport=" + transport, "--out=" + out};
  args.insert(args.end(), passed.begin(), passed.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  std::fflush(stdout);
  const bool ran = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream file(out);
  WallByView walls;
  double wall = 0;
  std::string view;
  while (ran && file >> wall && std::getline(file >> std::ws, view)) walls[view] = wall;
  std::remove(out.c_str());
  if (!ran || walls.empty()) return std::nullopt;
  return walls;
}

int runBothTransports(const std::vector<std::string>& passed) {
  const auto shm = runChild("shm", passed);
  const auto socket = shm ? runChild("socket", passed) : std::nullopt;
  if (!shm || !socket) {
    std::fprintf(stderr, "no figure: a transport's run failed\n");
    return 1;
  }
  std::printf("\nEach view on the socket / through shared memory (medians of separate runs):\n");
  for (const auto& [view, wall] : *shm) {
    const auto other = socket->find(view);
    if (other == socket->end()) return 1;
    std::printf("  %s: %.2fx\n", view.c_str(), other->second / wall);
  }
  return 0;
}

std::optional<int> intOption(const std::string& arg, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  if (arg.rfind(prefix, 0) != 0) return std::nullopt;
  return std::atoi(arg.c_str() + prefix.size());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::optional<bool> sharedMemory;
  std::string out;
  std::vector<std::string> passed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--transport=", 0) == 0) {
      sharedMemory = arg == "--transport=shm";
    } else if (arg.rfind("--out=", 0) == 0) {
      out = arg.substr(6);
    } else if (const auto pairs = intOption(arg, "pairs")) {
      options.pairs = std::max(1, *pairs);
      passed.push_back(arg);
    } else if (const auto frames = intOption(arg, "frames")) {
      options.frames = std::max(1, *frames);
      passed.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: %s [--pairs=N] [--frames=N]\n", argv[0]);
      return 2;
    }
  }
  if (sharedMemory) return runOneTransport(1, argv, *sharedMemory, options, out);
  return runBothTransports(passed);
}

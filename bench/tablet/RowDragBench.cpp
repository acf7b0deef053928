// The tablet home's row dragged as a user drags it, in a real window, beside a bare QScrollArea of
// the same ten cards: what a frame of the drag costs the app's process and the X server, in CPU time.
//
// Two programs run side by side in the display: the real app on its tablet home (launch pause off,
// its recipes and pictures from the recipe stand-in, which serves in this process, as a user online
// meets them: lumora-row-drag-probe) and a plain Qt window of
// the same size with a QScrollArea of the same cards where the app's row lies (lumora-bare-row).
// The bench presses the mouse on the row through the X server's test extension (as a hand's mouse
// does: the X server makes the events, the program takes them as any other), moves it 13 pixels a
// frame across the row and waits for each frame to be on the display before the next move (each
// program tells it, DragProbe.h). Around the moves it reads the CPU time of the program's threads
// and of the X server's (their schedstat, to the nanosecond; the server is the peer of the display's
// socket), so a frame's cost is the program's and the server's CPU time over the moves, a move a
// frame. /proc/<pid>/stat's utime+stime (threads that ended included, 10 ms ticks) over the counted
// moves of all of a side's drags is printed beside it as a check.
//
// A shared machine's speed drifts by more than the difference between the two, so the drags come
// in pairs, one of each, taking turns at going first; the window dragged is raised first. Each
// drag goes the other way from the last of its side (leftward from the row's start, then back; the
// app's row pages, so after a drag of less than half its width it springs back to its start and the
// next goes leftward again), the mouse rests 150 ms before its release (no flick), and the next drag
// waits until the window has drawn no frame for 300 ms (the app's row settles on a page). The run
// prints, for each side, the medians a frame over the pairs, and the median ratio of ours to the
// bare row with its range: of the program's CPU, of the program's and the server's together, and of
// the wall time. A run that cannot give a figure fails.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' bench/tablet/lumora_bench_row_drag [--pairs=15] [--moves=60]
//       [--offline] [--wrap-ours='valgrind --tool=callgrind'] [--wrap-bare='valgrind --tool=callgrind']
// --offline starts the app with no network: its home shows the cached list, with the strip that
// tells the refresh failed over the row's top. --wrap-ours starts the app's probe under a command
// (its words split at spaces): a profiler; under callgrind its counts are zeroed before each drag's
// counted moves and dumped after them (callgrind_control), so each dump holds those moves alone.
// --wrap-bare does the same for the bare row, whose counts are the yardstick for ours.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../ScratchHome.h"
#include "recipe/RecipeService.h"

extern char** environ;

namespace {

constexpr int kStep = 13;  // pixels a move, a frame
constexpr int kWarmUpMoves = 5;
constexpr int kReadyBoundMs = 600000;  // a start under a profiler is slow
constexpr int kFrameBoundMs = 10000;
constexpr int kQuietMs = 300;
constexpr int kRestMs = 150;

struct Options {
  int pairs = 15;
  int moves = 60;  // counted moves of a drag
  std::vector<std::string> wrapOurs;
  std::vector<std::string> wrapBare;
  bool offline = false;
};

// ---- clocks --------------------------------------------------------------------------------------

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time every thread of `pid` now running has run, to the nanosecond (their schedstat).
double threadsCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  double total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream file(tasks + "/" + entry->d_name + "/schedstat");
    double nanoseconds = 0;
    if (file >> nanoseconds) total += nanoseconds * 1e-9;
  }
  closedir(dir);
  return total;
}

// The process's utime + stime from /proc/<pid>/stat, ended threads included, in seconds.
double statCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- the display --------------------------------------------------------------------------------

struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  pid_t server = 0;

  void roundTrip() const { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) const {
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_flush(c);
  }
  void raise(xcb_window_t window) const {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    roundTrip();
  }
};

std::optional<Display> openDisplay() {
  Display d;
  int screenNumber = 0;
  d.c = xcb_connect(nullptr, &screenNumber);
  if (!d.c || xcb_connection_has_error(d.c)) return std::nullopt;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(d.c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  d.root = screens.data->root;
  auto* version = xcb_test_get_version_reply(d.c, xcb_test_get_version(d.c, 2, 2), nullptr);
  if (!version) return std::nullopt;
  std::free(version);
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(xcb_get_file_descriptor(d.c), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) d.server = peer.pid;
  return d;
}

// ---- the two programs ---------------------------------------------------------------------------

struct Program {
  std::string name;
  pid_t pid = 0;
  int frames = -1;  // the read end of its fd 3
  xcb_window_t window = 0;
  int x = 0, y = 0, width = 0, height = 0;              // the window on the root
  int rowX = 0, rowY = 0, rowWidth = 0, rowHeight = 0;  // the row in the window
  bool leftward = true;                                 // the way its next drag goes
  // Its row pages: let go still, it settles on the page nearest where it lies.
  bool pages = false;
  bool underCallgrind = false;
};

// Tells callgrind in the program to zero its counts ("--zero") or dump them ("--dump").
void callgrind(const Program& p, const char* what) {
  if (!p.underCallgrind) return;
  const std::string command = std::string("callgrind_control ") + what + " " + std::to_string(p.pid) + " >/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s: %s failed\n", p.name.c_str(), command.c_str());
}

bool start(Program& p, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool spawned = posix_spawnp(&p.pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  p.frames = fds[0];
  if (!spawned) std::fprintf(stderr, "%s: could not be started\n", p.name.c_str());
  return spawned;
}

// Waits up to `boundMs` for a byte from the program; false when none came (or it ended).
bool readByte(const Program& p, int boundMs, char& byte) {
  pollfd fd{p.frames, POLLIN, 0};
  return poll(&fd, 1, boundMs) == 1 && read(p.frames, &byte, 1) == 1;
}

bool waitReady(Program& p) {
  std::string line;
  char byte = 0;
  while (readByte(p, kReadyBoundMs, byte) && byte != '\n') line += byte;
  unsigned long window = 0;
  if (std::sscanf(line.c_str(), "ready %lu %d %d %d %d %d %d %d %d", &window, &p.x, &p.y, &p.width, &p.height, &p.rowX,
                  &p.rowY, &p.rowWidth, &p.rowHeight) != 9) {
    std::fprintf(stderr, "%s: did not tell where its row is (it said \"%s\")\n", p.name.c_str(), line.c_str());
    return false;
  }
  p.window = static_cast<xcb_window_t>(window);
  return true;
}

// Reads frames until none has come for `kQuietMs` (at most 10 s): the window is still.
void waitUntilStill(const Program& p) {
  const double until = wallSeconds() + 10;
  char byte = 0;
  while (readByte(p, kQuietMs, byte) && wallSeconds() < until) {
  }
}

void stop(Program& p) {
  if (p.pid > 0) {
    kill(p.pid, SIGTERM);
    waitpid(p.pid, nullptr, 0);
  }
  if (p.frames >= 0) close(p.frames);
}

// ---- a drag --------------------------------------------------------------------------------------

// What the counted moves of one drag cost, a frame.
struct DragCost {
  double programCpu = 0, serverCpu = 0, wall = 0;
  double statCpu = 0;  // the program's by /proc/<pid>/stat over all the counted moves, not a frame
};

// One drag across the program's row, the other way from its last; nothing when a counted move
// brought no frame.
std::optional<DragCost> drag(const Display& d, Program& p, const Options& options) {
  d.raise(p.window);
  waitUntilStill(p);
  const int travel = kStep * (kWarmUpMoves + options.moves);
  const int rowLeft = p.x + p.rowX, rowRight = p.x + p.rowX + p.rowWidth;
  const int y = p.y + p.rowY + p.rowHeight / 3;
  int x = p.leftward ? std::min(rowRight - 20, rowLeft + travel + 20) : std::max(rowLeft + 20, rowRight - travel - 20);
  const int step = p.leftward ? -kStep : kStep;
  d.fake(XCB_MOTION_NOTIFY, 0, x, y);
  d.fake(XCB_BUTTON_PRESS, 1, x, y);
  char byte = 0;
  // The first moves start the drag (a press becomes a drag past a few points): a frame may come.
  for (int i = 0; i < kWarmUpMoves; ++i) {
    x += step;
    d.fake(XCB_MOTION_NOTIFY, 0, x, y);
    readByte(p, 300, byte);
  }
  waitUntilStill(p);
  callgrind(p, "--zero");
  const double wall = wallSeconds(), cpu = threadsCpuSeconds(p.pid), server = threadsCpuSeconds(d.server);
  const double stat = statCpuSeconds(p.pid);
  for (int i = 0; i < options.moves; ++i) {
    x += step;
    d.fake(XCB_MOTION_NOTIFY, 0, x, y);
    if (!readByte(p, kFrameBoundMs, byte)) {
      std::fprintf(stderr, "%s: no frame came after move %d of a drag\n", p.name.c_str(), i + 1);
      return std::nullopt;
    }
  }
  DragCost cost;
  cost.wall = (wallSeconds() - wall) / options.moves;
  cost.programCpu = (threadsCpuSeconds(p.pid) - cpu) / options.moves;
  cost.serverCpu = d.server > 0 ? (threadsCpuSeconds(d.server) - server) / options.moves : 0;
  cost.statCpu = statCpuSeconds(p.pid) - stat;
  callgrind(p, "--dump");
  // Still before the release: no flick.
  usleep(kRestMs * 1000);
  d.fake(XCB_BUTTON_RELEASE, 1, x, y);
  waitUntilStill(p);
  // A paging row dragged less than half its width springs back to the page the drag began on: a
  // drag the other way would pull it past its start, where it follows the mouse at half speed, by
  // half pixels, and is drawn afresh each frame, which is no scroll at all.
  if (!p.pages || travel * 2 >= p.rowWidth) p.leftward = !p.leftward;
  return cost;
}

void printSide(const Program& p, const std::vector<DragCost>& drags, int moves, bool withServer) {
  std::vector<double> cpu, server, wall;
  double statCpu = 0;
  for (const DragCost& c : drags) {
    cpu.push_back(c.programCpu);
    server.push_back(c.serverCpu);
    wall.push_back(c.wall);
    statCpu += c.statCpu;
  }
  std::printf("  %s: its CPU %.0f µs a frame", p.name.c_str(), median(cpu) * 1e6);
  if (withServer) std::printf(", the X server's %.0f µs", median(server) * 1e6);
  std::printf("; %.0f µs of wall time (%.0f frames a second); by /proc/<pid>/stat over all drags %.0f µs\n",
              median(wall) * 1e6, 1 / median(wall), statCpu / (moves * static_cast<double>(drags.size())) * 1e6);
}

void printRatio(const char* what, const std::vector<double>& ratios) {
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("  %s: %.2fx [%.2f-%.2f] over %zu pairs\n", what, median(ratios), *lowest, *highest, ratios.size());
}

std::optional<int> intOption(const std::string& arg, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  if (arg.rfind(prefix, 0) != 0) return std::nullopt;
  return std::atoi(arg.c_str() + prefix.size());
}

int run(const Options& options) {
  const auto display = openDisplay();
  if (!display) {
    std::fprintf(stderr, "no X display with the test extension: run it under xvfb-run\n");
    return 1;
  }
  const bench::ScratchHome home;
  standins::recipe::RecipeService service;
  // No update offer: its alert would stand over the home.
  service.setUpdateOffer({.available = false});
  if (!service.start(0, 0)) {
    std::fprintf(stderr, "the recipe stand-in could not start\n");
    return 1;
  }
  setenv("LUMORA_RECIPE_HOST_WIFI", ("127.0.0.1:" + std::to_string(service.wifiPort())).c_str(), 1);
  setenv("LUMORA_RECIPE_HOST_WWAN", ("127.0.0.1:" + std::to_string(service.wwanPort())).c_str(), 1);
  setenv("LUMORA_NETWORK_KIND", options.offline ? "none" : "wifi", 1);
  setenv("LUMORA_APP_LAUNCH_HOLD_MS", "0", 1);
  setenv("LUMORA_KEYCHAIN_BACKEND", "file", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::printf("Load average at the start: %s (%ld processors)\n", loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  Program ours{"tablet row"}, bare{"bare QScrollArea"};
  ours.pages = true;
  std::vector<std::string> oursCommand = options.wrapOurs;
  oursCommand.push_back(LUMORA_ROW_DRAG_PROBE);
  ours.underCallgrind = std::find(oursCommand.begin(), oursCommand.end(), "--tool=callgrind") != oursCommand.end();
  bool ok = start(ours, oursCommand) && waitReady(ours);
  std::vector<std::string> bareCommand = options.wrapBare;
  for (const std::string& word : {std::string(LUMORA_BARE_ROW), std::to_string(ours.width), std::to_string(ours.height),
                                  std::to_string(ours.rowX), std::to_string(ours.rowY), std::to_string(ours.rowWidth),
                                  std::to_string(ours.rowHeight)})
    bareCommand.push_back(word);
  bare.underCallgrind = std::find(bareCommand.begin(), bareCommand.end(), "--tool=callgrind") != bareCommand.end();
  ok = ok && start(bare, bareCommand) && waitReady(bare);
  std::vector<DragCost> oursDrags, bareDrags;
  std::vector<double> cpuRatios, withServerRatios, wallRatios;
  for (int pair = 0; ok && pair < options.pairs; ++pair) {
    const bool oursFirst = pair % 2 == 0;
    std::optional<DragCost> costs[2];
    for (int turn = 0; ok && turn < 2; ++turn) {
      const bool isOurs = (turn == 0) == oursFirst;
      Program& p = isOurs ? ours : bare;
      const auto cost = drag(*display, p, options);
      ok = cost.has_value();
      if (!ok) break;
      (isOurs ? oursDrags : bareDrags).push_back(*cost);
      costs[isOurs ? 0 : 1] = cost;
    }
    if (!ok) break;
    cpuRatios.push_back(costs[0]->programCpu / costs[1]->programCpu);
    withServerRatios.push_back((costs[0]->programCpu + costs[0]->serverCpu) /
                               (costs[1]->programCpu + costs[1]->serverCpu));
    wallRatios.push_back(costs[0]->wall / costs[1]->wall);
  }
  stop(ours);
  stop(bare);
  if (!ok || cpuRatios.empty()) {
    std::fprintf(stderr, "no figure: a drag did not give one\n");
    return 1;
  }
  std::printf("A drag of the tablet home's row (%s), %d moves of %d pixels a drag, medians a frame over %d pairs:\n",
              options.offline ? "offline" : "online", options.moves, kStep, options.pairs);
  printSide(ours, oursDrags, options.moves, display->server > 0);
  printSide(bare, bareDrags, options.moves, display->server > 0);
  std::printf("Ours / the bare QScrollArea:\n");
  printRatio("the program's CPU", cpuRatios);
  if (display->server > 0) printRatio("the program's and the X server's CPU", withServerRatios);
  printRatio("wall time", wallRatios);
  std::printf("Load average at the end: %s\n", loadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const auto pairs = intOption(arg, "pairs")) {
      options.pairs = std::max(1, *pairs);
    } else if (const auto moves = intOption(arg, "moves")) {
      options.moves = std::max(1, *moves);
    } else if (arg == "--offline") {
      options.offline = true;
    } else if (arg.rfind("--wrap-ours=", 0) == 0 || arg.rfind("--wrap-bare=", 0) == 0) {
      std::istringstream words(arg.substr(12));
      auto& wrap = arg.rfind("--wrap-ours=", 0) == 0 ? options.wrapOurs : options.wrapBare;
      for (std::string word; words >> word;) wrap.push_back(word);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--pairs=N] [--moves=N] [--offline] [--wrap-ours=COMMAND] [--wrap-bare=COMMAND]\n",
                   argv[0]);
      return 2;
    }
  }
  return run(options);
}

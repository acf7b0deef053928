// The tablet home's row moved as a user moves it, in a real window, beside a bare QScrollArea of the
// same ten cards: what the whole gesture costs the app's process and the X server in CPU time, and
// how many frames it draws, from the press (or the wheel's first notch) until the row has come to
// rest, and what is drawn after that.
//
// Two programs run side by side in the display: the real app on its tablet home (launch pause off,
// its recipes and pictures from the recipe stand-in, which serves in this process, as a user online
// meets them: lumora-row-drag-probe) and a plain Qt window of
// the same size with a QScrollArea of the same cards where the app's row lies (lumora-bare-row).
// The bench drives the pointer through the X server's test extension (as a hand's mouse does: the X
// server makes the events, the program takes them as any other). A drag presses on the row, moves
// 13 pixels a frame across it, waiting for each frame to be on the display before the next move
// (each program tells it, DragProbe.h), rests 150 ms (no flick) and lets go; the app's row then
// springs back to its page, which the gesture takes in: it ends once the window has drawn nothing
// for 500 ms (at most 10 s after the release), its rest at its last frame. A turn of the wheel
// (--wheel) is as many notches sideways over the row, each once the last one's frame is on the
// display. The frames are counted from outside, by the X server's damage events on the program's
// window (damage the server saw in the same millisecond counts as one frame); then the bench watches
// 2 s more and counts what the window draws after its rest, which should be nothing.
//
// The CPU time is that of the program's threads and of the X server's (their schedstat, to the
// nanosecond; the server is the peer of the display's socket) over the gesture; /proc/<pid>/stat's
// utime+stime (threads that ended included, 10 ms ticks) is printed beside it as a check. The
// drag's moves alone are also given a frame, as the figure before the release.
//
// A shared machine's speed drifts by more than the difference between the two, so the gestures come
// in pairs, one of each, taking turns at going first; the window moved is raised first and left
// still for 500 ms. Each gesture goes the other way from the last of its side (leftward from the
// row's start, then back; the app's row pages, so after a drag of less than half its width it springs
// back to its start and the next goes leftward again). The run prints, for each side, the medians
// over the pairs, and the median ratio of ours to the bare row with its range. A run that cannot
// give a figure fails.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' bench/tablet/lumora_bench_row_drag [--pairs=15] [--moves=60]
//       [--wheel] [--notches=4] [--offline] [--probe=PATH]
//       [--wrap-ours='valgrind --tool=callgrind'] [--wrap-bare='valgrind --tool=callgrind']
// --offline starts the app with no network: its home shows the cached list, with the strip that
// tells the refresh failed over the row's top. --wrap-ours starts the app's probe under a command
// (its words split at spaces): a profiler; under callgrind its counts are zeroed before each drag's
// counted moves and dumped after them (callgrind_control), so each dump holds those moves alone, and
// again from its release to its rest, a dump of its own.
// --wrap-bare does the same for the bare row, whose counts are the yardstick for ours. --probe runs
// another build's app probe (a copy kept from before a change) beside this build's bare row.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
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
constexpr int kStillBeforeMs = 500;  // the window left still before a gesture
constexpr int kRestQuietMs = 500;    // drawn nothing this long: come to rest
constexpr int kRestBoundMs = 10000;  // a gesture's end after its release, at the latest
constexpr int kAfterRestMs = 2000;   // watched after the rest
constexpr int kRestMs = 150;
constexpr int kNotchGapMs = 30;

struct Options {
  int pairs = 15;
  int moves = 60;  // counted moves of a drag
  int notches = 4;
  bool wheel = false;
  std::vector<std::string> wrapOurs;
  std::vector<std::string> wrapBare;
  bool offline = false;
  std::string probe = LUMORA_ROW_DRAG_PROBE;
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

// The X server's DAMAGE extension, spoken directly: a damage object on a window sends one event
// when the window, drawn nothing into since the last subtract, is drawn into.
xcb_extension_t damageExtension = {"DAMAGE", 0};
constexpr std::uint8_t kDamageQueryVersion = 0, kDamageCreate = 1, kDamageSubtract = 3;
constexpr std::uint8_t kDamageReportNonEmpty = 3;

// Sends a request of the damage extension made of 32-bit words after its 4-byte header.
void damageRequest(xcb_connection_t* c, std::uint8_t minor, std::vector<std::uint32_t> words, bool hasReply,
                   xcb_generic_error_t** error = nullptr) {
  std::vector<std::uint32_t> request(1 + words.size());
  std::copy(words.begin(), words.end(), request.begin() + 1);
  iovec parts[4];
  parts[2].iov_base = request.data();
  parts[2].iov_len = request.size() * 4;
  parts[3].iov_base = nullptr;
  parts[3].iov_len = 0;
  xcb_protocol_request_t protocol{2, &damageExtension, minor, static_cast<std::uint8_t>(!hasReply)};
  const unsigned sequence = xcb_send_request(c, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &protocol);
  if (hasReply) {
    std::free(xcb_wait_for_reply(c, sequence, error));
  }
}

struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  pid_t server = 0;
  std::uint8_t damageEvent = 0;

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
  // A damage object watching `window`; its events name it as their damage.
  std::uint32_t watch(xcb_window_t window) const {
    const std::uint32_t damage = xcb_generate_id(c);
    damageRequest(c, kDamageCreate, {damage, window, kDamageReportNonEmpty}, false);
    xcb_flush(c);
    return damage;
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
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(d.c, &damageExtension);
  if (!damage || !damage->present) return std::nullopt;
  d.damageEvent = damage->first_event;
  xcb_generic_error_t* error = nullptr;
  damageRequest(d.c, kDamageQueryVersion, {1, 1}, true, &error);
  if (error) {
    std::free(error);
    return std::nullopt;
  }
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
  bool leftward = true;                                 // the way its next gesture goes
  // Its row pages: let go still, it settles on the page nearest where it lies.
  bool pages = false;
  bool underCallgrind = false;
  // Its window's frames as the X server saw them: counted from the last reset, the last one's time.
  std::uint32_t damage = 0;
  int damageFrames = 0;
  double lastDamage = 0;
  std::uint32_t lastDamageMs = 0;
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

// Throws away the frames the program told of so far.
void drainBytes(const Program& p) {
  char byte = 0;
  while (readByte(p, 0, byte)) {
  }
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

// Takes the damage events the display has sent: each program's frames since its last frame are
// counted, and its damage emptied so that its next frame tells again.
void takeDamage(const Display& d, std::vector<Program*> programs) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
    if ((event->response_type & 0x7f) == d.damageEvent) {
      // DamageNotify: level, drawable, damage, the server's time in ms (after the sequence number).
      std::uint32_t damage = 0, serverMs = 0;
      std::memcpy(&damage, reinterpret_cast<const char*>(event) + 8, 4);
      std::memcpy(&serverMs, reinterpret_cast<const char*>(event) + 12, 4);
      for (Program* p : programs)
        if (p->damage == damage) {
          // A frame's pixels may come in two requests (the pixels moved, then the strip drawn):
          // what the server saw in the same millisecond is one frame.
          if (p->damageFrames == 0 || serverMs != p->lastDamageMs) ++p->damageFrames;
          p->lastDamageMs = serverMs;
          p->lastDamage = wallSeconds();
        }
      // Emptied whoever it is: a damage left full tells nothing more.
      damageRequest(d.c, kDamageSubtract, {damage, XCB_NONE, XCB_NONE}, false);
    } else if (event->response_type == 0) {
      std::fprintf(stderr, "an X error %d came\n", reinterpret_cast<xcb_generic_error_t*>(event)->error_code);
    }
    std::free(event);
  }
  xcb_flush(d.c);
}

// Waits up to `boundMs` for the program to tell of a frame on the display, taking the damage as it
// comes (each frame's damage is counted when it arrives); false when none came.
bool waitFrame(const Display& d, Program& p, int boundMs) {
  const double until = wallSeconds() + boundMs / 1000.0;
  char byte = 0;
  for (double now = wallSeconds(); now < until; now = wallSeconds()) {
    pollfd fds[2] = {{xcb_get_file_descriptor(d.c), POLLIN, 0}, {p.frames, POLLIN, 0}};
    poll(fds, 2, std::max(1, static_cast<int>((until - now) * 1000)));
    takeDamage(d, {&p});
    if (readByte(p, 0, byte)) return true;
  }
  return false;
}

// Watches the display for `ms`, taking the damage as it comes and the program's frame reports.
void watchFor(const Display& d, Program& p, int ms) {
  const double until = wallSeconds() + ms / 1000.0;
  for (double now = wallSeconds(); now < until; now = wallSeconds()) {
    pollfd fds[2] = {{xcb_get_file_descriptor(d.c), POLLIN, 0}, {p.frames, POLLIN, 0}};
    poll(fds, 2, std::max(1, static_cast<int>((until - now) * 1000)));
    takeDamage(d, {&p});
    drainBytes(p);
  }
  takeDamage(d, {&p});
}

// Waits until the window has drawn nothing for `quietMs` (at most `boundMs`); true when it came to
// rest within the bound.
bool waitForRest(const Display& d, Program& p, int quietMs, int boundMs) {
  const double start = wallSeconds(), until = start + boundMs / 1000.0;
  takeDamage(d, {&p});
  double since = std::max(start, p.lastDamage);
  while (wallSeconds() < until) {
    watchFor(d, p, std::min(quietMs, 50));
    since = std::max(since, p.lastDamage);
    if (wallSeconds() - since >= quietMs / 1000.0) return true;
  }
  return false;
}

void stop(Program& p) {
  if (p.pid > 0) {
    kill(p.pid, SIGTERM);
    waitpid(p.pid, nullptr, 0);
  }
  if (p.frames >= 0) close(p.frames);
}

// ---- a gesture -----------------------------------------------------------------------------------

struct Costs {
  double programCpu = 0, serverCpu = 0, statCpu = 0;
};

Costs costsNow(const Display& d, const Program& p) {
  return {threadsCpuSeconds(p.pid), d.server > 0 ? threadsCpuSeconds(d.server) : 0, statCpuSeconds(p.pid)};
}

// What one whole gesture cost, from its start until the row came to rest, and what followed.
struct GestureCost {
  double programCpu = 0, serverCpu = 0, statCpu = 0, wall = 0;
  int frames = 0;
  bool rested = true;  // came to rest within the bound
  int framesAfterRest = 0;
  double cpuAfterRest = 0;
  double moveCpu = 0;     // a drag's counted moves alone, a frame
  double startCpu = 0;    // its press and the moves that start it
  double releaseCpu = 0;  // from its release to its rest
};

// A drag across the program's row, the other way from its last: press, move, rest, release. False
// when a counted move brought no frame.
bool dragAcross(const Display& d, Program& p, const Options& options, GestureCost& cost) {
  const int travel = kStep * (kWarmUpMoves + options.moves);
  const int rowLeft = p.x + p.rowX, rowRight = p.x + p.rowX + p.rowWidth;
  const int y = p.y + p.rowY + p.rowHeight / 3;
  int x = p.leftward ? std::min(rowRight - 20, rowLeft + travel + 20) : std::max(rowLeft + 20, rowRight - travel - 20);
  const int step = p.leftward ? -kStep : kStep;
  d.fake(XCB_MOTION_NOTIFY, 0, x, y);
  d.fake(XCB_BUTTON_PRESS, 1, x, y);
  // The first moves start the drag (a press becomes a drag past a few points): a frame may come.
  for (int i = 0; i < kWarmUpMoves; ++i) {
    x += step;
    d.fake(XCB_MOTION_NOTIFY, 0, x, y);
    waitFrame(d, p, 300);
  }
  drainBytes(p);
  callgrind(p, "--zero");
  const double cpu = threadsCpuSeconds(p.pid);
  cost.startCpu = cpu;
  for (int i = 0; i < options.moves; ++i) {
    x += step;
    d.fake(XCB_MOTION_NOTIFY, 0, x, y);
    if (!waitFrame(d, p, kFrameBoundMs)) {
      std::fprintf(stderr, "%s: no frame came after move %d of a drag\n", p.name.c_str(), i + 1);
      return false;
    }
  }
  cost.moveCpu = (threadsCpuSeconds(p.pid) - cpu) / options.moves;
  callgrind(p, "--dump");
  // Still before the release: no flick.
  watchFor(d, p, kRestMs);
  cost.releaseCpu = threadsCpuSeconds(p.pid);
  callgrind(p, "--zero");
  d.fake(XCB_BUTTON_RELEASE, 1, x, y);
  // A paging row dragged less than half its width springs back to the page the drag began on: a
  // drag the other way would pull it past its start, where it follows the mouse at half speed, by
  // half pixels, and is drawn afresh each frame, which is no scroll at all.
  if (!p.pages || travel * 2 >= p.rowWidth) p.leftward = !p.leftward;
  return true;
}

// Notches of the wheel sideways over the row, the other way from the last turn, each once the last
// one's frame is on the display (or 300 ms went by without one: a row at its end does not move).
void turnWheel(const Display& d, Program& p, const Options& options) {
  const int x = p.x + p.rowX + p.rowWidth / 2, y = p.y + p.rowY + p.rowHeight / 3;
  d.fake(XCB_MOTION_NOTIFY, 0, x, y);
  // Buttons 6 and 7 turn the wheel left and right: rightward moves the content leftward.
  const std::uint8_t button = p.leftward ? 7 : 6;
  for (int i = 0; i < options.notches; ++i) {
    d.fake(XCB_BUTTON_PRESS, button, x, y);
    d.fake(XCB_BUTTON_RELEASE, button, x, y);
    waitFrame(d, p, 300);
    watchFor(d, p, kNotchGapMs);
  }
  p.leftward = !p.leftward;
}

std::optional<GestureCost> gesture(const Display& d, Program& p, const Options& options) {
  d.raise(p.window);
  waitForRest(d, p, kStillBeforeMs, kRestBoundMs);
  drainBytes(p);
  GestureCost cost;
  p.damageFrames = 0;
  const Costs before = costsNow(d, p);
  const double wall = wallSeconds();
  if (options.wheel) {
    turnWheel(d, p, options);
  } else if (!dragAcross(d, p, options, cost)) {
    return std::nullopt;
  }
  const double released = wallSeconds();
  cost.rested = waitForRest(d, p, kRestQuietMs, kRestBoundMs);
  // The rest is the last frame; the quiet after it costs next to nothing, and counts.
  const Costs atRest = costsNow(d, p);
  if (!options.wheel) callgrind(p, "--dump");
  if (!options.wheel) {
    cost.startCpu -= before.programCpu;
    cost.releaseCpu = atRest.programCpu - cost.releaseCpu;
  }
  cost.wall = std::max(p.lastDamage, released) - wall;
  cost.frames = p.damageFrames;
  cost.programCpu = atRest.programCpu - before.programCpu;
  cost.serverCpu = atRest.serverCpu - before.serverCpu;
  cost.statCpu = atRest.statCpu - before.statCpu;
  p.damageFrames = 0;
  watchFor(d, p, kAfterRestMs);
  cost.framesAfterRest = p.damageFrames;
  cost.cpuAfterRest = costsNow(d, p).programCpu - atRest.programCpu;
  return cost;
}

template <typename Field>
std::vector<double> each(const std::vector<GestureCost>& gestures, Field field) {
  std::vector<double> values;
  for (const GestureCost& g : gestures) values.push_back(static_cast<double>(g.*field));
  return values;
}

std::string range(const std::vector<double>& values, double scale, const char* format) {
  if (values.empty()) return "-";
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, format, median(values) * scale, *lowest * scale, *highest * scale);
  return text;
}

void printSide(const Program& p, const std::vector<GestureCost>& gestures, const Options& options, bool withServer) {
  int unrested = 0;
  for (const GestureCost& g : gestures) unrested += g.rested ? 0 : 1;
  std::printf("  %s:\n", p.name.c_str());
  std::printf("    the gesture: its CPU %s ms",
              range(each(gestures, &GestureCost::programCpu), 1e3, "%.1f [%.1f-%.1f]").c_str());
  std::printf(" (by /proc/<pid>/stat %s)",
              range(each(gestures, &GestureCost::statCpu), 1e3, "%.0f [%.0f-%.0f]").c_str());
  if (withServer)
    std::printf(", the X server's %s ms",
                range(each(gestures, &GestureCost::serverCpu), 1e3, "%.1f [%.1f-%.1f]").c_str());
  std::printf("; %s frames; %s ms from its start to its rest\n",
              range(each(gestures, &GestureCost::frames), 1, "%.0f [%.0f-%.0f]").c_str(),
              range(each(gestures, &GestureCost::wall), 1e3, "%.0f [%.0f-%.0f]").c_str());
  std::printf("    after its rest, in %d ms: %s frames, its CPU %s ms", kAfterRestMs,
              range(each(gestures, &GestureCost::framesAfterRest), 1, "%.0f [%.0f-%.0f]").c_str(),
              range(each(gestures, &GestureCost::cpuAfterRest), 1e3, "%.2f [%.2f-%.2f]").c_str());
  if (unrested > 0) std::printf("; %d gestures never came to rest within %d ms", unrested, kRestBoundMs);
  std::printf("\n");
  if (!options.wheel)
    std::printf(
        "    the drag's moves alone: its CPU %s µs a frame; its press and first moves %s ms; from its "
        "release to its rest %s ms\n",
        range(each(gestures, &GestureCost::moveCpu), 1e6, "%.0f [%.0f-%.0f]").c_str(),
        range(each(gestures, &GestureCost::startCpu), 1e3, "%.1f [%.1f-%.1f]").c_str(),
        range(each(gestures, &GestureCost::releaseCpu), 1e3, "%.1f [%.1f-%.1f]").c_str());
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
    std::fprintf(stderr, "no X display with the test and damage extensions: run it under xvfb-run\n");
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
  oursCommand.push_back(options.probe);
  ours.underCallgrind = std::find(oursCommand.begin(), oursCommand.end(), "--tool=callgrind") != oursCommand.end();
  bool ok = start(ours, oursCommand) && waitReady(ours);
  std::vector<std::string> bareCommand = options.wrapBare;
  for (const std::string& word : {std::string(LUMORA_BARE_ROW), std::to_string(ours.width), std::to_string(ours.height),
                                  std::to_string(ours.rowX), std::to_string(ours.rowY), std::to_string(ours.rowWidth),
                                  std::to_string(ours.rowHeight)})
    bareCommand.push_back(word);
  bare.underCallgrind = std::find(bareCommand.begin(), bareCommand.end(), "--tool=callgrind") != bareCommand.end();
  ok = ok && start(bare, bareCommand) && waitReady(bare);
  if (ok) {
    ours.damage = display->watch(ours.window);
    bare.damage = display->watch(bare.window);
  }
  std::vector<GestureCost> oursGestures, bareGestures;
  std::vector<double> cpuRatios, withServerRatios, wallRatios, moveRatios;
  for (int pair = 0; ok && pair < options.pairs; ++pair) {
    const bool oursFirst = pair % 2 == 0;
    std::optional<GestureCost> costs[2];
    for (int turn = 0; ok && turn < 2; ++turn) {
      const bool isOurs = (turn == 0) == oursFirst;
      Program& p = isOurs ? ours : bare;
      const auto cost = gesture(*display, p, options);
      ok = cost.has_value();
      if (!ok) break;
      (isOurs ? oursGestures : bareGestures).push_back(*cost);
      costs[isOurs ? 0 : 1] = cost;
    }
    if (!ok) break;
    cpuRatios.push_back(costs[0]->programCpu / costs[1]->programCpu);
    withServerRatios.push_back((costs[0]->programCpu + costs[0]->serverCpu) /
                               (costs[1]->programCpu + costs[1]->serverCpu));
    wallRatios.push_back(costs[0]->wall / costs[1]->wall);
    if (!options.wheel) moveRatios.push_back(costs[0]->moveCpu / costs[1]->moveCpu);
  }
  stop(ours);
  stop(bare);
  if (!ok || cpuRatios.empty()) {
    std::fprintf(stderr, "no figure: a gesture did not give one\n");
    return 1;
  }
  if (options.wheel)
    std::printf("The tablet home's row turned by the wheel (%s), %d notches a turn, medians [ranges] over %d pairs:\n",
                options.offline ? "offline" : "online", options.notches, options.pairs);
  else
    std::printf("The tablet home's row dragged (%s), %d moves of %d pixels a drag, medians [ranges] over %d pairs:\n",
                options.offline ? "offline" : "online", options.moves, kStep, options.pairs);
  printSide(ours, oursGestures, options, display->server > 0);
  printSide(bare, bareGestures, options, display->server > 0);
  std::printf("Ours / the bare QScrollArea, the whole gesture:\n");
  printRatio("the program's CPU", cpuRatios);
  if (display->server > 0) printRatio("the program's and the X server's CPU", withServerRatios);
  printRatio("wall time to rest", wallRatios);
  if (!moveRatios.empty()) printRatio("the program's CPU a frame of the drag's moves alone", moveRatios);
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
    } else if (const auto notches = intOption(arg, "notches")) {
      options.notches = std::max(1, *notches);
    } else if (arg.rfind("--probe=", 0) == 0) {
      options.probe = arg.substr(8);
    } else if (arg == "--wheel") {
      options.wheel = true;
    } else if (arg == "--offline") {
      options.offline = true;
    } else if (arg.rfind("--wrap-ours=", 0) == 0 || arg.rfind("--wrap-bare=", 0) == 0) {
      std::istringstream words(arg.substr(12));
      auto& wrap = arg.rfind("--wrap-ours=", 0) == 0 ? options.wrapOurs : options.wrapBare;
      for (std::string word; words >> word;) wrap.push_back(word);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--pairs=N] [--moves=N] [--wheel] [--notches=N] [--offline] [--probe=PATH] "
                   "[--wrap-ours=COMMAND] "
                   "[--wrap-bare=COMMAND]\n",
                   argv[0]);
      return 2;
    }
  }
  return run(options);
}

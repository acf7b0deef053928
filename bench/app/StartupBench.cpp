// The app's start beside a bare Qt program, as a user waits for it: from process start to the first
// frame of the home screen showing cached recipes (launch pause off) in a real X display, beside a
// bare window that shows one label of Chinese text; each pair of starts one after the other, with
// the ratio of each pair, their median and range, the same for the processes' CPU time up to that
// frame, and the peak memory (RSS) of both. In the display the frame is seen from outside, as a user
// sees it: this program polls each window's pixels on the X server (ScreenWatch.h) until they show
// what that program's first frame shows (taken once, beforehand, from a start told to stop still at
// the frame it knows to be its first), then ends the program and reads its CPU time, and what of it
// went to threads already ended by then. A second figure is taken offscreen, where the app stops
// when the home screen has its recipes, before any paint (the probe's own word).
// --frames=DIR writes every picture the watched windows showed, as PPM files named by the start's
// number and the milliseconds since it began.
//
// The window figure needs an X display (run it under xvfb-run); without one it is left out.
// --pairs=N sets how many pairs of starts each figure takes (15 unless told).
//
// A third figure, in the X display too: the start of a home whose shopping list of
// --pending-clear-entries=N entries (5000 unless told) has a clear that a kill cut short (its mark
// naming every entry), beside the start of the same home without the mark, pair by pair, the list put
// back before each start (the probe ends at the first frame, so it never finishes the clear).
// --probe=PATH starts another build's probe (the figure before a change); this build's probe still
// seeds the homes, and the visit of 收藏 is left out when the other probe does not know it.
//
// Three more, in the X display too, for a home that keeps many entries:
// - the start of a home whose shopping list of --rebuild-entries=N records (50000 unless told) has no
//   table (its file missing, as after a damaged one was set aside), which the launch makes again,
//   beside the start of the same home with its table, pair by pair, with the peak memory of each,
//   and once after the pairs the memory each holds 30 s after its start (said when a pass was still
//   under way then);
// - the start of a home of --favourites=N favourites (50000 unless told) beside the start of the
//   seeded home with none;
// - in the home of those favourites, once its start-up passes are over, the first visit of 收藏: the
//   longest turn of the main loop from the tap on its tab until every favourite is read and drawn
//   (the longest a frame or a tap waits), its median and range over the pairs.
//
// A fresh home is seeded once: the recommended list in the disk cache (as an earlier run leaves it),
// the guide already seen, no push registration, and the app started once so that its databases
// exist. The recipe stand-in serves in this process, so the fresh fetch after the cached list is
// real too (it is not waited for).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../Comparison.h"
#include "ScreenWatch.h"
#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "recipe/RecipeService.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "store/ClearMark.h"
#include "store/CookItemArchive.h"
#include "store/DiskCache.h"

extern char** environ;

namespace {

constexpr const char* kRecommendedPath = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";

const char* gProbe = LUMORA_STARTUP_PROBE;
int gPendingClearEntries = 5000;
int gRebuildEntries = 50000;
int gFavourites = 50000;

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct Run {
  double seconds = 0;                 // process start -> ready
  double cpuSeconds = 0;              // user + system time of the whole process
  double endedThreadsCpuSeconds = 0;  // watched from outside: of that, threads ended before the frame
  double peakMiB = 0;
  double longestTurn = 0;       // the probe's "longest" line, in seconds, when it printed one
  double residentMiB = 0;       // the probe's "resident" line, when it printed one
  bool passesUnderWay = false;  // and whether the stores' start-up passes had not ended by then
};

// This process's environment with the Qt platform set to `platform` (and the home to `home`, when
// given).
std::vector<std::string> environmentFor(const char* platform, const std::filesystem::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0) continue;
    if (!home.empty() && std::strncmp(*e, "LUMORA_HOME=", 12) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back(std::string("QT_QPA_PLATFORM=") + platform);
  if (!home.empty()) env.push_back("LUMORA_HOME=" + home.string());
  return env;
}

// Starts `program` on `platform` (in `home`, when given, with the probe's word `after`, when
// given), reads its "ready <ns>" line and waits for it to end.
std::optional<Run> runChild(const char* program, const char* platform, const char* after = nullptr,
                            const std::filesystem::path& home = {}) {
  std::vector<std::string> env = environmentFor(platform, home);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string spawned = std::to_string(monotonicNanos());
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(spawned.c_str()), const_cast<char*>(after), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status))
      std::fprintf(stderr, "%s on %s: ended by signal %d\n", program, platform, WTERMSIG(status));
    else
      std::fprintf(stderr, "%s on %s: exit status %d\n", program, platform, WEXITSTATUS(status));
    return std::nullopt;
  }
  long long nanos = 0;
  if (std::sscanf(text.c_str(), "ready %lld", &nanos) != 1) {
    std::fprintf(stderr, "%s on %s: no \"ready\" line\n", program, platform);
    return std::nullopt;
  }
  Run run{static_cast<double>(nanos) / 1e9, seconds(usage.ru_utime) + seconds(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
  if (const auto longest = text.find("longest "); longest != std::string::npos)
    run.longestTurn = static_cast<double>(std::atoll(text.c_str() + longest + 8)) / 1e9;
  if (const auto resident = text.find("resident "); resident != std::string::npos) {
    run.residentMiB = static_cast<double>(std::atoll(text.c_str() + resident + 9)) / 1024.0;
    run.passesUnderWay = text.find(" passes", resident) != std::string::npos;
  }
  return run;
}

// ---- the first frame seen from outside ----

std::string gFramesFolder;  // --frames=DIR

// What a program's first frame looks like: the picture, and its background (its commonest pixel).
struct FirstFrame {
  bench::WindowImage image;
  std::uint32_t background = 0;
  std::size_t drawn = 0;  // pixels other than the background
};

std::uint32_t commonestPixel(const bench::WindowImage& image) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t p : image.pixels) ++counts[p];
  return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// Whether `frame` shows what the first frame shows: the same size, and nearly every pixel the first
// frame draws (other than its background: text, bars, pictures) drawn the same. A frame drawn before
// it (an empty window, the home without its recipes) misses the recipes' text; the clock of the
// status bar may have moved on a minute.
bool showsFirstFrame(const bench::WindowImage& frame, const FirstFrame& first) {
  if (frame.width != first.image.width || frame.height != first.image.height || first.drawn == 0) return false;
  std::size_t same = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    same += first.image.pixels[i] != first.background && frame.pixels[i] == first.image.pixels[i];
  return static_cast<double>(same) >= 0.97 * static_cast<double>(first.drawn);
}

void writePpm(const bench::WindowImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::uint32_t p : image.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

// Spawns `program` with the spawn time and `word`, its output to `out` (-1: none). The pid, or -1.
pid_t spawnChild(const char* program, const char* word, int out, const std::filesystem::path& home, long long spawned) {
  std::vector<std::string> env = environmentFor("xcb", home);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string at = std::to_string(spawned);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(at.c_str()), const_cast<char*>(word), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The CPU time of the threads of `pid` alive now (their schedulers' count, in nanoseconds).
double liveThreadsCpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "schedstat");
    long long ran = 0;
    if (stat >> ran) total += static_cast<double>(ran) / 1e9;
  }
  return total;
}

// The peak resident set of `pid` so far, in KiB (its VmHWM); 0 when /proc does not tell.
long long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6);
  return 0;
}

// What `program` draws first, from a start told to stop still once it has printed "ready" (the
// frame it knows to be its first): the window's picture then.
std::optional<FirstFrame> firstFrameOf(const char* program, bench::ScreenWatch& watch) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const pid_t pid = spawnChild(program, "hold", out[1], {}, monotonicNanos());
    close(out[1]);
    if (pid < 0) {
      close(out[0]);
      return std::nullopt;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; text.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    std::optional<bench::WindowImage> image;
    if (text.starts_with("ready"))
      if (const auto window = watch.windowOf(pid)) image = watch.imageOf(*window);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    if (!image) continue;
    FirstFrame first{*image, commonestPixel(*image), 0};
    for (std::uint32_t p : image->pixels) first.drawn += p != first.background;
    if (first.drawn > 0) return first;
  }
  return std::nullopt;
}

// One start of `program` ("stay": it runs as it would for a user) watched from outside until its
// window shows `first`; then it is ended at once, and its CPU time read from its end.
std::optional<Run> runWatched(const char* program, bench::ScreenWatch& watch, const FirstFrame& first, int number) {
  const long long spawned = monotonicNanos();
  const pid_t pid = spawnChild(program, "stay", -1, {}, spawned);
  if (pid < 0) return std::nullopt;
  const long long deadline = spawned + 30'000'000'000LL;
  std::optional<xcb_window_t> window;
  std::optional<bench::WindowImage> last;
  long long seenAt = 0;
  double liveCpu = 0;
  long long peakKiB = 0;
  while (monotonicNanos() < deadline) {
    if (!window) window = watch.windowOf(pid);
    std::optional<bench::WindowImage> image = window ? watch.imageOf(*window) : std::nullopt;
    const long long now = monotonicNanos();
    if (image && !gFramesFolder.empty() && image != last)
      writePpm(*image, gFramesFolder + "/" + std::to_string(number) + "-" +
                           std::filesystem::path(program).filename().string() + "-" +
                           std::to_string((now - spawned) / 1000000) + "ms.ppm");
    if (image && showsFirstFrame(*image, first)) {
      seenAt = now;
      liveCpu = liveThreadsCpuSeconds(pid);
      peakKiB = peakResidentKiB(pid);
      break;
    }
    if (image) last = std::move(image);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || seenAt == 0) {
    std::fprintf(stderr, "%s: the first frame was not seen within 30 s\n", program);
    return std::nullopt;
  }
  // A killed process's own peak is not in its usage: it was read at the frame.
  Run run{static_cast<double>(seenAt - spawned) / 1e9, seconds(usage.ru_utime) + seconds(usage.ru_stime),
          static_cast<double>(peakKiB) / 1024.0};
  run.endedThreadsCpuSeconds = std::max(0.0, run.cpuSeconds - liveCpu);
  return run;
}

// A recipe record as the stores write it (its keyed archive), without the stores' flush to disk,
// which would take minutes for 50,000.
void writeRecord(const std::filesystem::path& folder, const std::string& id, int n) {
  CookItem item;
  item.cbId = id;
  item.cbName = "第" + std::to_string(n) + "道菜";
  item.cbSmallPic = "http://127.0.0.1:9/pics/" + id + ".jpg";
  for (int k = 0; k < 10; ++k) item.preparesList.push_back("食材" + std::to_string(k) + ":1克");
  std::ofstream(folder / id, std::ios::binary)
      << kit::archiveToBytes(CookItemArchive::encodeCookItem(item), CookItemArchive::kRootKey);
}

class Environment {
 public:
  static Environment& get() {
    static Environment env;
    return env;
  }
  bool ready() const { return ready_; }

 private:
  Environment() {
    kit::ensureEventLoop();
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    home_ = pattern;
    if (!service_.start(0, 0)) return;
    setenv("LUMORA_HOME", home_.c_str(), 1);
    setenv("LUMORA_RECIPE_HOST_WIFI", ("127.0.0.1:" + std::to_string(service_.wifiPort())).c_str(), 1);
    setenv("LUMORA_RECIPE_HOST_WWAN", ("127.0.0.1:" + std::to_string(service_.wwanPort())).c_str(), 1);
    setenv("LUMORA_APP_LAUNCH_HOLD_MS", "0", 1);
    setenv("LUMORA_NETWORK_KIND", "wifi", 1);
    setenv("LUMORA_KEYCHAIN_BACKEND", "file", 1);
    kit::Settings::reload();
    kit::UserDefaults::reloadStandard();
    // The first start makes the databases.
    ready_ = seed() && runChild(gProbe, "offscreen").has_value();
    // What the homes of the figures start from, before any figure adds to the seeded home.
    std::error_code ec;
    std::filesystem::copy(home_, pristine(), std::filesystem::copy_options::recursive, ec);
    ready_ = ready_ && !ec;
  }

 public:
  // The shopping list of the pending-clear figure, made once: each record written as the store writes
  // it (its keyed archive) without the store's flush to disk, its row given by a first start that
  // waits for its take-back pass; then kept aside to be put back before each start.
  bool listReady() {
    if (!listIds_.empty()) return true;
    const std::filesystem::path folder = kit::Paths::documents() / CookItemArchive::kListFolder;
    std::filesystem::create_directories(folder);
    std::vector<std::string> ids;
    for (int i = 0; i < gPendingClearEntries; ++i) {
      ids.push_back("pending" + std::to_string(i));
      writeRecord(folder, ids.back(), i);
    }
    if (!runChild(LUMORA_STARTUP_PROBE, "offscreen", "settle")) return false;
    std::error_code ec;
    std::filesystem::remove_all(savedList(), ec);
    std::filesystem::create_directories(savedList());
    std::filesystem::copy(folder, savedList() / "list", std::filesystem::copy_options::recursive, ec);
    std::filesystem::copy_file(kit::Paths::documents() / "cookbook.db", savedList() / "cookbook.db", ec);
    if (ec) return false;
    listIds_ = std::move(ids);
    return true;
  }
  // The list as it was made, with the mark of a clear cut short naming every entry, or without it.
  bool putListBack(bool pendingClear) {
    const std::filesystem::path documents = kit::Paths::documents();
    std::error_code ec;
    std::filesystem::remove_all(documents / CookItemArchive::kListFolder, ec);
    std::filesystem::copy(savedList() / "list", documents / CookItemArchive::kListFolder,
                          std::filesystem::copy_options::recursive, ec);
    std::filesystem::copy_file(savedList() / "cookbook.db", documents / "cookbook.db",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::remove(documents / "list.clearing", ec);
    if (pendingClear && !clearMark::write(CookItemArchive::kListFolder, listIds_)) return false;
    return true;
  }

  // A home of its own for a figure: the seeded home copied, with `records` records in its
  // Documents/`folder` given their rows by a start that waits for its passes. Empty when it could
  // not be made.
  std::filesystem::path homeWith(const char* name, const char* folder, int records) {
    const std::filesystem::path home = home_.string() + "-" + name;
    if (std::filesystem::exists(home / "ready")) return home;
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::copy(pristine(), home, std::filesystem::copy_options::recursive, ec);
    const std::filesystem::path records_ = home / documentsInHome() / folder;
    std::filesystem::create_directories(records_, ec);
    for (int i = 0; i < records; ++i) writeRecord(records_, std::string(name) + std::to_string(i), i);
    if (ec || !runChild(LUMORA_STARTUP_PROBE, "offscreen", "settle", home)) return {};
    std::ofstream(home / "ready") << "";
    figureHomes_.push_back(home);
    return home;
  }
  // Documents, as a path inside a home.
  std::filesystem::path documentsInHome() const { return kit::Paths::documents().lexically_relative(home_); }
  std::filesystem::path pristine() const { return home_.string() + "-pristine"; }

 private:
  std::filesystem::path savedList() const { return home_ / "saved-list"; }
  std::vector<std::string> listIds_;
  std::vector<std::filesystem::path> figureHomes_;
  ~Environment() {
    service_.stop();
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    if (!home_.empty()) std::filesystem::remove_all(pristine(), ec);
    for (const auto& home : figureHomes_) std::filesystem::remove_all(home, ec);
  }

  bool seed() {
    const std::string url = NetworkUtils::creatRequestWIFI(kRecommendedPath);
    auto reply = kit::HttpRequest::create(url)->startSynchronous();
    if (!reply || reply->status != 200) return false;
    if (!DiskCache::sharedCache().setData(md5(url), reply->body, DiskCache::kRecipeListLifetime)) return false;
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    defaults.set("showGuideView", false);
    defaults.set("apns-open", false);
    defaults.set("version_not_remind", service_.updateOffer().version);
    return defaults.synchronize().has_value();
  }

  std::filesystem::path home_;
  standins::recipe::RecipeService service_;
  bool ready_ = false;
};

// Every pair of starts of one figure, in order.
struct Pairs {
  std::vector<Run> app, bare;
};

std::map<std::string, Pairs>& figures() {
  static std::map<std::string, Pairs> all;
  return all;
}

bool gFailed = false;

// One pair of starts per iteration in a real display: the home with its list's clear pending first,
// then the same home without it; the iteration's time is the first's.
void startWithPendingClear(benchmark::State& state) {
  Environment& env = Environment::get();
  if (!env.ready() || !env.listReady()) {
    state.SkipWithError("could not prepare the home, its list or the first start");
    gFailed = true;
    return;
  }
  Pairs& pairs = figures()["pending-clear"];
  for (auto _ : state) {
    const bool put = env.putListBack(true);
    auto pending = put ? runChild(gProbe, "xcb") : std::nullopt;
    auto plain = put && env.putListBack(false) ? runChild(gProbe, "xcb") : std::nullopt;
    if (!pending || !plain) {
      state.SkipWithError("a start failed");
      gFailed = true;
      return;
    }
    state.SetIterationTime(pending->seconds);
    pairs.app.push_back(*pending);
    pairs.bare.push_back(*plain);
    std::printf("  pending clear pair %zu: with %.1f ms, without %.1f ms, %.2fx\n", pairs.app.size(),
                pending->seconds * 1000, plain->seconds * 1000, pending->seconds / plain->seconds);
  }
}

// One pair of starts per iteration in a real display: the home whose list's table is to be made
// again (its file gone), then the same home with its table; the iteration's time is the first's.
void startWithTableToRebuild(benchmark::State& state) {
  Environment& env = Environment::get();
  const std::filesystem::path home =
      env.ready() ? env.homeWith("rebuild", CookItemArchive::kListFolder, gRebuildEntries) : std::filesystem::path{};
  const std::filesystem::path file = home / env.documentsInHome() / "cookbook.db";
  const std::filesystem::path kept = home / "kept-cookbook.db";
  std::error_code ec;
  if (home.empty() || (!std::filesystem::exists(kept) && !std::filesystem::copy_file(file, kept, ec))) {
    state.SkipWithError("could not prepare the home of the list to make again");
    gFailed = true;
    return;
  }
  const auto putTable = [&](bool kept_) {
    std::error_code ignored;
    std::filesystem::remove(file.string() + "-journal", ignored);
    if (!kept_) return std::filesystem::remove(file, ignored) || !std::filesystem::exists(file);
    return std::filesystem::copy_file(kept, file, std::filesystem::copy_options::overwrite_existing, ignored);
  };
  Pairs& pairs = figures()["rebuild"];
  for (auto _ : state) {
    auto rebuild = putTable(false) ? runChild(gProbe, "xcb", nullptr, home) : std::nullopt;
    auto plain = putTable(true) ? runChild(gProbe, "xcb", nullptr, home) : std::nullopt;
    if (!rebuild || !plain) {
      state.SkipWithError("a start failed");
      gFailed = true;
      return;
    }
    state.SetIterationTime(rebuild->seconds);
    pairs.app.push_back(*rebuild);
    pairs.bare.push_back(*plain);
    std::printf("  table to make again pair %zu: %.1f ms (peak %.1f MiB), with its table %.1f ms (%.1f MiB), %.2fx\n",
                pairs.app.size(), rebuild->seconds * 1000, rebuild->peakMiB, plain->seconds * 1000, plain->peakMiB,
                rebuild->seconds / plain->seconds);
  }
  // Once, after the pairs: what each start still holds 30 s on.
  auto rebuilt = putTable(false) ? runChild(gProbe, "xcb", "memory", home) : std::nullopt;
  auto plain = putTable(true) ? runChild(gProbe, "xcb", "memory", home) : std::nullopt;
  if (rebuilt && plain && rebuilt->residentMiB > 0 && plain->residentMiB > 0)
    std::printf(
        "Memory 30 s after the start with the list's table of %d entries to make again / with it: "
        "%.1f vs %.1f MiB resident%s\n",
        gRebuildEntries, rebuilt->residentMiB, plain->residentMiB,
        rebuilt->passesUnderWay || plain->passesUnderWay ? " (a start-up pass still under way)" : "");
}

// One pair of starts per iteration in a real display: the home of many favourites, then the seeded
// home with none (as the figure's homes are made); then, in the first, the first visit of 收藏 once its passes are over.
void startWithManyFavourites(benchmark::State& state) {
  Environment& env = Environment::get();
  const std::filesystem::path home =
      env.ready() ? env.homeWith("favourites", CookItemArchive::kFavoriteFolder, gFavourites) : std::filesystem::path{};
  const std::filesystem::path empty =
      env.ready() ? env.homeWith("empty", CookItemArchive::kFavoriteFolder, 0) : std::filesystem::path{};
  if (home.empty() || empty.empty()) {
    state.SkipWithError("could not prepare the home of the favourites");
    gFailed = true;
    return;
  }
  Pairs& pairs = figures()["favourites"];
  Pairs& visits = figures()["favourites-visit"];
  for (auto _ : state) {
    auto many = runChild(gProbe, "xcb", nullptr, home);
    auto none = runChild(gProbe, "xcb", nullptr, empty);
    // Another build's probe (--probe) may not know the visit: the figure is left out then.
    auto visit = runChild(gProbe, "xcb", "favourites", home);
    if (!many || !none) {
      state.SkipWithError("a start failed");
      gFailed = true;
      return;
    }
    state.SetIterationTime(many->seconds);
    pairs.app.push_back(*many);
    pairs.bare.push_back(*none);
    if (visit && visit->longestTurn > 0) visits.app.push_back(*visit);
    std::printf("  favourites pair %zu: %d favourites %.1f ms, none %.1f ms, %.2fx; 收藏's longest turn %.1f ms\n",
                pairs.app.size(), gFavourites, many->seconds * 1000, none->seconds * 1000,
                many->seconds / none->seconds, visit ? visit->longestTurn * 1000 : -1.0);
  }
}

// One pair of starts per iteration, the app's first; the iteration's time is the app's. In a window
// each first frame is seen from outside.
void startBesideBareWindow(benchmark::State& state, const char* platform) {
  if (!Environment::get().ready()) {
    state.SkipWithError("could not prepare the home, the stand-in or the first start");
    gFailed = true;
    return;
  }
  const bool window = std::strcmp(platform, "xcb") == 0;
  std::optional<bench::ScreenWatch> watch;
  std::optional<FirstFrame> appFirst, bareFirst;
  if (window) {
    watch.emplace();
    if (watch->ready()) {
      appFirst = firstFrameOf(gProbe, *watch);
      bareFirst = firstFrameOf(LUMORA_BARE_WINDOW, *watch);
    }
    if (!appFirst || !bareFirst) {
      state.SkipWithError("could not take the first frames to watch for from the X display");
      gFailed = true;
      return;
    }
    std::printf("  first frames watched for: app %dx%d (%zu pixels drawn), bare %dx%d (%zu)\n", appFirst->image.width,
                appFirst->image.height, appFirst->drawn, bareFirst->image.width, bareFirst->image.height,
                bareFirst->drawn);
  }
  Pairs& pairs = figures()[platform];
  for (auto _ : state) {
    const int number = static_cast<int>(pairs.app.size()) + 1;
    auto app = window ? runWatched(gProbe, *watch, *appFirst, number) : runChild(gProbe, platform);
    auto bare =
        window ? runWatched(LUMORA_BARE_WINDOW, *watch, *bareFirst, number) : runChild(LUMORA_BARE_WINDOW, platform);
    if (!app || !bare) {
      state.SkipWithError(app ? "the bare window failed" : "the app's start failed");
      gFailed = true;
      return;
    }
    state.SetIterationTime(app->seconds);
    pairs.app.push_back(*app);
    pairs.bare.push_back(*bare);
    std::printf(
        "  %s pair %zu: app %.1f ms, bare %.1f ms, %.2fx; CPU %.1f vs %.1f ms (ended threads %.1f vs %.1f); peak %.1f "
        "vs "
        "%.1f MiB\n",
        platform, pairs.app.size(), app->seconds * 1000, bare->seconds * 1000, app->seconds / bare->seconds,
        app->cpuSeconds * 1000, bare->cpuSeconds * 1000, app->endedThreadsCpuSeconds * 1000,
        bare->endedThreadsCpuSeconds * 1000, app->peakMiB, bare->peakMiB);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure's lines from its pairs: "<what>: app / bare window = 1.23x [1.10-1.41] over 15
// repetitions (aim: within 1.5x); process CPU ...", then the peak memory of each and the difference.
void printFigure(const char* platform, const char* what, double aim) {
  const auto found = figures().find(platform);
  if (found == figures().end() || found->second.app.empty()) return;
  const Pairs& pairs = found->second;
  std::map<std::string, std::vector<double>> wall, cpu;
  std::vector<double> appPeak, barePeak, extra;
  for (std::size_t i = 0; i < pairs.app.size(); ++i) {
    wall["app"].push_back(pairs.app[i].seconds);
    wall["bare"].push_back(pairs.bare[i].seconds);
    cpu["app"].push_back(pairs.app[i].cpuSeconds);
    cpu["bare"].push_back(pairs.bare[i].cpuSeconds);
    appPeak.push_back(pairs.app[i].peakMiB);
    barePeak.push_back(pairs.bare[i].peakMiB);
    extra.push_back(pairs.app[i].peakMiB - pairs.bare[i].peakMiB);
  }
  using Reporter = bench::RatioReporter;
  const auto times = Reporter::ratioOf(wall, "app", "bare");
  const auto cpuTimes = Reporter::ratioOf(cpu, "app", "bare");
  std::vector<double> appMs, bareMs;
  for (std::size_t i = 0; i < pairs.app.size(); ++i) {
    appMs.push_back(pairs.app[i].seconds * 1000);
    bareMs.push_back(pairs.bare[i].seconds * 1000);
  }
  char aimText[32] = "reported";
  if (aim > 0) std::snprintf(aimText, sizeof aimText, "aim: within %gx", aim);
  std::printf("%s: app / bare window = %s (%s); process CPU %s; median %.1f vs %.1f ms\n", what,
              Reporter::describe(*times).c_str(), aimText, Reporter::describe(*cpuTimes).c_str(), median(appMs),
              median(bareMs));
  std::vector<double> appEnded, bareEnded;
  for (std::size_t i = 0; i < pairs.app.size(); ++i) {
    appEnded.push_back(pairs.app[i].endedThreadsCpuSeconds * 1000);
    bareEnded.push_back(pairs.bare[i].endedThreadsCpuSeconds * 1000);
  }
  if (median(appEnded) > 0 || median(bareEnded) > 0)
    std::printf("%s: CPU of threads already ended at the frame %.1f vs %.1f ms (medians)\n", what, median(appEnded),
                median(bareEnded));
  std::printf("%s: peak memory %.1f vs %.1f MiB, app +%.1f MiB [%.1f-%.1f] (median of the pairs' differences)\n", what,
              median(appPeak), median(barePeak), median(extra), *std::min_element(extra.begin(), extra.end()),
              *std::max_element(extra.begin(), extra.end()));
}

// "<what> = 1.23x [..] over N repetitions (aim: within 1.2x); peak memory ..." for a figure whose pairs
// set a home beside another.
void printBeside(const char* figure, const std::string& what) {
  const auto found = figures().find(figure);
  if (found == figures().end() || found->second.app.empty()) return;
  std::map<std::string, std::vector<double>> wall;
  std::vector<double> ms, besideMs, peak, besidePeak;
  for (std::size_t i = 0; i < found->second.app.size(); ++i) {
    wall["with"].push_back(found->second.app[i].seconds);
    wall["without"].push_back(found->second.bare[i].seconds);
    ms.push_back(found->second.app[i].seconds * 1000);
    besideMs.push_back(found->second.bare[i].seconds * 1000);
    peak.push_back(found->second.app[i].peakMiB);
    besidePeak.push_back(found->second.bare[i].peakMiB);
  }
  const auto times = bench::RatioReporter::ratioOf(wall, "with", "without");
  std::printf("%s = %s (aim: within 1.2x); median %.1f vs %.1f ms; peak memory %.1f vs %.1f MiB\n", what.c_str(),
              bench::RatioReporter::describe(*times).c_str(), median(ms), median(besideMs), median(peak),
              median(besidePeak));
}

// --pairs=N (and --pending-clear-entries=N, --rebuild-entries=N, --favourites=N, --probe=PATH), taken out of the arguments before the
// benchmark library reads them.
int takePairs(int& argc, char** argv) {
  int pairs = 15;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pairs=", 8) == 0)
      pairs = std::max(1, std::atoi(argv[i] + 8));
    else if (std::strncmp(argv[i], "--pending-clear-entries=", 24) == 0)
      gPendingClearEntries = std::max(1, std::atoi(argv[i] + 24));
    else if (std::strncmp(argv[i], "--rebuild-entries=", 18) == 0)
      gRebuildEntries = std::max(1, std::atoi(argv[i] + 18));
    else if (std::strncmp(argv[i], "--favourites=", 13) == 0)
      gFavourites = std::max(1, std::atoi(argv[i] + 13));
    else if (std::strncmp(argv[i], "--probe=", 8) == 0)
      gProbe = argv[i] + 8;
    else if (std::strncmp(argv[i], "--frames=", 9) == 0)
      gFramesFolder = argv[i] + 9;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = takePairs(argc, argv);
  const char* display = std::getenv("DISPLAY");
  const bool window = display && *display;
  if (window) {
    benchmark::RegisterBenchmark("BM_StartToFirstFrameOfHome/window", startBesideBareWindow, "xcb")
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StartWithPendingClear/window", startWithPendingClear)
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StartWithTableToRebuild/window", startWithTableToRebuild)
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StartWithManyFavourites/window", startWithManyFavourites)
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  } else {
    std::printf("No X display (DISPLAY): the start in a window is not measured; run under xvfb-run for it.\n");
  }
  benchmark::RegisterBenchmark("BM_StartToCachedHome/offscreen", startBesideBareWindow, "offscreen")
      ->Iterations(pairs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printFigure("xcb", "Start to the first frame of home, in a window, seen from outside", 1.3);
  printFigure("offscreen", "Start to cached home offscreen (no paint; second figure)", 0);
  if (const auto found = figures().find("pending-clear"); found != figures().end() && !found->second.app.empty()) {
    std::map<std::string, std::vector<double>> wall;
    for (std::size_t i = 0; i < found->second.app.size(); ++i) {
      wall["with"].push_back(found->second.app[i].seconds);
      wall["without"].push_back(found->second.bare[i].seconds);
    }
    const auto times = bench::RatioReporter::ratioOf(wall, "with", "without");
    std::printf("Start to the first frame with a clear of %d list entries pending / without = %s (aim: within 1.2x)\n",
                gPendingClearEntries, bench::RatioReporter::describe(*times).c_str());
  }
  printBeside("rebuild", "Start to the first frame with the list's table of " + std::to_string(gRebuildEntries) +
                             " entries to make again / with it");
  printBeside("favourites", "Start to the first frame with " + std::to_string(gFavourites) + " favourites / with none");
  if (const auto found = figures().find("favourites-visit"); found != figures().end() && !found->second.app.empty()) {
    std::vector<double> ms;
    for (const Run& run : found->second.app) ms.push_back(run.longestTurn * 1000);
    std::printf(
        "First visit of 收藏 at %d favourites: longest main-loop turn %.1f ms [%.1f-%.1f] over %zu (aim: under "
        "50 ms)\n",
        gFavourites, median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
        ms.size());
  }
  benchmark::Shutdown();
  return gFailed ? 1 : 0;
}

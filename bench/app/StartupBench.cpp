// The app's start beside a bare Qt program, as a user waits for it: from process start to the first
// frame of the home screen showing cached recipes (launch pause off) in a real X display, beside a
// bare window that shows one label of Chinese text; each pair of starts one after the other, with
// the ratio of each pair, their median and range, the same for the processes' CPU time, and the
// peak memory (RSS) of both. A second figure is taken offscreen, where the app stops when the home
// screen has its recipes, before any paint.
//
// The window figure needs an X display (run it under xvfb-run); without one it is left out.
// --pairs=N sets how many pairs of starts each figure takes (15 unless told).
//
// A third figure, in the X display too: the start of a home whose shopping list of
// --pending-clear-entries=N entries (5000 unless told) has a clear that a kill cut short (its mark
// naming every entry), beside the start of the same home without the mark, pair by pair, the list put
// back before each start (the probe ends at the first frame, so it never finishes the clear).
// --probe=PATH starts another build's probe (the figure before a change).
//
// A fresh home is seeded once: the recommended list in the disk cache (as an earlier run leaves it),
// the guide already seen, no push registration, and the app started once so that its databases
// exist. The recipe stand-in serves in this process, so the fresh fetch after the cached list is
// real too (it is not waited for).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../Comparison.h"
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

long long monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct Run {
  double seconds = 0;     // process start -> ready
  double cpuSeconds = 0;  // user + system time of the whole process
  double peakMiB = 0;
};

// This process's environment with the Qt platform set to `platform`.
std::vector<std::string> environmentFor(const char* platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
  env.push_back(std::string("QT_QPA_PLATFORM=") + platform);
  return env;
}

// Starts `program` on `platform`, reads its "ready <ns>" line and waits for it to end.
std::optional<Run> runChild(const char* program, const char* platform) {
  std::vector<std::string> env = environmentFor(platform);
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
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(spawned.c_str()), nullptr};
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
  return Run{static_cast<double>(nanos) / 1e9, seconds(usage.ru_utime) + seconds(usage.ru_stime),
             static_cast<double>(usage.ru_maxrss) / 1024.0};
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
  }

 public:
  // The shopping list of the pending-clear figure, made once: each record written as the store writes
  // it (its keyed archive) without the store's flush to disk, its row given by a first start's
  // take-back pass; then kept aside to be put back before each start.
  bool listReady() {
    if (!listIds_.empty()) return true;
    const std::filesystem::path folder = kit::Paths::documents() / CookItemArchive::kListFolder;
    std::filesystem::create_directories(folder);
    std::vector<std::string> ids;
    for (int i = 0; i < gPendingClearEntries; ++i) {
      CookItem item;
      item.cbId = "pending" + std::to_string(i);
      item.cbName = "第" + std::to_string(i) + "道菜";
      for (int k = 0; k < 10; ++k) item.preparesList.push_back("食材" + std::to_string(k) + ":1克");
      std::ofstream(folder / item.cbId, std::ios::binary)
          << kit::archiveToBytes(CookItemArchive::encodeCookItem(item), CookItemArchive::kRootKey);
      ids.push_back(item.cbId);
    }
    if (!runChild(gProbe, "offscreen")) return false;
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

 private:
  std::filesystem::path savedList() const { return home_ / "saved-list"; }
  std::vector<std::string> listIds_;
  ~Environment() {
    service_.stop();
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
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

// One pair of starts per iteration, the app's first; the iteration's time is the app's.
void startBesideBareWindow(benchmark::State& state, const char* platform) {
  if (!Environment::get().ready()) {
    state.SkipWithError("could not prepare the home, the stand-in or the first start");
    gFailed = true;
    return;
  }
  Pairs& pairs = figures()[platform];
  for (auto _ : state) {
    auto app = runChild(gProbe, platform);
    auto bare = runChild(LUMORA_BARE_WINDOW, platform);
    if (!app || !bare) {
      state.SkipWithError(app ? "the bare window failed" : "the app's start failed");
      gFailed = true;
      return;
    }
    state.SetIterationTime(app->seconds);
    pairs.app.push_back(*app);
    pairs.bare.push_back(*bare);
    std::printf("  %s pair %zu: app %.1f ms, bare %.1f ms, %.2fx; peak %.1f vs %.1f MiB\n", platform, pairs.app.size(),
                app->seconds * 1000, bare->seconds * 1000, app->seconds / bare->seconds, app->peakMiB, bare->peakMiB);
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
  std::printf("%s: peak memory %.1f vs %.1f MiB, app +%.1f MiB [%.1f-%.1f] (median of the pairs' differences)\n", what,
              median(appPeak), median(barePeak), median(extra), *std::min_element(extra.begin(), extra.end()),
              *std::max_element(extra.begin(), extra.end()));
}

// --pairs=N (and --pending-clear-entries=N, --probe=PATH), taken out of the arguments before the
// benchmark library reads them.
int takePairs(int& argc, char** argv) {
  int pairs = 15;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pairs=", 8) == 0)
      pairs = std::max(1, std::atoi(argv[i] + 8));
    else if (std::strncmp(argv[i], "--pending-clear-entries=", 24) == 0)
      gPendingClearEntries = std::max(1, std::atoi(argv[i] + 24));
    else if (std::strncmp(argv[i], "--probe=", 8) == 0)
      gProbe = argv[i] + 8;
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
  } else {
    std::printf("No X display (DISPLAY): the start in a window is not measured; run under xvfb-run for it.\n");
  }
  benchmark::RegisterBenchmark("BM_StartToCachedHome/offscreen", startBesideBareWindow, "offscreen")
      ->Iterations(pairs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printFigure("xcb", "Start to the first frame of home, in a window", 1.5);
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
  benchmark::Shutdown();
  return gFailed ? 1 : 0;
}

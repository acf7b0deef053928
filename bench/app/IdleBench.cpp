// A still screen makes no work: the real app walked to a screen on a fresh home (its first launch,
// which shows the loading notice while the home's recipes come) and left still, its main thread's
// wakeups (voluntary context switches) and CPU time and the whole process's CPU time counted over a
// still span, beside the same walk of a baseline build of the app run at the same time. Screens: the
// phone's home, a recipe, 购物单 and the tablet's home. Aim: at most 2 wakeups a minute (the status bar's
// clock) and under 10 ms of CPU a minute.
//
//   lumora_bench_idle [--seconds=60] [--screens=home,recipe,list,tablet-home] [--baseline=PROBE]
//
// --baseline names a lumora-idle-probe built from the code to compare with (a second worktree);
// LUMORA_IDLE_BASELINE in the environment does too. Without one only this build is measured. Run it
// in a real X display of its own, with a session bus (without one the desktop bus library may fork a
// bus of its own, which a sanitizer build can hang in): xvfb-run -a -s '-screen 0 1280x1024x24'
// dbus-run-session -- bench/app/lumora_bench_idle
// The recipe stand-in serves both probes from this process; each probe has a scratch home.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include <vector>

#include "kit/EventLoop.h"
#include "recipe/RecipeService.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int seconds = 60;
  std::vector<std::string> screens = {"home", "recipe", "list", "tablet-home"};
  std::string baseline;
};

Options& options() {
  static Options o;
  return o;
}

// What the kernel counts for a process: its main thread's context switches and time on a CPU, and
// the CPU time of all its threads, those that have ended included.
struct Sample {
  long long wakeups = 0;  // the main thread's voluntary context switches: each is a sleep it woke from
  double cpuMs = 0;       // the CPU time of all the process's threads, ended ones included (its CPU clock)
  double mainCpuMs = 0;   // the main thread's time on a CPU (schedstat, in nanoseconds)
};

long long statusField(const std::string& path, const char* name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name, 0) == 0) return std::atoll(line.c_str() + std::strlen(name));
  return -1;
}

// The process's CPU clock, to the nanosecond: /proc's user and system times come in 10 ms ticks,
// as coarse as the whole aim of a still minute.
double processCpuMs(pid_t pid) {
  clockid_t clock{};
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Sample sample(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string mainThread = proc + "/task/" + std::to_string(pid);
  Sample s;
  s.wakeups = statusField(mainThread + "/status", "voluntary_ctxt_switches:");
  s.cpuMs = processCpuMs(pid);
  std::ifstream schedstat(mainThread + "/schedstat");
  double nanos = 0;
  schedstat >> nanos;
  s.mainCpuMs = nanos / 1e6;
  return s;
}

// One probe: its process, its scratch home and the pipe it says "still" on.
class Probe {
 public:
  Probe(const std::string& program, const std::string& screen) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-idle-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    home_ = pattern;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LUMORA_HOME=", 12) != 0) env.emplace_back(*e);
    env.push_back("LUMORA_HOME=" + home_.string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(screen.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  pid_t pid() const { return pid_; }
  // Waits (at most until `deadline`) for the probe's "still" line.
  bool waitStill(Clock::time_point deadline) {
    while (pid_ > 0 && said_.find("still\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;  // it ended
      said_.append(buffer, static_cast<std::size_t>(n));
    }
    return pid_ > 0;
  }

 private:
  std::filesystem::path home_;
  pid_t pid_ = 0;
  int out_ = -1;
  std::string said_;
};

struct Figure {
  double wakeupsPerMinute = 0;
  double cpuMsPerMinute = 0;
  double mainCpuMsPerMinute = 0;
};

// Both probes walked to `screen` at once, then counted over the same still span.
std::map<std::string, std::optional<Figure>> measure(const std::string& screen) {
  std::map<std::string, std::unique_ptr<Probe>> probes;
  probes["now"] = std::make_unique<Probe>(LUMORA_IDLE_PROBE, screen);
  if (!options().baseline.empty()) probes["baseline"] = std::make_unique<Probe>(options().baseline, screen);
  const auto deadline = Clock::now() + std::chrono::minutes(5);  // a start and walk under sanitizers, two at once
  std::map<std::string, std::optional<Figure>> figures;
  for (auto& [name, probe] : probes)
    if (!probe->waitStill(deadline))
      std::fprintf(stderr, "%s: the %s probe never came to rest\n", screen.c_str(), name.c_str());
  // The probe says "still" from inside the walk's last look; the walk's end and the start of the
  // app's own loop come after it, once. What recurs is counted from here.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::map<std::string, Sample> before;
  for (auto& [name, probe] : probes) before[name] = sample(probe->pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(options().seconds));
  const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;
  for (auto& [name, probe] : probes) {
    const Sample after = sample(probe->pid());
    if (after.wakeups < 0 || before[name].wakeups < 0) {
      figures[name] = std::nullopt;
      continue;
    }
    figures[name] =
        Figure{(after.wakeups - before[name].wakeups) / minutes, (after.cpuMs - before[name].cpuMs) / minutes,
               (after.mainCpuMs - before[name].mainCpuMs) / minutes};
  }
  return figures;
}

bool gFailed = false;
std::vector<std::string> gLines;

void stillScreen(benchmark::State& state, const std::string& screen) {
  for (auto _ : state) {
    auto figures = measure(screen);
    const auto& now = figures["now"];
    if (!now) {
      state.SkipWithError("the probe did not come to rest");
      gFailed = true;
      return;
    }
    state.SetIterationTime(options().seconds);
    state.counters["wakeups_per_min"] = now->wakeupsPerMinute;
    state.counters["cpu_ms_per_min"] = now->cpuMsPerMinute;
    char line[320];
    const auto& base = figures["baseline"];
    if (base)
      std::snprintf(line, sizeof line,
                    "%-12s main-thread wakeups a minute %6.1f -> %5.1f; CPU a minute: process %6.1f -> %5.1f ms, "
                    "main thread %6.1f -> %5.1f ms",
                    screen.c_str(), base->wakeupsPerMinute, now->wakeupsPerMinute, base->cpuMsPerMinute,
                    now->cpuMsPerMinute, base->mainCpuMsPerMinute, now->mainCpuMsPerMinute);
    else
      std::snprintf(line, sizeof line,
                    "%-12s main-thread wakeups a minute %5.1f; CPU a minute: process %5.1f ms, main thread %5.1f ms",
                    screen.c_str(), now->wakeupsPerMinute, now->cpuMsPerMinute, now->mainCpuMsPerMinute);
    gLines.emplace_back(line);
  }
}

void takeOptions(int& argc, char** argv) {
  if (const char* base = std::getenv("LUMORA_IDLE_BASELINE")) options().baseline = base;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--seconds=", 0) == 0) {
      options().seconds = std::max(1, std::atoi(arg.c_str() + 10));
    } else if (arg.rfind("--baseline=", 0) == 0) {
      options().baseline = arg.substr(11);
    } else if (arg.rfind("--screens=", 0) == 0) {
      options().screens.clear();
      std::stringstream list(arg.substr(10));
      for (std::string screen; std::getline(list, screen, ',');) options().screens.push_back(screen);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  takeOptions(argc, argv);
  kit::ensureEventLoop();
  standins::recipe::RecipeService service;
  if (!service.start(0, 0)) {
    std::fprintf(stderr, "lumora_bench_idle: the recipe stand-in could not start\n");
    return 1;
  }
  setenv("LUMORA_RECIPE_HOST_WIFI", ("127.0.0.1:" + std::to_string(service.wifiPort())).c_str(), 1);
  setenv("LUMORA_RECIPE_HOST_WWAN", ("127.0.0.1:" + std::to_string(service.wwanPort())).c_str(), 1);
  setenv("LUMORA_APP_LAUNCH_HOLD_MS", "0", 1);
  setenv("LUMORA_KEYCHAIN_BACKEND", "file", 1);
  for (const std::string& screen : options().screens)
    benchmark::RegisterBenchmark(("BM_StillScreen/" + screen).c_str(), stillScreen, screen)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "Still for %d s after a first launch that showed the loading notice (baseline -> this build; aim: at most 2 "
      "wakeups, under 10 ms a minute):\n",
      options().seconds);
  for (const std::string& line : gLines) std::printf("  %s\n", line.c_str());
  benchmark::Shutdown();
  service.stop();
  return gFailed ? 1 : 0;
}

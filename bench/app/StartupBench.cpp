// The app's start beside a bare Qt program: time from process start to the home screen showing
// cached recipes (launch pause off), and the peak memory of each process, in one run.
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

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"
#include "model/StringHelper.h"
#include "net/NetworkUtils.h"
#include "recipe/RecipeService.h"
#include "store/DiskCache.h"

extern char** environ;

namespace {

constexpr const char* kRecommendedPath = "API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";

long long monotonicNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Run {
    double seconds = 0;       // process start -> ready
    double peakMegabytes = 0;
};

// Starts `program`, reads its "ready <ns>" line and waits for it to end.
std::optional<Run> runChild(const char* program) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string spawned = std::to_string(monotonicNanos());
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(spawned.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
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
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    long long nanos = 0;
    if (std::sscanf(text.c_str(), "ready %lld", &nanos) != 1) return std::nullopt;
    return Run{static_cast<double>(nanos) / 1e9, static_cast<double>(usage.ru_maxrss) / 1024.0};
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
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kit::Settings::reload();
        kit::UserDefaults::reloadStandard();
        ready_ = seed() && runChild(LUMORA_STARTUP_PROBE).has_value();  // the first start makes the databases
    }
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

void BM_StartToCachedHomeBesideBareQt(benchmark::State& state) {
    if (!Environment::get().ready()) {
        state.SkipWithError("could not prepare the home, the stand-in or the first start");
        return;
    }
    double appSeconds = 0, bareSeconds = 0, appPeak = 0, barePeak = 0;
    for (auto _ : state) {
        auto app = runChild(LUMORA_STARTUP_PROBE);
        auto bare = runChild(LUMORA_BARE_WINDOW);
        if (!app || !bare) {
            state.SkipWithError("a child process failed");
            return;
        }
        state.SetIterationTime(app->seconds);
        appSeconds += app->seconds;
        bareSeconds += bare->seconds;
        appPeak = std::max(appPeak, app->peakMegabytes);
        barePeak = std::max(barePeak, bare->peakMegabytes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = appSeconds / n * 1000;
    state.counters["bare_qt_ms"] = bareSeconds / n * 1000;
    state.counters["time_ratio"] = bareSeconds > 0 ? appSeconds / bareSeconds : 0;
    state.counters["app_peak_MB"] = appPeak;
    state.counters["bare_qt_peak_MB"] = barePeak;
    state.counters["extra_MB"] = appPeak - barePeak;
}
BENCHMARK(BM_StartToCachedHomeBesideBareQt)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

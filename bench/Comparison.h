#pragma once
// The loop of a benchmark that sets our code beside the bare work under it: the usual table, then
// how many times slower ours ran, from the time per iteration of each (with
// --benchmark_repetitions=N, the median ratio over the repetitions and its range), and of the whole
// process's CPU time where both sides count it. The bounded wait that the asynchronous runs turn
// the event loop with, and the bare POST most of them are set beside (on a new connection, as the
// kit sends a POST, with the reused connection's figure kept beside it as what that rule costs).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"

namespace bench {

// How many times slower ours ran than the bare work, over the repetitions of a run: the median of
// the ratios of repetitions taken in order (the first of ours beside the first of the bare work,
// and so on), and their range.
struct Ratio {
  double median = 0;
  double lowest = 0;
  double highest = 0;
  std::size_t repetitions = 0;
};

// Prints the usual table and keeps each benchmark's time per iteration, in seconds, for every
// repetition, so that the pairs can be compared once every run is over. The time is the one the
// benchmark measures by: wall time for those whose work spans threads or processes (UseRealTime,
// UseManualTime: a socket thread, a worker, another program), else the process's CPU time, which a
// busy machine disturbs less.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failed_.push_back(run.benchmark_name());
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const double time = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        seconds_[run.benchmark_name()].push_back(time / benchmark::GetTimeUnitMultiplier(run.time_unit));
        for (const auto& [counter, value] : run.counters)
          counters_[counter][run.benchmark_name()].push_back(value.value);
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // Nothing if either failed or was not picked.
  std::optional<Ratio> ratio(const std::string& ours, const std::string& bare) const {
    return ratioOf(seconds_, ours, bare);
  }

  // The same for the CPU time of the whole process (ProcessCpuTime), when both sides counted it.
  std::optional<Ratio> processCpuRatio(const std::string& ours, const std::string& bare) const {
    const auto cpu = counters_.find("process_cpu");
    return cpu == counters_.end() ? std::nullopt : ratioOf(cpu->second, ours, bare);
  }

  // For a benchmark measured against something other than a second benchmark (audio time, real
  // time): its counter's median over the repetitions and their range, as "name: 123.4x [110.2-130.0]
  // over 5 repetitions (aim: at least 100x)" (an aim of 0: none). Nothing if it failed or was not picked.
  void printCounter(const std::string& name, const std::string& counter, const std::string& label, double aimAtLeast,
                    const std::string& unit = "x") const {
    const auto values = counters_.find(counter);
    if (values == counters_.end()) return;
    const auto runs = values->second.find(name);
    if (runs == values->second.end() || runs->second.empty()) return;
    std::vector<double> sorted = runs->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("%s: %.1f%s", label.c_str(), median, unit.c_str());
    if (n > 1) std::printf(" [%.1f-%.1f] over %zu repetitions", sorted.front(), sorted.back(), n);
    if (aimAtLeast > 0) std::printf(" (aim: at least %g%s)", aimAtLeast, unit.c_str());
    std::printf("\n");
  }

  // The runs that ended in an error (SkipWithError) and so gave no figure.
  const std::vector<std::string>& failed() const { return failed_; }

  static std::optional<Ratio> ratioOf(const std::map<std::string, std::vector<double>>& seconds,
                                      const std::string& ours, const std::string& bare) {
    const auto a = seconds.find(ours), b = seconds.find(bare);
    if (a == seconds.end() || b == seconds.end()) return std::nullopt;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
      if (b->second[i] > 0) ratios.push_back(a->second[i] / b->second[i]);
    if (ratios.empty()) return std::nullopt;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    return Ratio{median, ratios.front(), ratios.back(), n};
  }

  // "ours / bare = 1.23x [1.10-1.41] over 5 repetitions (aim: within 1.5x)", under the names the
  // table gives them.
  void printRatio(const std::string& ours, const std::string& bare, double aim) const {
    printRatio(ours, ours, bare, bare, aim, "");
  }

  // The same line under names of the caller's choice, with `note` after the aim (an aim of 0: none,
  // the ratio is reported).
  void printRatio(const std::string& ours, const std::string& oursLabel, const std::string& bare,
                  const std::string& bareLabel, double aim, const std::string& note) const {
    const auto times = ratio(ours, bare);
    if (!times) return;
    std::printf("%s / %s = %s", oursLabel.c_str(), bareLabel.c_str(), describe(*times).c_str());
    if (aim > 0)
      std::printf(" (aim: within %gx%s)", aim, note.c_str());
    else
      std::printf(" (reported%s)", note.c_str());
    if (const auto cpu = processCpuRatio(ours, bare)) std::printf("; process CPU %s", describe(*cpu).c_str());
    std::printf("\n");
  }

  // The bare `what` on a new connection beside the same on a reused one: what sending each POST on
  // a new connection costs (see Connection). Reported, no aim.
  void printNewConnectionCost(const std::string& what, const std::string& onNew, const std::string& onReused) const {
    printRatio(onNew, what + " on new connections", onReused, "on reused ones", 0,
               ": what a POST on a new connection costs");
  }

  // "1.23x [1.10-1.41] over 5 repetitions"; the range only when there was more than one.
  static std::string describe(const Ratio& times) {
    char text[96];
    if (times.repetitions > 1)
      std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f] over %zu repetitions", times.median, times.lowest,
                    times.highest, times.repetitions);
    else
      std::snprintf(text, sizeof text, "%.2fx", times.median);
    return text;
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
  // Counter name -> benchmark name -> the counter's value in each repetition.
  std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
  std::vector<std::string> failed_;
};

// The whole run: the benchmarks the command line picks, then `printRatios(reporter)`. The program's
// exit status: 1 when a run could not give its figure (it ended in an error), so that a bench that
// measures nothing fails its run rather than printing an error and going on; else 0.
template <typename PrintRatios>
[[nodiscard]] int runComparing(int argc, char** argv, PrintRatios&& printRatios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(static_cast<const RatioReporter&>(reporter));
  benchmark::Shutdown();
  if (reporter.failed().empty()) return 0;
  std::fprintf(stderr, "%zu runs gave no figure, the first: %s\n", reporter.failed().size(),
               reporter.failed().front().c_str());
  return 1;
}

// Counts, over a benchmark's loop and per iteration, the CPU time of every thread of the process
// (the network thread, workers and the in-process stand-in included) as the counter "process_cpu"
// in seconds, and the times a thread of it went to sleep waiting for another (voluntary context
// switches) as "sleeps". Beside the wall time they tell the work done from the waits between
// threads where the work spans them; the table's CPU column counts the benchmark's thread only.
// Made before the loop, it records when it goes out of scope after it.
class ProcessCpuTime {
 public:
  explicit ProcessCpuTime(benchmark::State& state) : state_(state), start_(now()) {}
  ProcessCpuTime(const ProcessCpuTime&) = delete;
  ProcessCpuTime& operator=(const ProcessCpuTime&) = delete;
  ~ProcessCpuTime() {
    const Sample end = now();
    state_.counters["process_cpu"] =
        benchmark::Counter(end.cpuSeconds - start_.cpuSeconds, benchmark::Counter::kAvgIterations);
    state_.counters["sleeps"] = benchmark::Counter(end.sleeps - start_.sleeps, benchmark::Counter::kAvgIterations);
  }

 private:
  struct Sample {
    double cpuSeconds = 0;
    double sleeps = 0;
  };

  static Sample now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9, static_cast<double>(usage.ru_nvcsw)};
  }

  benchmark::State& state_;
  Sample start_;
};

// Turns the event loop until `done` is set, for one iteration of an asynchronous run. False when
// `limit` passed first: the run reports an error instead of hanging the program.
inline bool waitUntilDone(const bool& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    kit::processEventsOnce(std::chrono::milliseconds(100));
  }
  return true;
}

// How the bare side of a POST comparison connects. The kit sends every request that is not
// idempotent, every POST, on a new connection, on which libcurl never sends it a second time
// (src/kit/http/CurlExchange.cpp): the like-for-like bare side does so too (New). The same POST on
// the kept-alive connection of the last one (Reused) is measured beside it, as what that rule costs.
enum class Connection { New, Reused };

// Sets the next transfers of `easy` to go on a new connection each, or on a kept one where it can.
inline void useConnection(CURL* easy, Connection connection) {
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, connection == Connection::New ? 1L : 0L);
}

// The bare side of a POST comparison: one libcurl handle posting the body `makeBody` gives, once per
// iteration (made inside the timed part), to `url` with `headers` ("Name: value" lines) and no
// "Expect: 100-continue" round, on a new connection each time or on the one kept from the last
// (`connection`). An iteration whose reply lacks `marker` marks the run failed.
template <class MakeBody>
void plainCurlPostMade(benchmark::State& state, Connection connection, const std::string& url, MakeBody&& makeBody,
                       const std::vector<std::string>& headers, const std::string& marker) {
  CURL* easy = curl_easy_init();
  useConnection(easy, connection);
  curl_slist* headerList = nullptr;
  for (const std::string& header : headers) headerList = curl_slist_append(headerList, header.c_str());
  headerList = curl_slist_append(headerList, "Expect:");
  std::string reply;
  auto collect = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  };
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  const ProcessCpuTime cpu(state);
  for (auto _ : state) {
    const std::string& body = makeBody();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    reply.clear();
    if (curl_easy_perform(easy) != CURLE_OK || reply.find(marker) == std::string::npos)
      state.SkipWithError("post failed");
  }
  curl_slist_free_all(headerList);
  curl_easy_cleanup(easy);
}

// The same with one body made beforehand.
inline void plainCurlPost(benchmark::State& state, Connection connection, const std::string& url,
                          const std::string& body, const std::vector<std::string>& headers, const std::string& marker) {
  plainCurlPostMade(
      state, connection, url, [&]() -> const std::string& { return body; }, headers, marker);
}

// The same POST through kit::HttpRequest alone, one request per iteration: what the kit's transfer
// costs under a client. `contentType` empty is the kit's default. An iteration whose reply lacks
// `marker` marks the run failed.
inline void kitHttpPost(benchmark::State& state, const std::string& url, const std::string& body,
                        const std::string& contentType, const std::string& marker) {
  kit::ensureEventLoop();
  kit::LifeGuard owner;
  const ProcessCpuTime cpu(state);
  for (auto _ : state) {
    auto request = kit::HttpRequest::create(url);
    request->setPostBody(body, contentType);
    bool done = false;
    request->onFinished = [&](kit::HttpRequest&) { done = true; };
    request->onFailed = [&](kit::HttpRequest&) { done = true; };
    request->start(owner);
    if (!waitUntilDone(done) || request->responseData().find(marker) == std::string::npos)
      state.SkipWithError("post failed");
  }
}

}  // namespace bench

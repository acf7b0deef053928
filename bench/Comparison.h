#pragma once
// The loop of a benchmark that sets our code beside the bare work under it: the usual table, then
// how many times slower ours ran, from the real time per iteration of each. The bounded wait that
// the asynchronous runs turn the event loop with, and the bare POST most of them are set beside.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"

namespace bench {

// Prints the usual table and keeps each benchmark's real time per iteration, in seconds, so that
// the pairs can be compared once every run is over.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  // How many times slower `ours` ran than `bare`; nothing if either failed or was not picked.
  std::optional<double> ratio(const std::string& ours, const std::string& bare) const {
    const auto a = seconds_.find(ours), b = seconds_.find(bare);
    if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) return std::nullopt;
    return a->second / b->second;
  }

  // "ours / bare = 1.23x (aim: within 1.5x)", under the names the table gives them.
  void printRatio(const std::string& ours, const std::string& bare, double aim) const {
    printRatio(ours, ours, bare, bare, aim, "");
  }

  // The same line under names of the caller's choice, with `note` after the aim.
  void printRatio(const std::string& ours, const std::string& oursLabel, const std::string& bare,
                  const std::string& bareLabel, double aim, const std::string& note) const {
    if (const auto times = ratio(ours, bare))
      std::printf("%s / %s = %.2fx (aim: within %gx%s)\n", oursLabel.c_str(), bareLabel.c_str(), *times, aim,
                  note.c_str());
  }

 private:
  std::map<std::string, double> seconds_;
};

// The whole run: the benchmarks the command line picks, then `printRatios(reporter)`.
template <typename PrintRatios>
int runComparing(int argc, char** argv, PrintRatios&& printRatios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(static_cast<const RatioReporter&>(reporter));
  benchmark::Shutdown();
  return 0;
}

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

// The bare side of a POST comparison: one libcurl handle (so one connection, as a client that keeps
// it open has) posting `body` to `url` once per iteration with `headers` ("Name: value" lines) and
// no "Expect: 100-continue" round. An iteration whose reply lacks `marker` marks the run failed.
inline void plainCurlPost(benchmark::State& state, const std::string& url, const std::string& body,
                          const std::vector<std::string>& headers, const std::string& marker) {
  CURL* easy = curl_easy_init();
  curl_slist* headerList = nullptr;
  for (const std::string& header : headers) headerList = curl_slist_append(headerList, header.c_str());
  headerList = curl_slist_append(headerList, "Expect:");
  std::string reply;
  auto collect = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  };
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  for (auto _ : state) {
    reply.clear();
    if (curl_easy_perform(easy) != CURLE_OK || reply.find(marker) == std::string::npos)
      state.SkipWithError("post failed");
  }
  curl_slist_free_all(headerList);
  curl_easy_cleanup(easy);
}

// The same POST through kit::HttpRequest alone, one request per iteration: what the kit's transfer
// costs under a client. `contentType` empty is the kit's default. An iteration whose reply lacks
// `marker` marks the run failed.
inline void kitHttpPost(benchmark::State& state, const std::string& url, const std::string& body,
                        const std::string& contentType, const std::string& marker) {
  kit::ensureEventLoop();
  kit::LifeGuard owner;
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

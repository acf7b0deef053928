// A GET round trip to the recipe stand-in through kit::HttpRequest (asynchronous, as screens use it,
// and the synchronous form), beside the same request made with plain libcurl in the same run.
// At the end it prints how much slower each kit form is than plain libcurl (aim: within 1.5x).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/HttpRequest.h"
#include "recipe/RecipeService.h"

namespace {

const std::string& url() {
  // Serves until the process ends.
  static standins::recipe::RecipeService* service = [] {
    auto* s = new standins::recipe::RecipeService;
    if (!s->start(0, 0)) std::fprintf(stderr, "cannot start the stand-in\n");
    return s;
  }();
  static const std::string address = "http://127.0.0.1:" + std::to_string(service->wifiPort()) +
                                     "/rireze/mtmpfile/API/vanu_cookbook/get_recommend_cookbook.php?s=0&l=10";
  return address;
}

void BM_KitHttpRequestAsync(benchmark::State& state) {
  kit::ensureEventLoop();
  kit::LifeGuard owner;
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    auto request = kit::HttpRequest::create(url());
    bool done = false;
    request->onFinished = [&](kit::HttpRequest&) { done = true; };
    request->onFailed = [&](kit::HttpRequest&) { done = true; };
    request->start(owner);
    if (!bench::waitUntilDone(done) || request->responseStatusCode() != 200) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(request->responseData().size());
  }
}

void BM_KitHttpRequestSync(benchmark::State& state) {
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    auto reply = kit::HttpRequest::create(url())->startSynchronous();
    if (!reply || reply->status != 200) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(reply);
  }
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_PlainCurl(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url().c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body.size());
  }
  curl_easy_cleanup(easy);
}

BENCHMARK(BM_PlainCurl)->UseRealTime();
BENCHMARK(BM_KitHttpRequestAsync)->UseRealTime();
BENCHMARK(BM_KitHttpRequestSync)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchHome home;  // the requests read the settings file from the home
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    for (const char* name : {"BM_KitHttpRequestAsync/real_time", "BM_KitHttpRequestSync/real_time"})
      reporter.printRatio(name, name, "BM_PlainCurl/real_time", "plain libcurl", 1.5, "");
  });
}

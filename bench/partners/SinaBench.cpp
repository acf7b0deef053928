// A status with a 200 KB picture posted to the Sina Weibo stand-in through SinaWeiboRequest (the
// picture as bytes, and as a picture the request encodes), beside the same multipart POST made with
// plain libcurl, in one run. The picture form is set beside a plain POST that encodes the same
// picture to PNG in each iteration too, so that both sides do the same work. The plain POSTs go on a
// new connection each, as the request's do; the plain POST on a reused connection is measured too.
// At the end it prints the ratios (aim: the request within 1.5x) and what the new connection costs.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/Image.h"
#include "kit/Log.h"
#include "partners/sina/SinaWeiboRequest.h"
#include "sina/SinaService.h"

namespace {

struct Stage {
  standins::sina::SinaService service;
  std::string url;
  std::string token;
  kit::Image picture;
  std::string png;
};

Stage& stage() {
  static Stage* s = [] {
    auto* st = new Stage;  // serves until the process ends
    if (!st->service.start(0)) std::fprintf(stderr, "cannot start the stand-in\n");
    st->url = "http://127.0.0.1:" + std::to_string(st->service.port()) + "/2/statuses/upload.json";
    st->token = st->service.issueToken(standins::sina::kTestUid);
    // Noise does not compress: 256 x 256 opaque pixels make a PNG of about 200 KB.
    std::mt19937 random(7);
    std::vector<std::uint32_t> pixels(256 * 256);
    for (auto& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    st->picture = kit::Image::fromPremultipliedPixels(256, 256, pixels);
    st->png = st->picture.encodePng().value_or("");
    return st;
  }();
  return *s;
}

class Waiter : public SinaWeiboRequestDelegate {
 public:
  bool done = false;
  bool ok = false;
  void requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& result) override {
    done = true;
    ok = result.find("id") != nullptr;
  }
  void requestDidFailWithError(SinaWeiboRequest*, const SinaWeiboError&) override { done = true; }
};

void post(benchmark::State& state, const SinaWeiboParam& pic) {
  kit::ensureEventLoop();
  Stage& s = stage();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    Waiter waiter;
    auto request = SinaWeiboRequest::requestWithAccessToken(
        s.token, s.url, "POST", {{"status", std::string("今晚的红烧肉")}, {"pic", pic}}, &waiter);
    request->connect();
    if (!bench::waitUntilDone(waiter.done) || !waiter.ok) state.SkipWithError("post failed");
  }
}

void BM_SinaWeiboRequestBytes(benchmark::State& state) { post(state, kit::Bytes{stage().png}); }
void BM_SinaWeiboRequestPicture(benchmark::State& state) { post(state, stage().picture); }

// The same body through kit::HttpRequest alone: what the kit's transfer costs under the request.
void BM_KitHttpPost(benchmark::State& state) {
  Stage& s = stage();
  auto sina = SinaWeiboRequest::requestWithAccessToken(
      s.token, s.url, "POST", {{"status", std::string("今晚的红烧肉")}, {"pic", kit::Bytes{s.png}}}, nullptr);
  bool hasRawData = false;
  bench::kitHttpPost(state, s.url, sina->postBody(hasRawData),
                     std::string("multipart/form-data; boundary=") + SinaWeiboRequest::kBoundary, "\"id\"");
}

// The very body the request sends for the picture as bytes.
std::string bytesFormBody() {
  Stage& s = stage();
  auto request = SinaWeiboRequest::requestWithAccessToken(
      s.token, s.url, "POST", {{"status", std::string("今晚的红烧肉")}, {"pic", kit::Bytes{s.png}}}, nullptr);
  bool hasRawData = false;
  return request->postBody(hasRawData);
}

const std::vector<std::string>& multipartHeaders() {
  static const std::vector<std::string> headers = {std::string("Content-Type: multipart/form-data; boundary=") +
                                                   SinaWeiboRequest::kBoundary};
  return headers;
}

void BM_PlainCurl(benchmark::State& state) {
  bench::plainCurlPost(state, bench::Connection::New, stage().url, bytesFormBody(), multipartHeaders(), "\"id\"");
}

void BM_PlainCurlReusedConnection(benchmark::State& state) {
  bench::plainCurlPost(state, bench::Connection::Reused, stage().url, bytesFormBody(), multipartHeaders(), "\"id\"");
}

// The picture form's bare side: each iteration encodes the picture and puts it between the same
// parts, then posts.
void BM_PlainCurlEncodingPicture(benchmark::State& state) {
  Stage& s = stage();
  const std::string form = bytesFormBody();
  const std::size_t at = form.find(s.png);
  if (s.png.empty() || at == std::string::npos) return state.SkipWithError("no picture in the body");
  const std::string before = form.substr(0, at), after = form.substr(at + s.png.size());
  std::string body;
  bench::plainCurlPostMade(
      state, bench::Connection::New, s.url,
      [&]() -> const std::string& {
        const std::string png = s.picture.encodePng().value_or("");
        body.clear();
        body.reserve(before.size() + png.size() + after.size());
        body.append(before).append(png).append(after);
        return body;
      },
      multipartHeaders(), "\"id\"");
}

BENCHMARK(BM_PlainCurl)->UseRealTime();
BENCHMARK(BM_PlainCurlReusedConnection)->UseRealTime();
BENCHMARK(BM_PlainCurlEncodingPicture)->UseRealTime();
BENCHMARK(BM_KitHttpPost)->UseRealTime();
BENCHMARK(BM_SinaWeiboRequestBytes)->UseRealTime();
BENCHMARK(BM_SinaWeiboRequestPicture)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchHome home;  // the requests read the settings file from the home
  curl_global_init(CURL_GLOBAL_DEFAULT);
  kit::setLogLevel(kit::LogLevel::Warning);
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    for (const char* name : {"BM_KitHttpPost/real_time", "BM_SinaWeiboRequestBytes/real_time"})
      reporter.printRatio(name, name, "BM_PlainCurl/real_time", "plain libcurl", 1.5, " for the request itself");
    reporter.printRatio("BM_SinaWeiboRequestPicture/real_time", "BM_SinaWeiboRequestPicture/real_time",
                        "BM_PlainCurlEncodingPicture/real_time", "plain libcurl encoding the picture", 1.5, "");
    reporter.printNewConnectionCost("plain libcurl", "BM_PlainCurl/real_time",
                                    "BM_PlainCurlReusedConnection/real_time");
  });
}

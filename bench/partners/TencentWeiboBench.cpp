// A "t/add_pic" with a 200 KB picture through TCWBEngine, beside the same multipart POST made with
// plain libcurl on a new connection each, as the engine's go, against the in-process stand-in in one
// run. At the end it prints how much slower the engine is (aim: within 1.5x), and what the new
// connection costs the plain POST against one on a reused connection.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Settings.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "tencent/TencentService.h"

namespace {

struct Fixture {
  standins::tencent::TencentService service;
  standins::tencent::Grant grant;
  std::string picture;

  Fixture() {
    // The token goes to a file keychain in the run's scratch home.
    kit::Settings::setOverride("keychain.backend", "file");
    if (!service.start(0)) std::fprintf(stderr, "cannot start the stand-in\n");
    // Has to be in place before an engine is used, which is why BM_EnginePicturePost calls
    // fixture() ahead of making its engine.
    kit::Settings::setOverride("tencentweibo.open_host", service.baseUrl());
    grant = service.issueGrant();
    // The fixed seed gives the same bytes in every run, so figures from separate runs compare.
    std::mt19937 random(7);
    // Only the 8-byte PNG signature is real; 204,792 random bytes then bring the total to 204,800,
    // so the picture can be sent but not decoded.
    picture = std::string("\x89PNG\r\n\x1a\n", 8);
    while (picture.size() < 200 * 1024) picture.push_back(static_cast<char>(random()));
  }
};

// Built on the first call, by whichever benchmark runs first; each calls it before its timed loop,
// so the set-up is in no figure.
Fixture& fixture() {
  static Fixture* f = new Fixture;  // serves until the process ends
  return *f;
}

// The object the engine's callbacks are tied to. It is declared outside the loop, so one owner
// outlives all the posts of a run.
struct Owner {
  kit::LifeGuard guard;
  const kit::LifeGuard& lifeGuard() const { return guard; }
};

void BM_EnginePicturePost(benchmark::State& state) {
  kit::ensureEventLoop();
  kit::setLogLevel(kit::LogLevel::Warning);
  Fixture& f = fixture();
  TCWBEngine engine(standins::tencent::kDefaultAppKey, standins::tencent::kDefaultAppSecret, "");
  Owner owner;
  // Logging in once, ahead of the loop, leaves only the posts to be timed.
  engine.logInWithAccessToken(f.grant.accessToken, "3600", f.grant.openId, f.grant.refreshToken,
                              TCWBCallbacks::of(&owner, nullptr, nullptr));
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    bool done = false, ok = false;
    // The handlers write to this iteration's locals by reference, so the iteration has to wait for
    // one of them before it ends.
    engine.postPictureTweet("json", "bench", "127.0.0.1", TCWBData{f.picture}, "0", std::nullopt, std::nullopt, {},
                            TCWBCallbacks::of(
                                &owner,
                                [&](const kit::Value& reply) {
                                  done = true;
                                  // A reply without "ret", or with another value than 0, still
                                  // ends the wait but leaves ok false, so the run is reported as
                                  // failed rather than timed as a success.
                                  ok = reply.find("ret") && reply.find("ret")->asInteger() == 0;
                                },
                                [&](const TCWBError*) { done = true; }));
    if (!bench::waitUntilDone(done) || !ok) state.SkipWithError("post failed");
  }
  // Emptied after the loop, so that one run's requests are not carried into the next and the
  // clearing is not timed.
  f.service.requests().clear();
}

// libcurl may hand over a reply in several pieces, so each is appended. Returning anything but the
// full byte count would make the transfer fail with a write error.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}
void plainCurlPicturePost(benchmark::State& state, bench::Connection connection) {
  Fixture& f = fixture();
  const std::string url = f.service.baseUrl() + "/api/t/add_pic";
  // The values match what the engine's run passes to postPictureTweet and logInWithAccessToken, to
  // keep the two requests alike.
  const std::map<std::string, std::string> fields = {{"access_token", f.grant.accessToken},
                                                     {"oauth_consumer_key", standins::tencent::kDefaultAppKey},
                                                     {"openid", f.grant.openId},
                                                     {"clientip", "127.0.0.1"},
                                                     {"oauth_version", "2.a"},
                                                     {"scope", "all"},
                                                     {"format", "json"},
                                                     {"content", "bench"},
                                                     {"compatibleflag", "0"},
                                                     {"appfrom", "ios-sdk-2.0"}};
  CURL* easy = curl_easy_init();
  std::string body;
  // Set once on the handle that serves all iterations; this choice is the only difference between
  // the two plain runs.
  bench::useConnection(easy, connection);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // Built anew for each post, picture copy included, so the plain side pays for assembling its
    // body within the timing too.
    curl_mime* mime = curl_mime_init(easy);
    for (const auto& [name, value] : fields) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
    }
    curl_mimepart* pic = curl_mime_addpart(mime);
    curl_mime_name(pic, "pic");
    curl_mime_filename(pic, "pic.png");
    curl_mime_type(pic, "image/png");
    curl_mime_data(pic, f.picture.data(), f.picture.size());
    // The handle keeps a pointer to the form, not a copy, so the form may be freed only after the
    // transfer; the next iteration sets a new one before performing again.
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    // Without this, collect would append to the last reply, and its "ret":0 would let a failed
    // post pass.
    body.clear();
    // A plain text search: {"ret":0} passes, while {"ret":1} or a space after the colon does not.
    const bool ok = curl_easy_perform(easy) == CURLE_OK && body.find("\"ret\":0") != std::string::npos;
    curl_mime_free(mime);
    if (!ok) state.SkipWithError("post failed");
  }
  curl_easy_cleanup(easy);
  f.service.requests().clear();
}

void BM_PlainCurlPicturePost(benchmark::State& state) { plainCurlPicturePost(state, bench::Connection::New); }
void BM_PlainCurlPicturePostReusedConnection(benchmark::State& state) {
  plainCurlPicturePost(state, bench::Connection::Reused);
}

// UseRealTime measures by the wall clock, which counts the waiting on the server, and adds the
// "/real_time" that main's names must carry.
BENCHMARK(BM_PlainCurlPicturePost)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCurlPicturePostReusedConnection)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePicturePost)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Made before any benchmark runs, as the fixture's file keychain is written inside it, and kept
  // until the runs are over.
  const bench::ScratchHome home;
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_EnginePicturePost/real_time", "BM_PlainCurlPicturePost/real_time", 1.5);
    reporter.printNewConnectionCost("plain libcurl", "BM_PlainCurlPicturePost/real_time",
                                    "BM_PlainCurlPicturePostReusedConnection/real_time");
  });
}

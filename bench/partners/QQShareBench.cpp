// A QQ Zone share through the facade (TencentOAuth::addShareWithParams, as the app makes it: common
// parameters, the usage report and the statistics event included) beside the same two requests
// made with plain libcurl (the share's form POST and the statistics upload of its event, both in
// flight at once from one thread), and the share's POST alone through kit::HttpRequest beside
// plain libcurl's, against the in-process QQ Connect stand-in, in one run. The plain POSTs go on a
// new connection each, as the kit sends every POST; the same on reused connections is measured
// beside them, as what that costs. A share is done when its reply is in and the stand-in has taken
// its event. The reachability notifier runs, as in the app, so the statistics take the network kind
// it keeps. At the end it prints the ratios.
//
// What the share's ratio measures besides the facade's own work on the main thread: the hand-offs
// between the threads the app runs a share on, of which the bare side, one thread, has none. The
// share goes to the network thread and its reply back to the main thread; the event goes through
// the statistics module's two serial queues (the reporter's, then the uploader's) to the network
// thread, which hands the upload's answer back to the uploader. Each hand-off wakes a thread: about
// nine sleeps a share (the "sleeps" counter). Against the bare requests on reused connections, which
// slept three times, that was about 2x their time on a shared machine (1.7-2.3x in alternate runs);
// on new connections, as the app's go, the bare side waits for two connections more. So no aim is
// set for the share; the transfer alone (the kit's POST beside plain libcurl's) keeps its aim of
// 1.5x. The upload crossing to the network thread is not what costs: with the upload run on the
// uploader's own thread the share measured the same, sleeps included.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/EventLoop.h"
#include "kit/Log.h"
#include "kit/Reachability.h"
#include "kit/Settings.h"
#include "partners/qq-connect/TcApiTool.h"
#include "partners/qq-connect/TencentOAuth.h"
#include "partners/qq-connect/statistics/MTA.h"
#include "partners/qq-connect/statistics/MTADispatcher.h"
#include "qq-connect/QQConnectService.h"

namespace {

constexpr const char* kOpenId = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

struct Stage {
  standins::qqconnect::QQConnectService service;
  std::string base;
  std::string token;
};

Stage& stage() {
  static Stage* s = [] {
    auto* st = new Stage;  // serves until the process ends
    if (!st->service.start(0)) std::fprintf(stderr, "cannot start the stand-in\n");
    st->base = "http://127.0.0.1:" + std::to_string(st->service.port());
    st->token = st->service.issueToken(kOpenId);
    // A policy that stays fresh: the shares fetch it once.
    st->service.setPolicy(R"({"ret": 0, "Common_frequency": 24})");
    for (const char* key : {"qqconnect.statistics_host", "qqconnect.report_host", "qqconnect.policy_host"})
      kit::Settings::setOverride(key, st->base);
    kit::Settings::setOverride("qqconnect.open_api_base_url", st->base + "/");
    return st;
  }();
  return *s;
}

TCAddShareDic recipeShare() {
  TCAddShareDic share = TCAddShareDic::dictionary();
  share.setParamTitle(std::string("红烧肉"));
  share.setParamSummary(std::string("肥而不腻，入口即化"));
  share.setParamUrl(std::string("http://m.lumora.example/recipe/42"));
  share.setParamImages(std::string("http://img.lumora.example/42_m.jpg"));
  return share;
}

class Waiter : public TencentSessionDelegate {
 public:
  void addShareResponse(const APIResponse& response) override {
    done = true;
    ok = response.retCode == 0 && response.jsonResponse.find("ret") &&
         response.jsonResponse.find("ret")->asInteger() == 0;
  }
  bool done = false;
  bool ok = false;
};

void BM_TencentOAuthShare(benchmark::State& state) {
  kit::ensureEventLoop();
  Stage& s = stage();
  Waiter waiter;
  TencentOAuth oauth("108527364", &waiter);
  oauth.setAccessToken(s.token);
  oauth.setExpirationDate(kit::Date{4102444800.0});
  oauth.setOpenId(std::string(kOpenId));
  const TCAddShareDic share = recipeShare();
  s.service.clearEvents();
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    waiter.done = false;
    if (!oauth.addShareWithParams(share)) state.SkipWithError("not sent");
    if (!bench::waitUntilDone(waiter.done) || !waiter.ok) state.SkipWithError("share failed");
    // The share's statistics event goes on the module's own workers: the share is over once the
    // stand-in has it. Woken as the stand-in keeps it (a sleep of a few microseconds between looks
    // would last the timer's slack, some fifty, and weigh on the share), the main loop turned
    // between short waits.
    bool eventTaken = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(eventTaken = s.service.waitForEvents(std::chrono::microseconds(200))) &&
           std::chrono::steady_clock::now() < deadline)
      kit::processEventsOnce(std::chrono::milliseconds(0));
    if (!eventTaken) state.SkipWithError("no statistics event");
    s.service.clearEvents();
  }
}

// The body the facade sends for the recipe share: the same parameters, common ones included.
std::string shareBody() {
  Stage& s = stage();
  const TCAddShareDic share = recipeShare();
  TencentParams params = static_cast<const TCMutableDictionary&>(share).dictionary();
  for (const auto& [key, value] : TcApiTool::SDKInfo()) params[key] = value;
  params["format"] = std::string("json");
  params["oauth_consumer_key"] = std::string("108527364");
  params["access_token"] = s.token;
  params["openid"] = std::string(kOpenId);
  return TencentRequest::getRequestWithParams(params, "POST", nullptr, s.base)->generateOtherPostBody();
}

// The same body through kit::HttpRequest alone: what the kit's transfer costs under the facade.
void BM_KitHttpPost(benchmark::State& state) {
  bench::kitHttpPost(state, stage().base + "/share/add_share", shareBody(), {}, "\"ret\":0");
}

// The statistics upload of the share's event, as the module sends it: one "requireApi" event naming
// the API, enciphered, to the statistics host.
std::string eventUploadBody() {
  const std::string event =
      R"({"ar":["share/add_share"],"ei":"requireApi","et":1000,"ky":"Iqc222222","mc":"02:42:AC:11:00:02",)"
      R"("si":1804289383,"ts":1700000000,"ui":"5f0c2e9a7b1d4c3e8a6f9b2d1c0e7a4b"})";
  auto body = MTADispatcher::uploadBody(MTADispatcher::plainBody({event}));
  return body ? body->bytes : std::string();
}

// One libcurl handle per request kind, both POSTs started together on one multi handle and the
// iteration over when both replies are in; each POST on a new connection, as the app's go, or on the
// one its handle kept from the last.
void plainCurlShareAndEvent(benchmark::State& state, bench::Connection connection) {
  Stage& s = stage();
  const std::string share = shareBody();
  const std::string event = eventUploadBody();
  struct Post {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string reply;
  };
  Post posts[2];
  const std::string urls[2] = {s.base + "/share/add_share", s.base + "/qqconnectutil/sdk"};
  const std::string* bodies[2] = {&share, &event};
  posts[0].headers = curl_slist_append(posts[0].headers, "Content-Type: application/x-www-form-urlencoded");
  posts[1].headers = curl_slist_append(posts[1].headers, "Content-Type: json");
  posts[1].headers = curl_slist_append(posts[1].headers, "Content-Encoding: rc4");
  auto collect = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  };
  for (int i = 0; i < 2; ++i) {
    bench::useConnection(posts[i].easy, connection);
    posts[i].headers = curl_slist_append(posts[i].headers, "Expect:");
    curl_easy_setopt(posts[i].easy, CURLOPT_URL, urls[i].c_str());
    curl_easy_setopt(posts[i].easy, CURLOPT_HTTPHEADER, posts[i].headers);
    curl_easy_setopt(posts[i].easy, CURLOPT_POSTFIELDS, bodies[i]->data());
    curl_easy_setopt(posts[i].easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodies[i]->size()));
    curl_easy_setopt(posts[i].easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(posts[i].easy, CURLOPT_WRITEDATA, &posts[i].reply);
  }
  CURLM* multi = curl_multi_init();
  const bench::ProcessCpuTime cpu(state);
  for (auto _ : state) {
    for (Post& post : posts) {
      post.reply.clear();
      curl_multi_add_handle(multi, post.easy);
    }
    int running = 2;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
      if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) state.SkipWithError("post failed");
    for (Post& post : posts) curl_multi_remove_handle(multi, post.easy);
    long status = 0;
    curl_easy_getinfo(posts[1].easy, CURLINFO_RESPONSE_CODE, &status);
    if (posts[0].reply.find("\"ret\":0") == std::string::npos || status != 200) state.SkipWithError("post failed");
  }
  curl_multi_cleanup(multi);
  for (Post& post : posts) {
    curl_slist_free_all(post.headers);
    curl_easy_cleanup(post.easy);
  }
}

void BM_PlainCurlShareAndEvent(benchmark::State& state) { plainCurlShareAndEvent(state, bench::Connection::New); }
void BM_PlainCurlShareAndEventReusedConnections(benchmark::State& state) {
  plainCurlShareAndEvent(state, bench::Connection::Reused);
}

void plainCurl(benchmark::State& state, bench::Connection connection) {
  bench::plainCurlPost(state, connection, stage().base + "/share/add_share", shareBody(),
                       {"Content-Type: application/x-www-form-urlencoded"}, "\"ret\":0");
}
void BM_PlainCurl(benchmark::State& state) { plainCurl(state, bench::Connection::New); }
void BM_PlainCurlReusedConnection(benchmark::State& state) { plainCurl(state, bench::Connection::Reused); }

BENCHMARK(BM_PlainCurlShareAndEvent)->UseRealTime();
BENCHMARK(BM_PlainCurlShareAndEventReusedConnections)->UseRealTime();
BENCHMARK(BM_PlainCurl)->UseRealTime();
BENCHMARK(BM_PlainCurlReusedConnection)->UseRealTime();
BENCHMARK(BM_KitHttpPost)->UseRealTime();
BENCHMARK(BM_TencentOAuthShare)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A home of its own: the policy file, the statistics database and the defaults go there.
  const bench::ScratchHome home;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  kit::setLogLevel(kit::LogLevel::Warning);
  kit::ensureEventLoop();
  // On Wi-Fi, where each event goes to the statistics host as it happens (one upload per share).
  kit::Settings::setOverride("network.kind", "wifi");
  kit::Reachability::shared().startNotifier();
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("BM_TencentOAuthShare/real_time", "BM_TencentOAuthShare", "BM_PlainCurlShareAndEvent/real_time",
                        "plain libcurl (the share and its event)", 0,
                        ": the hand-offs between the share's threads included, see QQShareBench.cpp");
    reporter.printRatio("BM_KitHttpPost/real_time", "BM_KitHttpPost", "BM_PlainCurl/real_time", "plain libcurl", 1.5,
                        " for the transfer alone");
    reporter.printNewConnectionCost("plain libcurl (the share and its event)", "BM_PlainCurlShareAndEvent/real_time",
                                    "BM_PlainCurlShareAndEventReusedConnections/real_time");
    reporter.printNewConnectionCost("plain libcurl (the share)", "BM_PlainCurl/real_time",
                                    "BM_PlainCurlReusedConnection/real_time");
  });
  // The statistics module's queues end before the process does.
  MTA::reset();
  kit::Reachability::shared().stopNotifier();
  return status;
}

// A QQ Zone share through the facade (TencentOAuth::addShareWithParams, as the app makes it: common
// parameters, the usage report and the statistics event included) beside the same form POST made
// with plain libcurl, and through kit::HttpRequest alone, against the in-process QQ Connect
// stand-in, in one run. The reachability notifier runs, as in the app, so the statistics take the
// network kind it keeps. At the end it prints the ratios (aim: within 1.5x).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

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
    const bench::ProcessCpuTime cpu(state);
    for (auto _ : state) {
        waiter.done = false;
        if (!oauth.addShareWithParams(share)) state.SkipWithError("not sent");
        if (!bench::waitUntilDone(waiter.done) || !waiter.ok) state.SkipWithError("share failed");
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

void BM_PlainCurl(benchmark::State& state) {
    bench::plainCurlPost(state, stage().base + "/share/add_share", shareBody(),
                         {"Content-Type: application/x-www-form-urlencoded"}, "\"ret\":0");
}

BENCHMARK(BM_PlainCurl)->UseRealTime();
BENCHMARK(BM_KitHttpPost)->UseRealTime();
BENCHMARK(BM_TencentOAuthShare)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A home of its own: the policy file, the statistics database and the defaults go there.
    const bench::ScratchHome home;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    kit::setLogLevel(kit::LogLevel::Warning);
    kit::ensureEventLoop();
    kit::Reachability::shared().startNotifier();
    const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
        reporter.printRatio("BM_TencentOAuthShare/real_time", "BM_TencentOAuthShare", "BM_PlainCurl/real_time",
                            "plain libcurl", 1.5, "");
        reporter.printRatio("BM_KitHttpPost/real_time", "BM_KitHttpPost", "BM_PlainCurl/real_time", "plain libcurl",
                            1.5, " for the transfer alone");
    });
    // The statistics module's queues end before the process does.
    MTA::reset();
    kit::Reachability::shared().stopNotifier();
    return status;
}

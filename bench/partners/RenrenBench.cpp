// The Renren client's costs next to the bare work under them, in one run, with the ratios printed:
//   Sign/friendsCall      vs Sign/bareMd5        (aim: within 3x)
//   FriendReply/items     vs FriendReply/bareJson (aim: within 2x)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "kit/Log.h"
#include "model/StringHelper.h"
#include "partners/renren/ROReplyParser.h"
#include "partners/renren/ROUtility.h"

namespace {

ROParams friendsCall() {
    return {{"method", "friends.getFriends"}, {"v", "3.0"}, {"format", "json"},
            {"api_key", "2d9f64b0e7a15c38f0b4d6e2a9c71385"}, {"call_id", "1700000000"},
            {"session_key", "5.8f1e2d3c4b5a69788796a5b4c3d2e1f0.86400.1700086400-200000001"}, {"xn_ss", "1"},
            {"page", "1"}, {"count", "10000"}, {"fields", "name"}};
}

const char* kSecret = "0f9e8d7c6b5a49382716a5b4c3d2e1f0";

void signFriendsCall(benchmark::State& state) {
    const ROParams params = friendsCall();
    for (auto _ : state) benchmark::DoNotOptimize(ROUtility::generateSig(params, kSecret));
}

// The same text the signature digests, joined beforehand: the floor under signing.
void bareMd5(benchmark::State& state) {
    std::string joined;
    std::map<std::string, std::string> sorted;
    for (const auto& [key, value] : friendsCall()) sorted[key] = std::get<std::string>(value);
    for (const auto& [key, value] : sorted) joined += key + "=" + value;
    joined += kSecret;
    for (auto _ : state) benchmark::DoNotOptimize(md5(joined));
}

const std::string& friendReply() {
    static const std::string reply = [] {
        std::string text = "[";
        for (int i = 0; i < 10000; ++i) {
            if (i) text += ',';
            text += R"({"id":)" + std::to_string(300000000 + i) + R"(,"name":"王秀英)" + std::to_string(i) +
                    R"(","headurl":"http://hdn.xnimg.cn/photos/)" + std::to_string(i) + R"(/head.jpg")";
            if (i % 9 != 4) text += R"(,"tinyurl":"http://hdn.xnimg.cn/photos/)" + std::to_string(i) + R"(/tiny.jpg")";
            text += '}';
        }
        return text + "]";
    }();
    return reply;
}

void replyIntoItems(benchmark::State& state) {
    kit::setLogLevel(kit::LogLevel::Info);
    const auto param = std::make_shared<ROGetFriendsInfoRequestParam>();
    for (auto _ : state) benchmark::DoNotOptimize(roParseReply(friendReply(), param));
}

void bareJsonParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(friendReply()));
}

BENCHMARK(signFriendsCall)->Name("Sign/friendsCall");
BENCHMARK(bareMd5)->Name("Sign/bareMd5");
BENCHMARK(replyIntoItems)->Name("FriendReply/items")->Unit(benchmark::kMillisecond);
BENCHMARK(bareJsonParse)->Name("FriendReply/bareJson")->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio(const std::string& ours, const std::string& bare, double aim) const {
        auto a = times_.find(ours), b = times_.find(bare);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("%s / %s = %.2fx (aim: within %.0fx)\n", ours.c_str(), bare.c_str(), a->second / b->second, aim);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Sign/friendsCall", "Sign/bareMd5", 3);
    reporter.printRatio("FriendReply/items", "FriendReply/bareJson", 2);
    benchmark::Shutdown();
    return 0;
}

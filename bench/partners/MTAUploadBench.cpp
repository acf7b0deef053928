// The QQ Connect statistics upload body next to the bare work under it, in one run, with the ratio
// printed:
//   MTAUpload/body30 (join, gzip with its length, RC4) vs MTAUpload/bareGzip (zlib's gzip alone)
//   (aim: within 1.5x)

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../Comparison.h"
#include "../ScratchHome.h"
#include "kit/Log.h"
#include "partners/qq-connect/statistics/MTADispatcher.h"

namespace {

// Thirty events as the module writes them: a session, then custom events of one session.
const std::vector<std::string>& events() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> texts;
    texts.push_back(
        R"({"cfg":{"1":{"v":3},"2":{}},"et":2,"ev":{"av":"2.0","ch":"QQConnect","cn":"WIFI","lg":"zh_CN",)"
        R"("md":"x86_64","mf":"iPhone","os":2,"ov":"6.1","sv":"0.5.2","tz":"Asia/Shanghai"},"ky":"Iqc222222",)"
        R"("mc":"02:42:AC:11:00:02","si":1804289383,"ts":1700000000,"ui":"5f0c2e9a7b1d4c3e8a6f9b2d1c0e7a4b","ut":2})");
    for (int i = 1; i < 30; ++i)
      texts.push_back(R"({"ar":["share/add_share"],"ei":"requireApi","et":1000,"ky":"Iqc222222",)"
                      R"("mc":"02:42:AC:11:00:02","si":1804289383,"ts":)" +
                      std::to_string(1700000000 + i * 7) + R"(,"ui":"5f0c2e9a7b1d4c3e8a6f9b2d1c0e7a4b"})");
    return texts;
  }();
  return list;
}

void uploadBody(benchmark::State& state) {
  kit::setLogLevel(kit::LogLevel::Error);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) benchmark::DoNotOptimize(MTADispatcher::uploadBody(MTADispatcher::plainBody(events())));
}

void bareGzip(benchmark::State& state) {
  const std::string text = MTADispatcher::plainBody(events());
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(uploadBody)->Name("MTAUpload/body30")->Unit(benchmark::kMicrosecond);
BENCHMARK(bareGzip)->Name("MTAUpload/bareGzip")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::ScratchHome home;  // the module's folders go there, not to the user's
  return bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    reporter.printRatio("MTAUpload/body30", "MTAUpload/bareGzip", 1.5);
  });
}

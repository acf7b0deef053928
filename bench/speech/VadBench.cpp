// The end-point detector over 60 s of 16 kHz audio (noise with speech-like bursts), written in
// 100 ms blocks with a process call after each, as the recognition session drives it: in audio
// mode, and in feature mode 2 (cepstral and pitch front ends, 16-byte records). The counter
// "x_real_time" is how many times faster than real time it runs; the aim is 100x for the audio
// mode and 50x for the feature stream.
#include "../Comparison.h"
#include "speech/engine/vad.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int k_rate = 16000;
constexpr int k_seconds = 60;
constexpr int k_block = 1600;

const std::vector<int16_t> &one_minute() {
  static const std::vector<int16_t> samples = [] {
    std::vector<int16_t> s(static_cast<size_t>(k_rate) * k_seconds);
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> noise(-200, 200);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < s.size(); ++i) {
      const double t = static_cast<double>(i) / k_rate;
      // A 1.5 s burst every 5 s.
      const bool speaking = std::fmod(t, 5.0) > 1.0 && std::fmod(t, 5.0) < 2.5;
      const double voiced = speaking ? 8000 * std::sin(2 * pi * 140 * t) * (0.6 + 0.4 * std::sin(2 * pi * 4 * t)) : 0;
      s[i] = static_cast<int16_t>(voiced + noise(gen));
    }
    return s;
  }();
  return samples;
}

// Audio mode (0) or feature mode 2, as the benchmark's argument says.
void DetectOneMinute(benchmark::State &state) {
  const int mode = static_cast<int>(state.range(0));
  const std::vector<int16_t> &audio = one_minute();
  std::vector<unsigned char> memory(VAD_BLOCK_SIZE);
  vad_block block{memory.data(), memory.size()};
  vad_detector *vad = nullptr;
  if (vad_create(&vad, &block, k_rate) != 0) {
    state.SkipWithError("vad_create failed");
    return;
  }
  vad_set_param(vad, VAD_PARAM_MODEL_CHECK, 0);
  vad_set_param(vad, VAD_PARAM_ENERGY_METHOD, 1);
  vad_set_param(vad, VAD_PARAM_END_TAIL, 1000000);  // keep listening through the minute
  int64_t delivered = 0;
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    vad_reset(vad);
    for (size_t at = 0; at + k_block <= audio.size(); at += k_block) {
      int level = 0;
      vad_append_audio(vad, audio.data() + at, k_block, &level);
      const void *data = nullptr;
      int length = 0;
      int status = -1;
      vad_process(vad, mode, &data, &length, &status);
      delivered += length;
    }
  }
  benchmark::DoNotOptimize(delivered);
  vad_destroy(vad);
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(k_seconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(DetectOneMinute)->Arg(0)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);
int main(int argc, char **argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter &reporter) {
    reporter.printCounter("DetectOneMinute/mode:0", "x_real_time", "audio mode, times real time", 100);
    reporter.printCounter("DetectOneMinute/mode:2", "x_real_time", "feature mode 2, times real time", 50);
  });
}

// Speex wideband encoding of 10 s of speech-like audio at quality 7: through the engine
// (AudioCodingEncode, one 5120-byte block per call as the recognition worker hands them over),
// beside libspeex called directly on the same samples in the same run. The engine should stay
// within 1.1x of the direct calls.
#include "../Comparison.h"
#include "speech/engine/audio_coding.h"

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Compares the engine's Speex encoding with direct libspeex calls on one shared buffer of
// generated sound. Both loops create and destroy their encoder in every pass, so setup is part of
// both figures. The engine takes blocks of bytes, while the direct loop feeds one codec frame of
// samples at a time. The main function prints the engine's time as a ratio to the direct one.
constexpr int k_rate = 16000;
constexpr size_t k_block = 5120;

// The samples are made on the first call and kept, so both benchmarks read the same buffer and
// neither times its making.
const std::vector<int16_t> &ten_seconds() {
  static const std::vector<int16_t> samples = [] {
    std::vector<int16_t> s(static_cast<size_t>(k_rate) * 10);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < s.size(); ++i) {
      const double t = static_cast<double>(i) / k_rate;
      double voiced = 0;
      // Harmonics of 140 Hz, each weaker by its number. The fiftieth is 7000 Hz, still under the
      // 8000 Hz limit of 16 kHz sampling.
      for (int h = 1; h <= 50; ++h) voiced += std::sin(2 * pi * 140 * h * t + h) / h;
      // The loudness swings between 0.1 and 1 four times a second. The harmonics sum to less than
      // 2 in size, so samples stay below 12000 and fit in 16 bits.
      s[i] = static_cast<int16_t>(6000 * (0.55 + 0.45 * std::sin(2 * pi * 4 * t)) * voiced);
    }
    return s;
  }();
  return samples;
}

void EngineEncode(benchmark::State &state) {
  const std::vector<int16_t> &pcm = ten_seconds();
  const auto *bytes = reinterpret_cast<const unsigned char *>(pcm.data());
  const size_t total = pcm.size() * 2;
  std::vector<unsigned char> out(k_block);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    coding_handle *handle = nullptr;
    AudioCodingStart(&handle, "speex-wb", nullptr);
    size_t coded = 0;
    // 320000 bytes make 62 full blocks and a last one of 2560, which is why the length passed is
    // the smaller of the block and what remains.
    for (size_t at = 0; at < total; at += k_block) {
      // Set again before each call, since the call replaces the room available with the number of
      // bytes coded.
      auto length = static_cast<uint32_t>(out.size());
      AudioCodingEncode(handle, bytes + at, static_cast<uint32_t>(std::min(k_block, total - at)), out.data(), &length,
                        "mode=7");
      coded += length;
    }
    AudioCodingFini(handle);
    benchmark::DoNotOptimize(coded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void DirectEncode(benchmark::State &state) {
  const std::vector<int16_t> &pcm = ten_seconds();
  char packet[200];
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    void *encoder = speex_encoder_init(&speex_wb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    spx_int32_t quality = 7;
    spx_int32_t frame = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame);
    size_t coded = 0;
    std::vector<spx_int16_t> samples(static_cast<size_t>(frame));
    // Only whole frames are encoded. At the wideband frame size of 320 samples, the 160000 samples
    // give exactly 500 frames, so none are left over.
    for (size_t at = 0; at + static_cast<size_t>(frame) <= pcm.size(); at += static_cast<size_t>(frame)) {
      // Quality is set again for every frame, so that cost is part of the direct figure.
      speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
      speex_bits_reset(&bits);
      std::copy(pcm.begin() + static_cast<long>(at), pcm.begin() + static_cast<long>(at) + frame, samples.begin());
      speex_encode_int(encoder, samples.data(), &bits);
      // Adds one byte per frame to what libspeex wrote.
      coded += static_cast<size_t>(speex_bits_write(&bits, packet, sizeof packet)) + 1;
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    benchmark::DoNotOptimize(coded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcm.size() * 2));
}

BENCHMARK(EngineEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::runComparing(argc, argv, [](const bench::RatioReporter &reporter) {
    reporter.printRatio("EngineEncode", "EngineEncode", "DirectEncode", "DirectEncode", 1.1, "");
  });
}

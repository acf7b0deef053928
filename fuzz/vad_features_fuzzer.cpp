// Fuzzes the end-point detector's feature stream over any audio: the first byte chooses the
// rate (bit 0), the mode (bit 1: 64-byte records, else 16-byte), the model check (bit 2) and the
// energy method (bits 3-4); the rest is 16-bit samples, appended in blocks whose sizes the bytes
// also choose. Every record is whole, and once the input closes every frame has its record.
// Each input is cut to kMaxFrames frames: every 10 ms frame costs the feature front ends their
// transforms (a millisecond or more under the fuzzer's instrumentation), so inputs of the longest
// length (200 frames at 16 kHz, 400 at 8 kHz) ran a few a second. 64 frames still reach past the
// pitch tracker's 50-frame delay; fewer would run faster but lose every path beyond it. So that
// the end-point decisions stay within reach, bits 5-7 of the first byte, when not all clear,
// shorten the detector's timings (the time-out without speech, the gap between segments, the
// silence that ends speech, the longest speech) to a few frames each, scaled by their value.
#include "speech/engine/vad.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxFrames = 64;

// Timings in milliseconds short enough for a cut input: `scale` 1 to 7.
void shortenTimings(vad_detector *vad, uint32_t scale) {
  vad_set_param(vad, VAD_PARAM_BEGIN_TIMEOUT, 60 * scale);
  vad_set_param(vad, VAD_PARAM_SEGMENT_GAP, 10 * scale);
  vad_set_param(vad, VAD_PARAM_END_TAIL, 20 * scale);
  vad_set_param(vad, VAD_PARAM_MAX_SPEECH, 40 * scale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int rate = (data[0] & 1) != 0 ? 8000 : 16000;
  const int mode = (data[0] & 2) != 0 ? 1 : 2;
  const uint32_t model_check = (data[0] >> 2) & 1;
  const uint32_t energy_method = std::min((data[0] >> 3) & 3, 2);
  const uint32_t timing_scale = data[0] >> 5;
  const size_t block = 1 + static_cast<size_t>(data[1]) * 16;
  data += 2;
  size -= 2;
  const size_t shift = static_cast<size_t>(rate / 100);
  const size_t window = shift * 5;
  std::vector<int16_t> samples(std::min(size / 2, window + (kMaxFrames - 1) * shift));
  if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 2);

  static std::vector<unsigned char> memory(VAD_BLOCK_SIZE);
  vad_block region{memory.data(), memory.size()};
  vad_detector *vad = nullptr;
  if (vad_create(&vad, &region, rate) != 0) __builtin_trap();
  vad_set_param(vad, VAD_PARAM_MODEL_CHECK, model_check);
  vad_set_param(vad, VAD_PARAM_ENERGY_METHOD, energy_method);
  if (timing_scale != 0) shortenTimings(vad, timing_scale);
  vad_reset(vad);
  const size_t record = mode == 1 ? 64 : 16;
  size_t records = 0;
  auto process = [&] {
    const void *out = nullptr;
    int length = 0;
    int status = -1;
    const int result = vad_process(vad, mode, &out, &length, &status);
    if (result != 0 && result != 7 && result != 4) __builtin_trap();
    if (length < 0 || static_cast<size_t>(length) % record != 0 || (length > 0 && out == nullptr)) __builtin_trap();
    records += static_cast<size_t>(length) / record;
  };
  size_t appended = 0;
  for (size_t at = 0; at < samples.size(); at += block) {
    const int count = static_cast<int>(std::min(block, samples.size() - at));
    int level = 0;
    if (vad_append_audio(vad, samples.data() + at, count, &level) != 0) break;
    appended += static_cast<size_t>(count);
    process();
  }
  const bool closed_here = vad_end_input(vad) == 0;
  process();
  const size_t frames = appended < window ? 0 : (appended - window) / shift + 1;
  // An end point closes the input early; otherwise every frame comes out at the close.
  if (closed_here && records != frames) __builtin_trap();
  if (vad_destroy(vad) != 0) __builtin_trap();
  return 0;
}

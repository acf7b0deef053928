// Fuzzes the Speex packet decoder: any byte stream, narrowband or wideband (bit 0 of the first
// byte), into an output of a size the input chooses. The decoder must stop with a code, never
// write past the output, and report no more bytes than whole frames.
#include "speech/engine/audio_coding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool wideband = (data[0] & 1) != 0;
  const uint32_t capacity = static_cast<uint32_t>(data[1]) * 64;
  data += 2;
  size -= 2;

  coding_handle *handle = nullptr;
  if (AudioCodingStart(&handle, wideband ? "speex-wb" : "speex", nullptr) != 0) __builtin_trap();
  std::vector<unsigned char> out(capacity);
  uint32_t length = capacity;
  AudioCodingDecode(handle, data, static_cast<uint32_t>(size), out.data(), &length);
  const uint32_t frame = wideband ? 640 : 320;
  if (length > capacity || length % frame != 0) __builtin_trap();
  AudioCodingFini(handle);
  return 0;
}

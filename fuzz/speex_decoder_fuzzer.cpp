// Fuzzes the Speex packet decoder: any byte stream, narrowband or wideband (bit 0 of the first
// byte), into an output of a size the input chooses. The decoder must stop with a code, never
// write past the output, and report no more bytes than whole frames.
// Random bytes nearly always stop at the first packet: its first five bits name a narrowband mode
// (a wideband flag, then a mode number) and most values are no mode the decoder knows. With bit 1
// of the first byte set, each packet's first byte is made to name a known mode (0 to 8, chosen by
// its own bits), so the search gets past that check to the frames and the stream after them.
#include "speech/engine/audio_coding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Walks the stream's packets (a signed length byte, then the packet) and rewrites each packet's
// first byte: wideband flag clear, a mode number of 0 to 8, its last three bits kept.
void nameKnownModes(std::vector<unsigned char> &stream) {
  for (size_t at = 0; at < stream.size();) {
    const int length = static_cast<signed char>(stream[at]);
    if (length < 1 || static_cast<size_t>(length) > stream.size() - at - 1) return;
    unsigned char &first = stream[at + 1];
    const unsigned mode = ((first >> 3) & 0x0F) % 9;
    first = static_cast<unsigned char>((mode << 3) | (first & 0x07));
    at += static_cast<size_t>(length) + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool wideband = (data[0] & 1) != 0;
  const bool knownModes = (data[0] & 2) != 0;
  const uint32_t capacity = static_cast<uint32_t>(data[1]) * 64;
  std::vector<unsigned char> stream(data + 2, data + size);
  if (knownModes) nameKnownModes(stream);

  coding_handle *handle = nullptr;
  if (AudioCodingStart(&handle, wideband ? "speex-wb" : "speex", nullptr) != 0) __builtin_trap();
  std::vector<unsigned char> out(capacity);
  uint32_t length = capacity;
  AudioCodingDecode(handle, stream.data(), static_cast<uint32_t>(stream.size()), out.data(), &length);
  const uint32_t frame = wideband ? 640 : 320;
  if (length > capacity || length % frame != 0) __builtin_trap();
  AudioCodingFini(handle);
  return 0;
}

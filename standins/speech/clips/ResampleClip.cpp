// Build-time tool: reads a 16-bit mono PCM WAV file (the speech synthesiser writes 22,050 Hz) and
// writes it resampled to 16 kHz with libspeexdsp's resampler, as the recogniser's sample clips.
// Usage: lumora-resample-clip <in.wav> <out.wav>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOutRate = 16000;

// Assembles little-endian bytes: 22 56 00 00 (hex) gives 0x5622 = 22050. Each char passes through
// uint8_t, or a byte from 0x80 up would sign-extend where char is signed, and the top byte is
// widened before its shift to stay out of int's sign bit. The caller must ensure that at + 3 is
// inside the string.
uint32_t read_u32(const std::string &b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

uint16_t read_u16(const std::string &b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Finds the format and data chunks; false when the file is not 16-bit mono PCM.
bool parse_wav(const std::string &b, uint32_t *rate, std::vector<int16_t> *samples) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  bool have_format = false;
  // The bound guarantees a whole 8-byte chunk header before the id and size are read.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = read_u32(b, at + 4);
    const size_t body = at + 8;
    // espeak-ng writes a streaming header whose data size may be left at its maximum.
    const size_t available = std::min<size_t>(size, b.size() - body);
    if (id == "fmt " && available >= 16) {
      if (read_u16(b, body) != 1 || read_u16(b, body + 2) != 1 || read_u16(b, body + 14) != 16) return false;
      *rate = read_u32(b, body + 4);
      have_format = true;
    } else if (id == "data" && have_format) {
      // Counts whole samples, so an odd last byte is dropped. The bytes are copied unswapped,
      // which needs a little-endian host.
      samples->resize(available / 2);
      std::memcpy(samples->data(), b.data() + body, samples->size() * 2);
      return true;
    }
    // RIFF pads odd-sized chunks to an even length, so a 5-byte body moves on by 6.
    at = body + available + (available & 1);
  }
  return false;
}

void put_u32(std::string &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_u16(std::string &b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>(v >> 8));
}

std::string wav_bytes(const std::vector<int16_t> &samples) {
  std::string b = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data header make 36, plus the samples.
  put_u32(b, static_cast<uint32_t>(36 + samples.size() * 2));
  b += "WAVEfmt ";
  put_u32(b, 16);
  put_u16(b, 1);
  put_u16(b, 1);
  put_u32(b, kOutRate);
  put_u32(b, kOutRate * 2);
  put_u16(b, 2);
  put_u16(b, 16);
  b += "data";
  put_u32(b, static_cast<uint32_t>(samples.size() * 2));
  b.append(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <in.wav> <out.wav>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t rate = 0;
  std::vector<int16_t> samples;
  // An input that cannot be opened yields no bytes and ends here too. A zero rate must be caught
  // before the division that sizes the output.
  if (!parse_wav(bytes, &rate, &samples) || rate == 0) {
    std::fprintf(stderr, "%s: not a 16-bit mono PCM WAV file\n", argv[1]);
    return 1;
  }
  int error = 0;
  SpeexResamplerState *resampler = speex_resampler_init(1, rate, kOutRate, 8, &error);
  if (resampler == nullptr) {
    std::fprintf(stderr, "resampler: %s\n", speex_resampler_strerror(error));
    return 1;
  }
  // One second at 22,050 Hz needs 22050 * 16000 / 22050 = 16000 samples; the 64 are headroom.
  std::vector<int16_t> out(samples.size() * kOutRate / rate + 64);
  spx_uint32_t in_count = static_cast<spx_uint32_t>(samples.size());
  spx_uint32_t out_count = static_cast<spx_uint32_t>(out.size());
  // Both counts go in as capacities and come back as samples consumed and written, hence the
  // resize to out_count.
  speex_resampler_process_int(resampler, 0, samples.data(), &in_count, out.data(), &out_count);
  speex_resampler_destroy(resampler);
  out.resize(out_count);
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  const std::string wav = wav_bytes(out);
  file.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  return file ? 0 : 1;
}

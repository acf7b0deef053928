/*
 * Writes and reads the fixed 44-byte header through two little-endian helpers, so the result does
 * not depend on the machine's byte order. The order of the writer's fields and the offsets of the
 * reader describe the same layout and have to change together.
 */
#include "speech/frontend/audio/WavFormat.h"

namespace {

void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t readLe(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Goes from the highest byte down: the bytes 80 3E (hex) give 3E, then 3E80, which is 16000. The
  // unsigned cast keeps bytes from 80 up from being sign-extended.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::string wavHeader(std::uint32_t sampleRate, std::uint32_t dataBytes) {
  std::string h = "RIFF";
  // 36 is the 44 header bytes less the 8 taken by the tag and this size field: 1000 data bytes
  // give 1036.
  putLe(h, dataBytes == kWavUnknownLength ? 0 : 36 + dataBytes, 4);
  h += "WAVEfmt ";
  putLe(h, 16, 4);
  putLe(h, 1, 2);  // PCM
  putLe(h, 1, 2);  // mono
  putLe(h, sampleRate, 4);
  putLe(h, sampleRate * 16 / 8, 4);
  putLe(h, 2, 2);   // block align
  putLe(h, 16, 2);  // bits
  h += "data";
  putLe(h, dataBytes, 4);
  return h;
}

std::optional<WavFormat> parseWavHeader(std::string_view h) {
  // Every fixed offset read below relies on this length check.
  if (h.size() < kWavHeaderBytes) return std::nullopt;
  if (h.substr(0, 4) != "RIFF" || h.substr(8, 8) != "WAVEfmt " || h.substr(36, 4) != "data") return std::nullopt;
  if (readLe(h, 16, 4) != 16 || readLe(h, 20, 2) != 1) return std::nullopt;
  WavFormat f;
  f.channels = static_cast<std::uint16_t>(readLe(h, 22, 2));
  f.sampleRate = readLe(h, 24, 4);
  f.bitsPerSample = static_cast<std::uint16_t>(readLe(h, 34, 2));
  f.dataBytes = readLe(h, 40, 4);
  if (f.channels == 0 || f.sampleRate == 0 || f.bitsPerSample != 16) return std::nullopt;
  return f;
}

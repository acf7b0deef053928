#pragma once
// Sound for the tests of the wav input: a mono 16-bit PCM WAV file of a square wave.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Writes `seconds` of a square wave at `amplitude` (0..1) and `rate` Hz to `path`; returns the path.
inline std::string writeWav(const std::filesystem::path& path, double seconds, double amplitude, int rate = 16000) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(std::lround((i / 20 % 2 ? 1 : -1) * amplitude * 32767));
    data.push_back(static_cast<char>(s & 0xff));
    data.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return out;
  };
  std::ofstream out(path, std::ios::binary);
  out << "RIFF" << le(36 + static_cast<std::uint32_t>(data.size()), 4) << "WAVE"
      << "fmt " << le(16, 4) << le(1, 2) << le(1, 2) << le(static_cast<std::uint32_t>(rate), 4)
      << le(static_cast<std::uint32_t>(rate) * 2, 4) << le(2, 2) << le(16, 2) << "data"
      << le(static_cast<std::uint32_t>(data.size()), 4) << data;
  return path.string();
}

}  // namespace testsupport

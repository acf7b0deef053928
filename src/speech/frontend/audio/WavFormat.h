#pragma once
// The one audio file layout the players read and write: a 44-byte RIFF/WAVE header (one "fmt "
// chunk, one "data" chunk) followed by 16-bit little-endian PCM. Pure functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct WavFormat {
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t dataBytes = 0;  // as the header states it (0xFFFFFFFF: a stream of unknown length)
};

constexpr std::size_t kWavHeaderBytes = 44;
constexpr std::uint32_t kWavUnknownLength = 0xFFFFFFFF;

// The header for mono 16-bit PCM. With kWavUnknownLength the RIFF size is 0 (a stream).
std::string wavHeader(std::uint32_t sampleRate, std::uint32_t dataBytes);
// The format of a 44-byte header; nullopt unless it is linear PCM in the layout above.
std::optional<WavFormat> parseWavHeader(std::string_view header);

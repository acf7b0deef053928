/*
 * Draws a string of digits as blocky glyphs into an 8-bit grey bitmap, deflates it with zlib and
 * wraps it in the three PNG chunks IHDR, IDAT and IEND. No state is kept, so the same digits give
 * the same picture.
 */
#include "recipe/CaptchaPicture.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace standins::recipe {

namespace {

// 3 x 5 digit glyphs, one row per 3 bits.
constexpr std::uint16_t kGlyphs[10] = {0x7b6f, 0x2c97, 0x73e7, 0x72cf, 0x5bc9, 0x79cf, 0x79ef, 0x7249, 0x7bef, 0x7bcf};
constexpr int kScale = 4;

// Most significant byte first, the order PNG uses for its lengths, sizes and checksums.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined `body`.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

std::string captchaPng(const std::string& digits) {
  // Each digit takes three cells and a gap, plus one margin cell: four digits give 17 cells, 68
  // pixels.
  const int width = (static_cast<int>(digits.size()) * 4 + 1) * kScale;
  const int height = 7 * kScale;
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const int cellX = x / kScale - 1, cellY = y / kScale - 1;
      bool ink = false;
      if (cellX >= 0 && cellY >= 0 && cellY < 5 && cellX % 4 < 3) {
        const std::size_t index = static_cast<std::size_t>(cellX / 4);
        if (index < digits.size() && digits[index] >= '0' && digits[index] <= '9') {
          const std::uint16_t glyph = kGlyphs[digits[index] - '0'];
          // Bit 14 is the top left cell and bit 0 the bottom right.
          ink = (glyph >> ((4 - cellY) * 3 + (2 - cellX % 4))) & 1;
        }
      }
      raw.push_back(static_cast<char>(ink ? 40 : 235));
    }
  }
  uLongf packedSize = compressBound(raw.size());
  std::vector<Bytef> packed(packedSize);
  // Replaces the upper bound in `packedSize` with the real length, which IDAT needs.
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes.
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
  chunk(png, "IEND", "");
  return png;
}

}  // namespace standins::recipe

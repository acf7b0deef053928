/*
 * Draws a 40 x 40 picture and packs it as a PNG, with zlib doing the compression and the
 * checksums. The id decides only the ground colour; the figure's shape is fixed. Raw rows are
 * built first, deflated in one go, then wrapped in chunks behind the PNG signature.
 */
#include "common/AvatarPicture.h"

#include <zlib.h>

#include <cstdint>

namespace standins {
namespace {

constexpr int kSize = 40;

struct Rgb {
  unsigned char r, g, b;
};

// High byte first, the order PNG uses: 40 becomes 00 00 00 28.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length counts the data alone, but the CRC covers the type as well, so the two are joined
// before it is taken.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A muted colour of the id's hue (FNV-1a of the id picks one of twelve).
Rgb groundOf(const std::string& id) {
  static constexpr Rgb kGrounds[] = {{231, 143, 119}, {236, 178, 96},  {214, 200, 98},  {150, 196, 110},
                                     {102, 186, 150}, {95, 182, 196},  {110, 154, 214}, {140, 130, 210},
                                     {182, 122, 196}, {214, 118, 160}, {170, 150, 120}, {128, 160, 150}};
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
  return kGrounds[hash % (sizeof kGrounds / sizeof kGrounds[0])];
}

// Whether the pixel lies in the figure: a round head over the curve of the shoulders.
bool inFigure(int x, int y) {
  // Pixels are tested at their centres, hence the 0.5. The head is a circle of radius 7.2 about
  // (20, 15.2) and the shoulders' ellipse tops out at 24, so rows 22 and 23 stay ground between
  // them.
  const double cx = kSize / 2.0, px = x + 0.5, py = y + 0.5;
  const double headX = px - cx, headY = py - kSize * 0.38;
  if (headX * headX + headY * headY <= (kSize * 0.18) * (kSize * 0.18)) return true;
  const double bodyX = (px - cx) / (kSize * 0.36), bodyY = (py - kSize * 1.02) / (kSize * 0.42);
  return bodyX * bodyX + bodyY * bodyY <= 1.0;
}

}  // namespace

std::string avatarPng(const std::string& id) {
  const Rgb ground = groundOf(id);
  const Rgb figure{250, 248, 244};
  std::string raw;
  for (int y = 0; y < kSize; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < kSize; ++x) {
      const Rgb& c = inFigure(x, y) ? figure : ground;
      raw.push_back(static_cast<char>(c.r));
      raw.push_back(static_cast<char>(c.g));
      raw.push_back(static_cast<char>(c.b));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK)
    return {};
  // compress() has lowered packedSize from the bound to the bytes it wrote.
  packed.resize(packedSize);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, kSize);
  put32(header, kSize);
  // The explicit length keeps the literal's zero bytes.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace standins

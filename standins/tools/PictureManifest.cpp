// Writes the list of sample pictures the recipe stand-in's data names, in the app package's picture
// manifest form (see resources/tools/PackagePictures.cpp), one food photo per line:
//   <file> <width> <height> photo <colour1> <colour2> <caption>
// Each picture's hue seeds its two tones, so the pictures of one recipe look related.

#include <cmath>
#include <cstdio>

#include "recipe/SampleData.h"

namespace {

// "RRGGBB" of a colour given as hue (degrees), saturation and value (0..1).
void hexOfHsv(int hue, double saturation, double value, char (&out)[7]) {
  const double h = (hue % 360) / 60.0;
  const double c = value * saturation;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  const double m = value - c;
  auto byte = [m](double v) { return static_cast<unsigned>(std::lround((v + m) * 255)); };
  std::snprintf(out, sizeof out, "%02X%02X%02X", byte(r) & 0xffu, byte(g) & 0xffu, byte(b) & 0xffu);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora-standin-manifest OUTPUT\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  for (const auto& p : standins::recipe::pictureManifest(standins::recipe::sampleData())) {
    char tone1[7], tone2[7];
    hexOfHsv(p.hue, 0.55, 0.95, tone1);
    hexOfHsv(p.hue + 30, 0.65, 0.80, tone2);
    std::fprintf(out, "%s %d %d photo %s %s %s\n", p.file.c_str(), p.width, p.height, tone1, tone2, p.caption.c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

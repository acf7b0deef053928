// Writes the list of sample pictures the recipe stand-in's data names, one per line:
//   <file> <width> <height> <hue> <caption>
// for the picture generator to draw at build time.

#include <cstdio>

#include "recipe/SampleData.h"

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
    for (const auto& p : standins::recipe::pictureManifest(standins::recipe::sampleData()))
        std::fprintf(out, "%s %d %d %d %s\n", p.file.c_str(), p.width, p.height, p.hue, p.caption.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}

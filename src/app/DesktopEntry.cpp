// lumora-desktop-entry EXEC OUT: writes the app's desktop entry for the program installed at EXEC.

#include <cstdio>

#include "app/AppPackage.h"
#include "kit/Files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumora-desktop-entry EXEC OUT\n");
    return 2;
  }
  auto written = kit::files::writeAtomically(argv[2], app::desktopEntry(argv[1]), 0644);
  if (!written) {
    std::fprintf(stderr, "lumora-desktop-entry: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}

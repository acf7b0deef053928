// The avatar half of FileStreame.h: writing a friend's picture (the rest reads and writes plain
// files, which the fuzz target runs without the picture codecs).

#include "kit/Files.h"
#include "partners/tencent-weibo/composer/FileStreame.h"

namespace FileStreame {

bool saveHeadToFile(const kit::Image& image, const Path& path) {
  if (image.isNull() || path.empty()) return false;
  (void)kit::files::remove(path);
  const Path scratchFolder = getHeadDirectory() / "cache";
  if (!createDirectoryWithPath(scratchFolder)) return false;
  const Path scratch = scratchFolder / "temp.jpg";
  (void)kit::files::remove(scratch);
  auto bytes = path.extension() == ".png" ? image.encodePng() : image.encodeJpeg(0);
  if (!bytes || bytes->empty()) return false;
  if (!kit::files::writeAtomically(scratch, *bytes, 0644) || !kit::files::move(scratch, path)) {
    (void)kit::files::remove(scratch);
    return false;
  }
  return true;
}

}  // namespace FileStreame

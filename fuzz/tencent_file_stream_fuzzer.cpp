// The Tencent Weibo composer's per-user files (FileStreame): a cached list file of any content read
// back as an array, and the file names made from server-given user names and avatar addresses,
// which must stay one plain name inside their folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/Files.h"
#include "QuietLogs.h"
#include "partners/tencent-weibo/TCWBText.h"
#include "partners/tencent-weibo/composer/FileStreame.h"

namespace {

// One file per fuzzing process, rewritten for each input and removed when the process ends.
const std::filesystem::path& scratchFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lumora-fuzz-file-stream-" + std::to_string(::getpid()) + ".plist");
  // Registered after the path is made, so it runs before the path is destroyed.
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(scratchFile(), ignored);
    });
    return true;
  }();
  (void)removedAtExit;
  return path;
}

bool isOnePlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (kit::files::writeAtomically(scratchFile(), bytes, 0600)) {
    const kit::Array items = FileStreame::readArray(scratchFile());
    for (const kit::Value& item : items) (void)item.toJson();
  }
  if (!isOnePlainName(tcwbSafeFileName(bytes))) __builtin_trap();
  const std::string head = FileStreame::getHeadName(bytes);
  if (!head.empty() && !isOnePlainName(head)) __builtin_trap();
  return 0;
}

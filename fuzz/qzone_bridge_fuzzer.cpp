// What the QQ Zone app hands back: an answer URL (up to the first newline) and a board item (the
// rest), read as the bridge reads them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/KeyedArchive.h"
#include "QuietLogs.h"
#include "partners/qq-connect/QZoneBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietLogs();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string url = input.substr(0, newline);
  const std::string item = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  if (auto parts = parseQZoneUrl(url)) {
    for (const std::string& segment : parts->segments)
      if (segment.empty() || segment.find('/') != std::string::npos) __builtin_trap();
  }
  if (auto map = decodeQZoneBoardItem(item)) {
    // A map that decoded archives again and reads back the same.
    auto again = decodeQZoneBoardItem(kit::archiveToBytes(kit::Value(*map)));
    if (!again || !(kit::Value(*again) == kit::Value(*map))) __builtin_trap();
  }
  return 0;
}

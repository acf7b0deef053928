// Binary property lists as WeChat (or anything else) leaves them on the shared boards: whatever
// the reader accepts must write, read back and write again to the same bytes (bytes, not values,
// are compared, so that a NaN read from the input compares equal to itself).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "partners/wechat/BinaryPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto value = wechat::plist::read(bytes);
  if (!value) return 0;
  auto written = wechat::plist::write(*value);
  if (!written) return 0;  // a value the writer refuses (nesting at the reader's limit)
  auto again = wechat::plist::read(*written);
  if (!again) __builtin_trap();
  auto rewritten = wechat::plist::write(*again);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}

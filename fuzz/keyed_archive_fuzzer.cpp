// Fuzzes keyed archive files (the shopping list's recipe records): reading any bytes must fail
// cleanly or give a value that archives and reads back to the same value.
#include "kit/KeyedArchive.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  for (const char *rootKey : {kit::kDefaultArchiveRootKey, "cookbook"}) {
    auto value = kit::unarchiveFromBytes(bytes, rootKey);
    if (!value) continue;
    auto again = kit::unarchiveFromBytes(kit::archiveToBytes(*value, rootKey), rootKey);
    if (!again || !(*again == *value)) __builtin_trap();
  }
  return 0;
}

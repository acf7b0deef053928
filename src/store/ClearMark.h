#pragma once
// The mark of a clear under way: Documents/"<folder>.clearing", the ids of every entry the user's
// clear ("清空", "清空所有") takes, written in one atomic step before any entry is touched. Its
// entries are then marked one by one (CookItemArchive::markForRemoval) and the file goes; a kill
// before that leaves it for the next launch, which marks what it names, so that a clear cut short
// is finished for every entry, never for some only.

#include "kit/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace clearMark {

kit::Result<void> write(const char* folder, const std::vector<std::string>& ids);
// The ids of a clear a kill cut short; nullopt when no clear is under way; an error when that
// cannot be told or the file does not read.
kit::Result<std::optional<std::vector<std::string>>> read(const char* folder);
kit::Result<void> remove(const char* folder);

}  // namespace clearMark

#pragma once
// A file in Documents that holds a set of entry ids, written whole in one atomic step: the marks
// of the user's removals that the next launch must finish (store/ClearMark.h,
// store/RemovedEntries.h), Documents/"<folder><suffix>". Ids are plain file names, which hold no
// NUL byte: one ends each id.
//
// One that does not read (empty, garbage) is damage whose ids are unknown: read as ids it would
// finish removals the user never asked for, read as none forget those asked for, and left where it
// is it would refuse every later add to its store for good. So it is set aside beside itself as
// "<file>.damaged" (kept for whoever looks into it, never read again), logged and named for the
// launch's alert once, and the store goes on without it. What it may have named is kept out of the
// store for as long as the copy is kept beside it (setAsideCopies, rowsAndRecords::aMarkWasSetAside).

#include "kit/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace idListFile {

// Documents/"<folder><suffix>".
std::filesystem::path pathOf(const char* folder, const char* suffix);
kit::Result<void> write(const char* folder, const char* suffix, const std::vector<std::string>& ids);
// The ids in the file; nullopt when it is not there, or was set aside now as damaged; an error
// when that cannot be told or the damaged file cannot be set aside: one the app wrote names at
// least one id, each a plain file name ended by its NUL.
kit::Result<std::optional<std::vector<std::string>>> read(const char* folder, const char* suffix);
// Writes the file without `ids` (removes it when nothing is left); nothing is written when it
// names none of them.
kit::Result<void> without(const char* folder, const char* suffix, const std::vector<std::string>& ids);
// The names of the copies of the store's file set aside as damaged, which stay beside it for good;
// empty when it never was.
kit::Result<std::vector<std::string>> setAsideCopies(const char* folder, const char* suffix);

}  // namespace idListFile

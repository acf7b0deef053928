#pragma once
// A file in Documents that holds a set of entry ids, written whole in one atomic step: the marks
// of the user's removals that the next launch must finish (store/ClearMark.h,
// store/RemovedEntries.h). Ids are plain file names, which hold no NUL byte: one ends each id.

#include "kit/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace idListFile {

// Documents/"<folder><suffix>".
std::filesystem::path pathOf(const char* folder, const char* suffix);
kit::Result<void> write(const std::filesystem::path& path, const std::vector<std::string>& ids);
// The ids in the file; nullopt when it is not there; an error when that cannot be told or the file
// does not read: one the app wrote names at least one id, each a plain file name ended by its NUL.
kit::Result<std::optional<std::vector<std::string>>> read(const std::filesystem::path& path);
// Writes the file without `ids` (removes it when nothing is left); nothing is written when it
// names none of them.
kit::Result<void> without(const std::filesystem::path& path, const std::vector<std::string>& ids);

}  // namespace idListFile

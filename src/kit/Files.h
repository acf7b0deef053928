#pragma once
// File helpers. All report failures as kit::Error; none throws.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Result.h"

namespace kit::files {

bool exists(const std::filesystem::path& path);
bool isDirectory(const std::filesystem::path& path);

Result<std::string> readAll(const std::filesystem::path& path);
// Writes to a temporary file beside the target, flushes it and renames it over the target, so
// readers see the old or the new content, never a mix. Makes missing parent folders.
// `mode` is the new file's permission bits (0600 for secrets: never readable by others, not even
// for a moment).
Result<void> writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);
Result<void> append(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder with every missing intermediate folder; an existing folder is fine.
Result<void> createDirectories(const std::filesystem::path& path);
// Names (not paths) of the entries of a folder, sorted.
Result<std::vector<std::string>> list(const std::filesystem::path& folder);
Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file or a whole folder; a missing path is fine.
Result<void> remove(const std::filesystem::path& path);
// Size in bytes of a file, or the sum of the files below a folder.
Result<std::uint64_t> size(const std::filesystem::path& path);

}  // namespace kit::files

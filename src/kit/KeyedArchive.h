#pragma once
// Keyed archive files: a self-describing file holding one Value under a root key, the counterpart of
// archiving an object graph to a file. The format is JSON:
//   {"$archiver": "kit.KeyedArchive", "$version": 1, "$top": {"<root key>": <value>}}
// Records turn themselves into a Value (usually a Dictionary) and back.

#include <filesystem>
#include <string>

#include "kit/Result.h"
#include "kit/Value.h"

namespace kit {

inline constexpr const char* kDefaultArchiveRootKey = "root";

// Written atomically.
Result<void> archiveToFile(const std::filesystem::path& path, const Value& root,
                           const std::string& rootKey = kDefaultArchiveRootKey);
// NotFound when the file is missing, Parse when it is not an archive or lacks the root key.
Result<Value> unarchiveFromFile(const std::filesystem::path& path, const std::string& rootKey = kDefaultArchiveRootKey);

// The same as bytes in memory.
std::string archiveToBytes(const Value& root, const std::string& rootKey = kDefaultArchiveRootKey);
Result<Value> unarchiveFromBytes(std::string_view bytes, const std::string& rootKey = kDefaultArchiveRootKey);

}  // namespace kit

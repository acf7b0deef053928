#pragma once
// Recipe records kept as keyed archive files, one per recipe id, under Documents/"favorite"
// (favourites) and Documents/"list" (the shopping list). The root key is "cookItemKey" and the
// fields are stored under their own names, so files stay readable as the record grows.
//
// A recipe id becomes a file name, so only a plain name is accepted (see PlainFileName.h): any other
// id is refused like an empty one.

#include "kit/Result.h"
#include "kit/Value.h"
#include "model/CookItem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace CookItemArchive {

inline constexpr const char* kRootKey = "cookItemKey";
inline constexpr const char* kFavoriteFolder = "favorite";
inline constexpr const char* kListFolder = "list";

// The record as a keyed value and back. Decoding fails (Parse) when a field has the wrong kind.
kit::Value encodeCookItem(const CookItem& item);
kit::Result<CookItem> decodeCookItem(const kit::Value& value);

// Documents/folder/id, creating Documents/folder when missing; nullopt for an id that is not a
// plain file name.
std::optional<std::filesystem::path> writablePathFrom(const std::string& folder, const std::string& cookbookId);

// Writes atomically; a failed write leaves the earlier file. Logs "write to <path> error !" on failure.
bool encodeCookItemToPath(const CookItem& item, const std::filesystem::path& path);
// nullopt when the file is missing (printed as "<path>\nfile not exist \n") or not a recipe archive.
std::optional<CookItem> decodeCookItemFromPath(const std::filesystem::path& path);

// Favourites: store refuses a record without a usable cbId ("not a cookitem"); restore and delete
// refuse such an id with "bad cbID"; delete of a missing file logs "<id> file Not found to delete".
bool storeCookItemToFavoriteWithCookItem(const CookItem& item);
bool deleteCookItemFromFavoriteWithCookID(const std::string& cookId);
std::optional<CookItem> restoreCookItemFromFavoriteWithCookID(const std::string& cookId);

// The same on the shopping list.
bool storeCookItemToListWithCookItem(const CookItem& item);
std::optional<CookItem> restoreCookItemFromListWithCookID(const std::string& cookId);
bool deleteCookItemFromListWithCookID(const std::string& cookId);
// Whether the list holds an archive file for this id (false for an id that cannot name one), so that
// a caller can tell a record that is gone from one it could not read.
bool hasListArchiveWithCookID(const std::string& cookId);

// Archive files read so far in this process (successfully or not). Benchmarks and tests use it to
// show that a screen reads each archive once.
std::size_t archiveReadCount();

// Removes every file in Documents/"list"; the result of the last removal, false when there was none.
bool deleteAllCookItemFromList();

// Whether Documents/folder/id exists (false for an id that cannot name one).
bool hasArchive(const char* folder, const std::string& cookId);

// What a store's start-up uses to keep its rows and their records paired.
//
// The records in Documents/folder that read back, the oldest written first: a store whose rows
// were lost gets them back from these. Temporary files and unreadable archives are skipped.
std::vector<CookItem> readableRecordsOldestFirst(const char* folder);
// The ids that have a record in Documents/folder (temporary files left out); an empty set for a
// folder not made yet, nullopt when it cannot be listed.
std::optional<std::unordered_set<std::string>> recordIds(const char* folder);
// Removes the records in Documents/folder whose id is not in `listed` (a kill came between writing
// the record and its row, or between deleting the row and the record), and the temporary files of
// writers that are gone. False when the folder could not be listed. Only a table that was there
// before this launch may say which records have no row: a new one knows only those that read back.
bool removeRecordsWithoutRow(const char* folder, const std::unordered_set<std::string>& listed);
// Removes only the temporary files of writers that are gone from Documents/folder.
void removeUnfinishedWrites(const char* folder);

}  // namespace CookItemArchive

#pragma once
// Recipe records kept as keyed archive files, one per recipe id, under Documents/"favorite"
// (favourites) and Documents/"list" (the shopping list). The root key is "cookItemKey" and the
// fields are stored under their own names, so files stay readable as the record grows.
//
// A recipe id becomes a file name, so only a plain name is accepted (see PlainFileName.h): any other
// id is refused like an empty one.

#include "kit/Files.h"
#include "kit/Result.h"
#include "kit/Value.h"
#include "model/CookItem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
// The record in Documents/folder/name, which must name its own file: NotFound when it is not there,
// Io when it cannot be read, Parse when it does not decode (damaged, or the record of another id).
kit::Result<CookItem> readRecord(const char* folder, const std::string& name);

// Favourites: store refuses a record without a usable cbId ("not a cookitem"); restore and delete
// refuse such an id with "bad cbID"; delete of a missing file logs "<id> file Not found to delete".
bool storeCookItemToFavoriteWithCookItem(const CookItem& item);
bool deleteCookItemFromFavoriteWithCookID(const std::string& cookId);
std::optional<CookItem> restoreCookItemFromFavoriteWithCookID(const std::string& cookId);

// The same on the shopping list.
bool storeCookItemToListWithCookItem(const CookItem& item);
std::optional<CookItem> restoreCookItemFromListWithCookID(const std::string& cookId);
bool deleteCookItemFromListWithCookID(const std::string& cookId);

// Archive files read so far in this process (successfully or not). Benchmarks and tests use it to
// show that a screen reads each archive once.
std::size_t archiveReadCount();

// Removes every file in Documents/"list"; the result of the last removal, false when there was none.
bool deleteAllCookItemFromList();

// Whether Documents/folder/id is there, so that a caller can tell a record that is gone from one it
// could not read: an error when that cannot be told (the folder away, a link whose target is gone,
// no right to look) or the id cannot name a record. Only Absent is ground for removing its row.
kit::Result<kit::files::Presence> archivePresence(const char* folder, const std::string& cookId);
// Whether an archive may be there before it is written, so that an add whose row fails takes back
// only an archive it made: false when surely not (its folder not made yet included), true when that
// cannot be told.
bool mayHaveArchive(const char* folder, const std::string& cookId);

// What a store's start-up uses to keep its rows and their records paired.
//
// The records in Documents/folder that read back, the oldest written first: a store whose rows
// were lost gets them back from these. A record that does not decode is set aside beside the others
// (setAsideDamaged), so that the table made from these is no word on it; temporary files and
// records that cannot be read now (an I/O error) are skipped. Empty when the folder was never made;
// an error when it is there but cannot be listed (a link whose target is gone, no right to read):
// a table made then would hold none of its records.
kit::Result<std::vector<CookItem>> readableRecordsOldestFirst(const char* folder);
// The ids that have a record in Documents/folder (temporary files left out).
// An error when the folder cannot be listed, missing as a whole included: that tells nothing of
// which rows have their record.
kit::Result<std::unordered_set<std::string>> recordIds(const char* folder);
// Removes the records in Documents/folder whose id is not in `listed` (a kill came between writing
// the record and its row, or between deleting the row and the record), and the temporary files of
// writers that are gone. Such a record that does not decode is set aside instead, one that cannot
// be read now is left. False when the folder could not be listed. Only a table that was there
// before this launch may say which records have no row: a new one knows only those that read back.
bool removeRecordsWithoutRow(const char* folder, const std::unordered_set<std::string>& listed);
// Renames Documents/folder/name to "<name>.damaged" ("<name>.damaged-2", ... when that is taken),
// so that it is kept for inspection and no pass reads it as a record again; logged once, with `why`.
bool setAsideDamaged(const char* folder, const std::string& name, const std::string& why);
// Whether a name in a records folder is one setAsideDamaged gave.
bool isSetAside(std::string_view name);
// Removes only the temporary files of writers that are gone from Documents/folder.
void removeUnfinishedWrites(const char* folder);

}  // namespace CookItemArchive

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
// What the launch's alert calls the store of a records folder ("收藏", "购物清单").
const char* storeNameOf(const char* folder);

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

// Whether Documents/folder/id is there, so that a caller can tell a record that is gone from one it
// could not read: an error when that cannot be told (the folder away, a link whose target is gone,
// no right to look) or the id cannot name a record. Neither is ground for removing its row: only
// the user removes an entry.
kit::Result<kit::files::Presence> archivePresence(const char* folder, const std::string& cookId);
// Whether Documents/folder is surely not there: a records folder away as a whole (moved, on a drive
// not mounted), which no removal can be made in while its entries are listed. False when it is
// there or that cannot be told.
bool recordsFolderAway(const char* folder);
// Whether a record is there before it is written over, so that a write never lands on a record it
// could not know of: Absent when its folder was read and it is not there, or when the folder itself
// is surely not there yet (a first add); an error when that cannot be told (a link whose target is
// gone, no right to look, the folder missing while Documents cannot be read) or the id cannot name
// a record.
kit::Result<kit::files::Presence> recordState(const char* folder, const std::string& cookId);

// What a store's start-up uses to keep its rows and their records paired (store/RowsAndRecords.h).
//
// The records in Documents/folder that read back, the oldest written first: a store whose rows
// were lost gets them back from these. A record that does not decode is set aside beside the others
// (setAsideDamaged), so that no pass reads it as a record again; temporary files, removal marks and
// records that cannot be read now (an I/O error) are skipped, the last logged and the store noted
// as unreadable for the launch's alert (store/DamagedStores.h): they stay, and come back as entries
// at the first launch that reads them. Empty when the folder is not there; an error when it is
// there but cannot be listed (a link whose target is gone, no right to read).
kit::Result<std::vector<CookItem>> readableRecordsOldestFirst(const char* folder);
// The same for the records whose id is not in `listed`: the records without their row.
kit::Result<std::vector<CookItem>> recordsWithoutRow(const char* folder, const std::unordered_set<std::string>& listed);
// Whether the records in Documents/folder can be listed, found without listing them (a launch asks
// before its first frame): an error when the folder is there but cannot be read (a link whose
// target is gone, no right to read); fine when it is not there at all.
kit::Result<void> recordsReadable(const char* folder);
// The names of the records in Documents/folder whose id is not in `listed`, the newest written
// first (of those written at the same moment, the one listed later first): what a table being made
// again still lacks, for readRecordsNamed to read a few at a time. Empty when the folder is not
// there; an error when it is there but cannot be listed.
kit::Result<std::vector<std::string>> namesWithoutRowNewestFirst(const char* folder,
                                                                 const std::unordered_set<std::string>& listed);
// The records of `names` that read back, in that order, each read as recordsWithoutRow reads it (one
// that does not decode set aside, one that cannot be read now kept, logged, and the store noted as
// unreadable for the launch's alert).
std::vector<CookItem> readRecordsNamed(const char* folder, const std::vector<std::string>& names);
// The ids that have a record in Documents/folder (temporary files, set-aside records and removal
// marks left out). An error when the folder cannot be listed, missing as a whole included.
kit::Result<std::unordered_set<std::string>> recordIds(const char* folder);

// A removal the user asked for is marked before it begins: the record is renamed to its mark
// (removalMarkName), then its row goes, then the marked file. A kill at any point leaves a mark the
// next launch finishes, so no launch takes the record back in as one without its row.
//
// True when the record was renamed to its mark; false when it is surely not there (nothing to
// mark); an error when that cannot be told (its folder away, no right to look) or it cannot be
// renamed: then nothing may be removed.
kit::Result<bool> markForRemoval(const char* folder, const std::string& cookId);
// Takes a mark back (the row could not be deleted, so the entry stays whole).
bool unmarkRemoval(const char* folder, const std::string& cookId);
// Removes the marked file: the removal's last step.
bool removeMarked(const char* folder, const std::string& cookId);
// The same for a mark found by its name (removalMarks).
bool removeMarkNamed(const char* folder, const std::string& markName);
// The name of the record's mark: "<id>.removing", or, for an id too long for that to fit a file
// name, the id's first bytes, "~", a digest of the whole id and ".removing" (idOfRemovalMark).
std::string removalMarkName(const std::string& cookId);
// The id whose mark `markName` is: the one of `candidates` (the ids with a row) whose long mark it
// is, else its stem; nullopt when it is no mark.
std::optional<std::string> idOfRemovalMark(const std::string& markName, const std::vector<std::string>& candidates);
// Whether the mark may be a long id's (cut to fit, with its digest): only such a mark needs the ids
// with a row to be told apart, so that a pass over thousands of marks reads the rows only for those.
bool mayBeLongIdsMark(std::string_view markName);
// The names of the removal marks in Documents/folder; empty when the folder is not there.
kit::Result<std::vector<std::string>> removalMarks(const char* folder);
// Whether a name in a records folder is a removal mark.
bool isRemovalMark(std::string_view name);

// Renames Documents/folder/name to "<name>.damaged" ("<name>.damaged-2", ... when that is taken),
// so that it is kept for inspection and no pass reads it as a record again; logged once, with `why`.
bool setAsideDamaged(const char* folder, const std::string& name, const std::string& why);
// Whether a name in a records folder is one setAsideDamaged gave.
bool isSetAside(std::string_view name);
// Removes only the temporary files of writers that are gone from Documents/folder.
void removeUnfinishedWrites(const char* folder);

}  // namespace CookItemArchive

#pragma once
// The shopping-list store: a row (id, name) per recipe in Documents/"cookbook.db" plus the recipe's
// whole record as an archive in Documents/"list" (CookItemArchive): the record is written first and
// the row last when adding; a removal is marked first (store/RowsAndRecords.h), so that one a kill
// cuts short is finished at the next start, never undone. Each operation opens its own connection;
// values are bound as parameters.

#include "model/CookItem.h"
#include "store/LaterStartUpPasses.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CookbookDBTools {
 public:
  // Documents/"cookbook.db", with its table made first when the file or the table is missing
  // (printing "创建成功 " or "创建失败 "). A table made then gets a row for each record in
  // Documents/"list" that reads back, in the same transaction.
  static std::filesystem::path dbPath();
  // At launch, before any screen reads the list: a damaged file (or a folder in its place) is set
  // aside (the user is told once, store/DamagedStores.h); the removals a kill cut short are
  // finished, the temporary files of a write cut short removed, and each record without its row is
  // taken back in. A list whose table is made now (its file missing, empty or damaged) is made
  // from the records that read back; one that cannot be read now stays and comes back at the first
  // launch that reads it. No table is made while the records' folder is there but cannot be listed.
  // No row and no record is removed on the word of the other side.
  static void create_list_db();
  // The same at a launch: only the file is opened (its table made, empty, when missing) before the
  // first frame; the rest, which reads every row or record, is handed back as the list's pass for a
  // worker after that frame (store/LaterStartUpPasses.h, store/TableRebuild.h). Empty when the file
  // did not open or no table could be made.
  static laterStartUpPasses::Pass openListAtLaunch();
  // True when both the row and the archive were written. A record whose id cannot name an archive
  // is refused before anything is written, and so is one whose list cannot say whether it is on it
  // or whose archive cannot be looked for or read: nothing is written over what may be the user's
  // ticks. When the row cannot be written an archive written only now is taken back, so the two
  // never disagree. A recipe already on the list keeps its one row (and its place); its archive is
  // written again with the ticks it held.
  static bool addCookItemToListDB(const CookItem& item);
  // Writes the entry's archive with its ticks (doneList). False, with nothing written, when the
  // list cannot say that the entry is on it and its archive there, or the archive cannot be written
  // (a full disk).
  static bool saveTicks(const CookItem& item);
  // The user's removal: marks the recipe's archive, removes every row of the recipe, then the
  // archive; true when the recipe is off the list. False, with the entry whole, when its archive
  // cannot be marked (its folder cannot be looked in) or its rows cannot be deleted.
  static bool deleteCookItemFromListDB(const CookItem& item);
  // The user's press on a recipe's list button: the recipe put on the list (`onList`) or taken off,
  // decided under the store's lock against what the list holds then, so that a press queued behind
  // a clear (store/StoreWriteLock.h: changeWhenFree) finds what the clear left: true, with nothing
  // written, when the recipe is so already; else the add or the removal above.
  static bool makeListed(const CookItem& item, bool onList);
  // Ids on the list, the last added first, each once; empty ids are skipped.
  static std::vector<std::string> restoreAllCookbookID();
  // The same, nullopt when the file does not open or its rows cannot be read.
  static std::optional<std::vector<std::string>> listedCookbookIDs();
  // The same as entries that hold only the id and the name the row keeps (a screen shows an entry
  // whose archive cannot be read by these); the first `atMost` of them only, when told.
  static std::optional<std::vector<CookItem>> listedEntries(std::size_t atMost = SIZE_MAX);
  static bool checkIfInListDB(const CookItem& item);
  // Whether the table still carries its mark of being made again: once no start-up pass is making
  // it, the list was not put back from its records (the launch said why). nullopt when the file
  // cannot be read.
  static std::optional<bool> awaitsRebuild();
  // Whether the recipe is on the list; nullopt when the list cannot tell (its file does not open,
  // its rows cannot be read).
  static std::optional<bool> listed(const CookItem& item);
  // The user's clear: every entry on the list is marked before any is removed, so that a kill
  // leaves the clear for the next launch to finish (store/RowsAndRecords.h). False when the rows
  // cannot be read or cannot be removed (every entry stays), or one entry's archive cannot be
  // marked (it stays, the others are gone). Records set aside as damaged are never removed.
  static bool deleteAllCookItemFromListDB();
};

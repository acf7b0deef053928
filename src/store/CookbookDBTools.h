#pragma once
// The shopping-list store: a row (id, name) per recipe in Documents/"cookbook.db" plus the recipe's
// whole record as an archive in Documents/"list" (CookItemArchive), written and deleted together:
// the record first and the row last when adding, the row first when removing, so that a kill
// never leaves a listed recipe without its record. Each operation opens its own connection; values
// are bound as parameters.

#include "model/CookItem.h"

#include <filesystem>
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
  // aside (the user is told once, store/DamagedStores.h); records without their row and the
  // temporary files of a write cut short are removed. A list whose table is made now (its file
  // missing, empty or damaged) is made from the records that read back and removes no record: a
  // table that new cannot say which records have no row. No table is made while the records'
  // folder is there but cannot be listed.
  static void create_list_db();
  // True when both the row and the archive were written. A record whose id cannot name an archive
  // is refused before anything is written; when the row cannot be written an archive written
  // only now is taken back, so the two never disagree. A recipe already on the list keeps its one
  // row (and its place); its archive is written again.
  static bool addCookItemToListDB(const CookItem& item);
  // Removes every row of the recipe, then its archive; true when both went. When the rows cannot
  // be deleted the archive is kept.
  static bool deleteCookItemFromListDB(const CookItem& item);
  // Ids on the list, the last added first, each once; empty ids are skipped.
  static std::vector<std::string> restoreAllCookbookID();
  // The same, nullopt when the file does not open or its rows cannot be read.
  static std::optional<std::vector<std::string>> listedCookbookIDs();
  static bool checkIfInListDB(const CookItem& item);
  // Removes every row and every list archive; false when the table could not be emptied or the
  // "list" folder held no file.
  static bool deleteAllCookItemFromListDB();
};

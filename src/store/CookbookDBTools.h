#pragma once
// The shopping-list store: a row (id, name) per recipe in Documents/"cookbook.db" plus the recipe's
// whole record as an archive in Documents/"list" (CookItemArchive), written and deleted together.
// Each operation opens its own connection; values are bound as parameters.

#include "model/CookItem.h"

#include <filesystem>
#include <string>
#include <vector>

class CookbookDBTools {
public:
    // Documents/"cookbook.db", with its table made first when the file or the table is missing
    // (printing "创建成功 " or "创建失败 ").
    static std::filesystem::path dbPath();
    // True when both the row and the archive were written. A record whose id cannot name an archive
    // is refused before anything is written; when the archive cannot be written the row is taken
    // back, so the two never disagree. A recipe already on the list keeps its one row (and its
    // place); its archive is written again.
    static bool addCookItemToListDB(const CookItem& item);
    // Removes every row of the recipe, then its archive; true when both went. When the rows cannot
    // be deleted the archive is kept.
    static bool deleteCookItemFromListDB(const CookItem& item);
    // Ids on the list, the last added first, each once; empty ids are skipped.
    static std::vector<std::string> restoreAllCookbookID();
    static bool checkIfInListDB(const CookItem& item);
    // Removes every row and every list archive; false when the table could not be emptied or the
    // "list" folder held no file.
    static bool deleteAllCookItemFromListDB();
};

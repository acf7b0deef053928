#pragma once
// A shopping list of tens of thousands of entries, seeded as the store keeps them (a record in
// Documents/list and a row in cookbook.db each) but cheaply: the rows in one transaction, the records
// without the flush to disk each of the store's own writes makes. Read back from the files as they
// are, for tests that watch another process work on them.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Paths.h"
#include "store/ClearMark.h"
#include "store/CookItemArchive.h"
#include "store/CookbookDBTools.h"

namespace testsupport::bigList {

// Ids of one width ("big00042"), so that one encoded record serves every entry with its id put in.
inline std::string idOf(int n) {
  std::string digits = std::to_string(n);
  return "big" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

inline std::vector<std::string> ids(int entries) {
  std::vector<std::string> all;
  all.reserve(static_cast<std::size_t>(entries));
  for (int n = 0; n < entries; ++n) all.push_back(idOf(n));
  return all;
}

inline std::filesystem::path folder() { return kit::Paths::documents() / CookItemArchive::kListFolder; }
inline std::filesystem::path file() { return kit::Paths::documents() / "cookbook.db"; }

// Each entry's record, its own id in it: one record encoded, its id replaced for each entry.
inline void writeRecords(int entries) {
  std::filesystem::create_directories(folder());
  CookItem entry;
  entry.cbId = idOf(0);
  entry.cbName = "老火莲藕排骨汤";
  entry.preparesList = {"莲藕:1节", "排骨:500克"};
  std::string record = kit::archiveToBytes(CookItemArchive::encodeCookItem(entry), CookItemArchive::kRootKey);
  const std::size_t idAt = record.find(entry.cbId);
  for (int n = 0; n < entries; ++n) {
    const std::string id = idOf(n);
    record.replace(idAt, id.size(), id);
    std::ofstream(folder() / id, std::ios::binary) << record;
  }
}

// The list's table as the store makes it, with each entry's row.
inline void addRows(int entries) {
  CookbookDBTools::create_list_db();
  SQLite::Database db(file().string(), SQLite::OPEN_READWRITE);
  SQLite::Transaction rows(db);
  SQLite::Statement insert(db, "INSERT INTO cook (cookid, cookname) VALUES (?, ?)");
  for (int n = 0; n < entries; ++n) {
    insert.bind(1, idOf(n));
    insert.bind(2, "老火莲藕排骨汤");
    insert.exec();
    insert.reset();
  }
  rows.commit();
}

// A clear that a kill cut short right after its mark was written: every entry named, none touched.
inline void markClearCutShort(int entries) { (void)clearMark::write(CookItemArchive::kListFolder, ids(entries)); }

// The rows the file holds now (read as another program sees them); nullopt while it cannot be read
// (no file, no table, or a writer holding it).
inline std::optional<long long> rowsInFile() {
  try {
    SQLite::Database db(file().string(), SQLite::OPEN_READONLY, 1000);
    return db.execAndGet("SELECT count(*) FROM cook").getInt64();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the file holds a table by that name (the mark of a table being made again).
inline bool fileHoldsTable(const char* table) {
  try {
    SQLite::Database db(file().string(), SQLite::OPEN_READONLY, 1000);
    return db.tableExists(table);
  } catch (const std::exception&) {
    return false;
  }
}

// How many of the list's records are there, and how many removal marks.
struct Files {
  std::size_t records = 0;
  std::size_t marks = 0;
};
inline Files filesInFolder() {
  Files found;
  for (const std::string& name : kit::files::list(folder()).value_or(std::vector<std::string>{}))
    ++(CookItemArchive::isRemovalMark(name) ? found.marks : found.records);
  return found;
}

inline bool clearMarked() {
  return std::filesystem::exists(kit::Paths::documents() / (std::string(CookItemArchive::kListFolder) + ".clearing"));
}

}  // namespace testsupport::bigList

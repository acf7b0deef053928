#pragma once
// The ways a store's file is found without its table, each of which SQLite reads as a sound empty
// database: no file at all, an empty file, and a database that holds other tables only.

#include "kit/Files.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

enum class NoTable { NoFile, EmptyFile, OtherTablesOnly };

inline const char* describe(NoTable how) {
  switch (how) {
    case NoTable::NoFile:
      return "no file";
    case NoTable::EmptyFile:
      return "an empty file";
    case NoTable::OtherTablesOnly:
      return "other tables only";
  }
  return "";
}

inline constexpr NoTable kEveryNoTable[] = {NoTable::NoFile, NoTable::EmptyFile, NoTable::OtherTablesOnly};

// Puts a file without the store's table (or none) at `path`, in place of what is there.
inline void dropTable(const std::filesystem::path& path, NoTable how) {
  ASSERT_TRUE(kit::files::remove(path));
  switch (how) {
    case NoTable::NoFile:
      break;
    case NoTable::EmptyFile:
      ASSERT_TRUE(kit::files::writeAtomically(path, ""));
      break;
    case NoTable::OtherTablesOnly: {
      SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db.exec("CREATE TABLE other (x); INSERT INTO other VALUES (1)");
      break;
    }
  }
}

}  // namespace testsupport

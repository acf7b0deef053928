#pragma once
// The ways a store's file is found damaged: bytes that are no database, a write cut short, an
// SQLite header over garbage, and a folder in the file's place.

#include "kit/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace testsupport {

enum class Damage { RandomBytes, HalfAFile, HeaderAndGarbage, Folder };

inline const char* describe(Damage damage) {
  switch (damage) {
    case Damage::RandomBytes:
      return "random bytes";
    case Damage::HalfAFile:
      return "half a file";
    case Damage::HeaderAndGarbage:
      return "a header and garbage";
    case Damage::Folder:
      return "a folder in its place";
  }
  return "";
}

inline constexpr Damage kEveryDamage[] = {Damage::RandomBytes, Damage::HalfAFile, Damage::HeaderAndGarbage,
                                          Damage::Folder};

inline std::string garbage(std::size_t size) {
  std::mt19937 random(54);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Damages the file at `path` in place. HalfAFile keeps the first half of the file there, which
// must be big enough (a few pages) for the cut to reach its tables.
inline void damageFile(const std::filesystem::path& path, Damage damage) {
  switch (damage) {
    case Damage::RandomBytes:
      ASSERT_TRUE(kit::files::writeAtomically(path, garbage(8192)));
      break;
    case Damage::HalfAFile: {
      const std::string whole = kit::files::readAll(path).value_or("");
      ASSERT_GT(whole.size(), 8192u) << "too little to cut";
      ASSERT_TRUE(kit::files::writeAtomically(path, whole.substr(0, whole.size() / 2)));
      break;
    }
    case Damage::HeaderAndGarbage:
      ASSERT_TRUE(kit::files::writeAtomically(path, std::string("SQLite format 3", 16) + garbage(8176)));
      break;
    case Damage::Folder:
      ASSERT_TRUE(kit::files::remove(path));
      ASSERT_TRUE(kit::files::createDirectories(path / "inside"));
      break;
  }
}

}  // namespace testsupport

#pragma once
// The keyword store in Documents/"cook_keyword.db": the spoken-keyword suggestions of the voice
// search screen (seeded with 54 fixed words whenever that table is empty) and a list of typed
// keywords with the time each was added. Each operation opens its own connection; values are bound.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SearchItem {
  std::string name;  // the keyword
  std::string time;  // when it was added, SQLite's local datetime text

  bool operator==(const SearchItem&) const = default;
};

class KeywordDataBase {
 public:
  // The seed words, in their order.
  static const std::vector<std::string>& seedKeywords();

  static std::filesystem::path dataFilePath();
  // Makes the file and both tables when missing, and seeds the spoken keywords whenever their
  // table is empty (also after an earlier seeding failed).
  static void create_keyword_db();
  // Writes all seed words in one transaction; false (and nothing written) when any fails.
  static bool insert_yuyin_keyword();
  // Newest first; nullopt when the file does not open or its rows cannot be read.
  static std::optional<std::vector<std::string>> all_yuyin_keyword();
  // Writing a keyword again replaces its row with a fresh time.
  static bool insert_history_keyword(const std::string& keyword);
  static std::optional<std::vector<SearchItem>> all_history_keyword();
  static bool delete_all_history_keyword();
};

#pragma once
// The favourites store: one row per favourite recipe (id, name, small-picture URL, time marked) in
// Documents/"cook_collect.db". Every operation opens its own connection and closes it before it
// returns; every value is bound as a parameter. Failures end in false / nullopt with a log line
// naming the operation. The recipe's archive file goes with its row through store/Favourites.h.

#include "kit/Result.h"
#include "model/CookItem.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the favourites list shows of a favourite. The whole record is its archive's
// (CookItemArchive), read only when the favourite is opened: a list of thousands stays light.
struct FavouriteRow {
  std::string cbId;
  std::string cbName;
  std::string cbSmallPic;

  bool operator==(const FavouriteRow&) const = default;
};

class CookDataBase {
 public:
  static std::filesystem::path dataFilePath();
  enum class Opened { Yes, Afresh, No };
  // The favourites a table made now starts with, the oldest first; an error when they cannot be
  // told (their folder cannot be read), and then no table is made this launch.
  using NewTableRows = std::function<kit::Result<std::vector<CookItem>>()>;
  // Creates the file and its table when either is missing; rows already stored are kept. Afresh
  // when the table was made now: the file was missing, empty or without the table, or damaged and
  // set aside for a new one (the user is told of that only). A table made now gets the rows of
  // `newTableRows` in the same transaction, so that no launch ever finds it made but not yet
  // filled. No when the file does not open, the table cannot be made, or its rows cannot be told.
  static Opened create_cook_db(const NewTableRows& newTableRows = {});
  // The same at a launch, before its first frame: a table made now is made empty, marked in the
  // file as being made again (store/TableRebuild.h), when `recordsReadable` says the favourites'
  // records can be listed (else none is made this launch: No). Afresh when the table was made now
  // or an earlier launch's making again was cut short: the table's rows are then to be made.
  static Opened open_at_launch(const std::function<kit::Result<void>()>& recordsReadable);
  // Rows for the records a table being made again lacks (tableRebuild::Table::addBelow): each below
  // every row there, none for a favourite that has one or whose record `recordThere` no longer
  // finds, all in one transaction under the file's write lock.
  static bool insert_rebuilt(const std::vector<CookItem>& items,
                             const std::function<bool(const std::string& cbId)>& recordThere);
  // The table holds every favourite's row again: its mark of being made again goes.
  static bool end_rebuild();
  // Whether the table still carries its mark of being made again: once no start-up pass is making
  // it, the favourites were not put back from their records (the launch said why). nullopt when the
  // file cannot be read.
  static std::optional<bool> awaits_rebuild();
  // An index on the time a favourite was kept, so that the newest favourites are read without
  // sorting every row; made once, off the main thread (a store of 50,000 takes a tenth of a second).
  // Only an addition to the file: a build without it reads the file the same.
  static bool ensure_time_index();
  // Refuses a record with an empty cbId or cbName without touching the file. Storing a recipe again
  // replaces its row, so it gets a fresh time and comes first.
  static bool insert_collect(const CookItem& item);
  // insert_collect for each record, in one transaction: all of them or none. The later ones come
  // first, as if stored one after the other.
  static bool insert_collects(const std::vector<CookItem>& items);
  // True also when no row had that id.
  static bool delete_collect(const std::string& cbId);
  // delete_collect for each id, in one transaction.
  static bool delete_collects(const std::vector<std::string>& cbIds);
  static bool delete_collect_all();
  // False also when the file cannot be read: see collected().
  static bool has_collect(const std::string& cbId);
  // Whether the recipe is a favourite; nullopt when the store cannot tell (the file does not open,
  // its rows cannot be read).
  static std::optional<bool> collected(const std::string& cbId);
  // Newest first. nullopt when the file does not open or its rows cannot be read.
  static std::optional<std::vector<FavouriteRow>> query_collect_all();
  // The same, the first `atMost` only: what a screen shows at once of thousands.
  static std::optional<std::vector<FavouriteRow>> query_collect_first(std::size_t atMost);
  // The row of one favourite, an empty one when the recipe is none; nullopt when the file does not
  // open or the row cannot be read.
  static std::optional<std::optional<FavouriteRow>> query_collect(const std::string& cbId);
};

#pragma once
// The making again of a favourites or shopping-list table from the records in its folder, when a
// launch found the table missing (its file missing, empty or damaged and set aside). The launch
// makes the table empty, with a mark in the same file that it is being made again, before its first
// frame; this pass, on a worker after that frame, gives each record its row a batch at a time (no
// more than a batch held decoded), then takes the mark away. A kill meanwhile leaves the mark, and
// the next launch goes on from the rows already made.
//
// The user may add and remove entries meanwhile. An add's row comes first, as any add's: the rows
// made here go below every row there. A row made here for an entry added meanwhile is not made
// twice, and none is made for a record that a removal took meanwhile: each batch reads its records
// and writes their rows under the store's write lock (store/StoreWriteLock.h), which every change
// of the user's takes, and looks for them again under the file's. No row is made for a record that
// a clear under way or a removal of a record away names, and none at all while a mark of the
// store's removals that did not read is kept set aside (rowsAndRecords::aMarkWasSetAside): any
// record may then be an entry the user removed, and the launch says so (store::noteNotPutBack).

#include "model/CookItem.h"
#include "store/StoreWriteLock.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tableRebuild {

// The records decoded and written at a time.
inline constexpr std::size_t kBatch = store::kPassBatch;

// One store's table, as this pass uses it.
struct Table {
  const char* folder;  // the records' folder in Documents
  // The ids that have a row; nullopt when they cannot be read.
  std::function<std::optional<std::vector<std::string>>()> ids;
  // Rows for the records, in one transaction under the file's write lock, each below every row
  // there, skipping a record that has a row or is no longer in its folder. False when not written.
  std::function<bool(const std::vector<CookItem>&)> addBelow;
};

// Gives each record of the folder without a row its row, the newest first. False (logged) when the
// rows or the folder cannot be read, a batch cannot be written, or no record may be given its row:
// the table stays marked, and the next launch goes on.
bool fill(const Table& table);

}  // namespace tableRebuild

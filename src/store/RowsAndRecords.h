#pragma once
// A favourite or a shopping-list entry is a row in its store plus a record file in Documents/folder
// (CookItemArchive). Only the user removes an entry: when rows and records disagree because of an
// error (a table made while some records could not be read, a records folder away), no pass removes
// either. A record without its row is taken back in; a row without its record stays listed, and its
// screen says so when it is opened. The user's removal is marked before it begins
// (CookItemArchive::markForRemoval; a clear's every entry at once, store/ClearMark.h), so that what a
// kill cuts short is finished, never undone.

#include "model/CookItem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rowsAndRecords {

// One store's rows, as these passes use them.
struct Rows {
  const char* folder;  // the records' folder in Documents
  // The ids that have a row; nullopt when they cannot be read.
  std::function<std::optional<std::vector<std::string>>()> ids;
  // A row for each record, all in one transaction: all of them or none.
  std::function<bool(const std::vector<CookItem>&)> add;
  // Every row of each id, all in one transaction; true also for an id that had none.
  std::function<bool(const std::vector<std::string>& ids)> remove;
};

// At launch, with the store's table open: finishes the clear and the removals a kill cut short,
// and those of records that were away (store/RemovedEntries.h), and removes the temporary files of
// writers that are gone; then, unless the table was made now from the records that read back or
// the clear's mark or the removals of records away cannot be read, or a mark of them that did not
// read was set aside (a record without its row may be one the user removed), gives each record without its row its row again, the oldest written first,
// all in one transaction.
// A launch runs it on a worker after its first frame (store/LaterStartUpPasses.h).
void pairAtStartUp(const Rows& rows, bool tableMadeNow);

// Before an add of the recipe: takes it out of a clear's mark that names it (store/ClearMark.h) and
// out of the removals of records away (store/RemovedEntries.h), so that neither takes the entry
// added again. False (logged), and the add must not go on, when that cannot be done.
bool forgetEarlierRemovals(const Rows& rows, const std::string& id);

// The user's removal of one entry: its record marked, its row removed, then the marked file. False,
// with the entry whole, when the record cannot be marked (there, or maybe there, and not renamed)
// or the row cannot be removed. A row whose record is not there goes, its id kept first in
// store/RemovedEntries.h, so that a record that was away is removed when it is back.
bool remove(const Rows& rows, const std::string& id);
// The user's clear: every entry that has a row is marked (store/ClearMark.h) before any is removed,
// then their rows go in one transaction, then their records. False when the rows cannot be read,
// when an entry's record cannot be marked (that entry stays, the others go) or when the rows cannot
// be removed (every entry stays whole).
bool removeAll(const Rows& rows);

// What the user's removal (remove, removeAll) has just done to one entry: its record marked, or
// its marked record removed once the rows had gone.
enum class RemovalStep { EntryMarked, MarkedRecordRemoved };
// Called after each such step, on the thread that makes it; none by default, when a step costs one
// load more. For a program that must stop at a chosen point of a removal: a step seen here has
// been made on disk.
using RemovalStepObserver = void (*)(RemovalStep step);
void observeRemovalSteps(RemovalStepObserver observer);

}  // namespace rowsAndRecords

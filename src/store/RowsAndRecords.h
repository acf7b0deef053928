#pragma once
// A favourite or a shopping-list entry is a row in its store plus a record file in Documents/folder
// (CookItemArchive). Only the user removes an entry: when rows and records disagree because of an
// error (a table made while some records could not be read, a records folder away), no pass removes
// either. A record without its row is taken back in; a row without its record stays listed, and its
// screen says so when it is opened. The user's removal is marked before it begins
// (CookItemArchive::markForRemoval; a clear's every entry at once, store/ClearMark.h), so that what a
// kill cuts short is finished, never undone.

#include "kit/Result.h"
#include "model/CookItem.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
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
// writers that are gone. True when records without their row may be taken back: false while the
// clear's mark or the removals of records away cannot be read or finished (a record without its row
// may then be one the user removed). A batch at a time under the store's write lock
// (store/StoreWriteLock.h), each reading again what it decides on.
bool finishAtStartUp(const Rows& rows, bool tableMadeNow);
// Whether a mark of the store's removals that did not read was ever set aside (store/IdListFile.h),
// or whether that cannot be told. Its ids are unknown: any record without its row may be an entry it
// named, which the user removed. Such records stay where they are, never taken back in (nor into a
// table made again), for as long as the set-aside mark is kept beside the store, at this launch and
// every later one: a record of an add a kill cut short stays out with them (the user adds it again),
// which costs far less than entries the user removed coming back unasked.
bool aMarkWasSetAside(const char* folder);
// The names of those set-aside marks in Documents; an error when they cannot be looked for.
kit::Result<std::vector<std::string>> setAsideMarks(const char* folder);
// The ids of records without their row that must not be taken back into the store now: those a
// clear under way or a removal of a record away names. An error when none may be (a mark of the
// store's removals that did not read was set aside and is kept beside it, or the marks cannot be
// read). The caller holds the store's write lock.
kit::Result<std::unordered_set<std::string>> idsKeptOut(const char* folder);
// Gives each record without its row its row again, the oldest written first, a batch at a time,
// each in one transaction under the store's write lock, none that idsKeptOut names or that has its
// row by then.
void takeBackRecordsWithoutRow(const Rows& rows);
// A launch runs these on a worker after its first frame (store/LaterStartUpPasses.h): a table made
// again (store/TableRebuild.h) between the two, or, when none is, records without their row taken
// back after finishAtStartUp.

// The user's changes below each take the store's write lock.
//
// Before an add of the recipe (which holds the lock from its first read to its last write): takes it out of a clear's mark that names it (store/ClearMark.h) and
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

// What an add of a favourite or a list entry has just done: its record written, before its row is
// added (a new entry's record then has no row: what a launch takes back in). Observed as the
// removal steps are, for the same programs.
enum class AddStep { RecordWritten };
using AddStepObserver = void (*)(AddStep step);
void observeAddSteps(AddStepObserver observer);
// Told by the stores' adds after each such step.
void madeAddStep(AddStep step);

}  // namespace rowsAndRecords

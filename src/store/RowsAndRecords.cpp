#include "store/RowsAndRecords.h"

#include "kit/Log.h"
#include "store/ClearMark.h"
#include "store/CookItemArchive.h"
#include "store/LaterStartUpPasses.h"
#include "store/PassSteps.h"
#include "store/RemovedEntries.h"
#include "store/StoreWriteLock.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_set>

namespace rowsAndRecords {
namespace {

using kit::files::Presence;

std::atomic<RemovalStepObserver> removalStepObserver{nullptr};

std::atomic<AddStepObserver> addStepObserver{nullptr};

void madeStep(RemovalStep step) {
  if (const RemovalStepObserver observer = removalStepObserver.load(std::memory_order_relaxed)) observer(step);
}

// Keeps the ids of entries the user removes whose record is not there (store/RemovedEntries.h),
// before their rows go: a record that is away (its folder moved, a drive not mounted) is removed
// once it is back, never taken back in.
bool nameRemovalsWithoutRecord(const Rows& rows, const std::vector<std::string>& ids) {
  if (ids.empty()) return true;
  if (auto named = removedEntries::add(rows.folder, ids); !named) {
    kit::log(kit::LogLevel::Warning, "%s not removed: %s", rows.folder, named.error().describe().c_str());
    return false;
  }
  return true;
}

// The entries of a clear cut short that had no record to mark now (away, or marked by the clear
// already): those that still have a row go now, their ids kept first (store/RemovedEntries.h), so
// that a record away is removed once it is back; one marked already leaves those ids again once its
// mark is finished (finishMarkedRemovals). One without a row is gone already, its removal done, and
// is not kept; but rows that cannot be read, or a table made now from the records that read back,
// say nothing of which are gone: then each is kept.
bool removeClearedWithoutRecord(const Rows& rows, const std::vector<std::string>& ids, bool tableMadeNow) {
  if (ids.empty()) return true;
  std::vector<std::string> toGo = ids;
  if (const auto listed = rows.ids(); listed && !tableMadeNow) {
    const std::unordered_set<std::string_view> withRow(listed->begin(), listed->end());
    std::erase_if(toGo, [&](const std::string& id) { return !withRow.contains(id); });
  }
  if (!nameRemovalsWithoutRecord(rows, toGo)) return false;
  return toGo.empty() || rows.remove(toGo);
}

// What one batch of a pass did.
enum class Progress { More, Stopped };

// The ids of `from` from `at` on, kBatch of them at most.
std::vector<std::string> batchOf(const std::vector<std::string>& from, std::size_t at) {
  const std::size_t to = std::min(from.size(), at + store::kPassBatch);
  return {from.begin() + static_cast<std::ptrdiff_t>(at), from.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A clear a kill cut short before each of its entries had its own mark: the marks are made now, as
// the user's clear makes them, under the store's lock from the mark's read to its last write (a
// change of the user's meanwhile waits, and an add then takes its recipe out of what is left), so
// that the clear is finished for every entry. The clear's mark is read once and written once,
// however many entries it names. False when one cannot be marked yet, or the process ends: the
// clear's mark stays, with what it still names, for a later launch.
bool markClearCutShort(const Rows& rows, bool tableMadeNow) {
  clearMark::removeUnfinishedWrites(rows.folder);
  if (store::stopAsked()) return false;
  store::StoreWriteLock lock(rows.folder);
  const auto cleared = clearMark::read(rows.folder);
  if (!cleared) {
    kit::log(kit::LogLevel::Warning, "clear of %s not finished: %s", rows.folder, cleared.error().describe().c_str());
    return false;
  }
  if (!*cleared) return true;
  laterStartUpPasses::tellFinishingRemovals(rows.folder);
  passSteps::reached(passSteps::Step::ClearRead, rows.folder);
  std::vector<std::string> marked, withoutRecord;
  bool allMarked = true;
  for (const std::string& id : **cleared) {
    // The process ends: the clear's mark names what is left, for the next launch.
    if (store::stopAsked()) {
      allMarked = false;
      break;
    }
    const auto mark = CookItemArchive::markForRemoval(rows.folder, id);
    if (!mark) {
      kit::log(kit::LogLevel::Warning, "%s/%s not marked: %s", rows.folder, id.c_str(),
               mark.error().describe().c_str());
      allMarked = false;
      break;
    }
    (*mark ? marked : withoutRecord).push_back(id);
  }
  if (removeClearedWithoutRecord(rows, withoutRecord, tableMadeNow)) {
    marked.insert(marked.end(), withoutRecord.begin(), withoutRecord.end());
  } else {
    allMarked = false;
  }
  // Each entry marked now carries its own mark, which the marks' pass finishes.
  if (auto taken = clearMark::forget(rows.folder, marked); !taken) {
    kit::log(kit::LogLevel::Error, "%s", taken.error().describe().c_str());
    return false;
  }
  if (!allMarked) return false;
  kit::log(kit::LogLevel::Info, "finishing the clear of %s", rows.folder);
  return true;
}

// Ids whose removal is done or moot leave the removals of records away (store/RemovedEntries.h).
// When that file cannot be written they stay, logged: an add of one takes it out first
// (forgetEarlierRemovals).
void forgetRemovalsOfRecordsAway(const Rows& rows, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  if (auto forgotten = removedEntries::forget(rows.folder, ids); !forgotten) {
    kit::log(kit::LogLevel::Warning, "%s", forgotten.error().describe().c_str());
  }
}

// One batch of finishMarkedRemovals, under the store's lock: each mark and its record looked for
// again, so that a removal the user finished meanwhile, or a recipe added again, is seen as it is.
std::size_t finishMarkedBatch(const Rows& rows, const std::vector<std::string>& marks) {
  store::StoreWriteLock lock(rows.folder);
  // Only a long id's mark needs the ids with a row to say whose it is: the rows, thousands after a
  // clear cut short, are read for a batch that may hold one, not for every batch.
  std::vector<std::string> longIds;
  if (std::any_of(marks.begin(), marks.end(),
                  [](const std::string& mark) { return CookItemArchive::mayBeLongIdsMark(mark); })) {
    // Without the rows, a long id's mark cannot be told from another's: the next launch finishes it.
    auto listed = rows.ids();
    if (!listed) return 0;
    std::erase_if(*listed, [](const std::string& id) {
      return !CookItemArchive::mayBeLongIdsMark(CookItemArchive::removalMarkName(id));
    });
    longIds = std::move(*listed);
  }
  std::vector<std::string> rowsToGo, marksToGo, marksAfterRows;
  for (const std::string& mark : marks) {
    const auto id = CookItemArchive::idOfRemovalMark(mark, longIds);
    const auto markThere = CookItemArchive::archivePresence(rows.folder, mark);
    if (!id || !markThere || *markThere == Presence::Absent) continue;
    const auto record = CookItemArchive::archivePresence(rows.folder, *id);
    if (!record) continue;  // cannot tell whether it was added again: the next launch finishes it
    if (*record == Presence::Present) {
      marksToGo.push_back(mark);
    } else {
      rowsToGo.push_back(*id);
      marksAfterRows.push_back(mark);
    }
  }
  passSteps::reached(passSteps::Step::RemovalMarksRead, rows.folder);
  if (!rowsToGo.empty() && rows.remove(rowsToGo)) {
    forgetRemovalsOfRecordsAway(rows, rowsToGo);
    marksToGo.insert(marksToGo.end(), marksAfterRows.begin(), marksAfterRows.end());
  }
  std::size_t finished = 0;
  for (const std::string& mark : marksToGo) finished += CookItemArchive::removeMarkNamed(rows.folder, mark) ? 1 : 0;
  return finished;
}

// A mark whose record is there again was left by a removal that a later add of the same recipe
// overtook: the row is the add's, so only the marked file goes. The ids of the removals finished
// here leave the removals of records away before their marks go, so that a kill between the two
// leaves a mark that finishes them again.
// One log line for them all: a clear cut short leaves a mark on each of its entries.
void finishMarkedRemovals(const Rows& rows, const std::vector<std::string>& marks) {
  std::size_t finished = 0;
  for (std::size_t at = 0; at < marks.size() && !store::stopAsked(); at += store::kPassBatch)
    finished += finishMarkedBatch(rows, batchOf(marks, at));
  if (finished == 0) return;
  if (finished == 1 && marks.size() == 1) {
    kit::log(kit::LogLevel::Info, "finished the removal of %s/%s", rows.folder, marks.front().c_str());
  } else {
    kit::log(kit::LogLevel::Info, "finished the removals of %zu entries of %s", finished, rows.folder);
  }
}

// One batch of finishRemovalsOfRecordsAway, under the store's lock: the removals and the rows read
// again, so that an entry the user added again meanwhile (its id taken out by the add) is left alone.
// False when the removals cannot be read.
bool finishRemovalsAwayBatch(const Rows& rows, const std::vector<std::string>& ids) {
  store::StoreWriteLock lock(rows.folder);
  const auto removed = removedEntries::read(rows.folder);
  if (!removed) {
    kit::log(kit::LogLevel::Warning, "removals in %s not finished: %s", rows.folder,
             removed.error().describe().c_str());
    return false;
  }
  const auto listed = rows.ids();
  if (!listed) return true;  // the next launch that reads them finishes these
  const std::unordered_set<std::string_view> stillRemoved(removed->begin(), removed->end());
  const std::unordered_set<std::string_view> withRow(listed->begin(), listed->end());
  passSteps::reached(passSteps::Step::RemovalsAwayRead, rows.folder);
  std::vector<std::string> finished;
  for (const std::string& id : ids) {
    if (!stillRemoved.contains(id)) continue;
    if (withRow.contains(id)) {
      finished.push_back(id);
      continue;
    }
    const auto marked = CookItemArchive::markForRemoval(rows.folder, id);
    if (!marked || !*marked) continue;  // away still, or it cannot be told: a later launch looks again
    // A mark left here is finished by the next launch, as any removal's.
    (void)CookItemArchive::removeMarked(rows.folder, id);
    finished.push_back(id);
    kit::log(kit::LogLevel::Info, "finished the removal of %s/%s: its record is back", rows.folder, id.c_str());
  }
  forgetRemovalsOfRecordsAway(rows, finished);
  return true;
}

// The records of removed entries that were away when their rows went, back now without a row: the
// removal is finished for them. An id with a row again was added again before its record came back
// (or its removal did not go through): its removal is moot, and its id is forgotten with those
// finished, so that no later launch takes the entry for a removed one. False when those removals
// cannot be read: any record without its row may then be one of them, which must not be taken back
// in.
bool finishRemovalsOfRecordsAway(const Rows& rows) {
  const auto removed = removedEntries::read(rows.folder);
  if (!removed) {
    kit::log(kit::LogLevel::Warning, "removals in %s not finished: %s", rows.folder,
             removed.error().describe().c_str());
    return false;
  }
  for (std::size_t at = 0; at < removed->size(); at += store::kPassBatch) {
    if (store::stopAsked() || !finishRemovalsAwayBatch(rows, batchOf(*removed, at))) return false;
  }
  return true;
}

// Takes back a batch of records without their row, under the store's lock, each looked at again:
// none that has its row now, or that a removal or clear under way names. Counts those taken back.
Progress takeBackBatch(const Rows& rows, const std::vector<std::string>& names, std::size_t& takenBack) {
  store::StoreWriteLock lock(rows.folder);
  const auto keptOut = idsKeptOut(rows.folder);
  const auto listed = rows.ids();
  if (!keptOut || !listed) {
    kit::log(kit::LogLevel::Info, "records without their row in %s not taken back: %s", rows.folder,
             keptOut ? "its rows cannot be read" : keptOut.error().describe().c_str());
    return Progress::Stopped;
  }
  const std::unordered_set<std::string_view> withRow(listed->begin(), listed->end());
  std::vector<std::string> without;
  for (const std::string& name : names) {
    if (!withRow.contains(name) && !keptOut->contains(name)) without.push_back(name);
  }
  const auto records = CookItemArchive::readRecordsNamed(rows.folder, without);
  passSteps::reached(passSteps::Step::RecordsWithoutRowRead, rows.folder);
  if (records.empty() || !rows.add(records)) return Progress::More;
  takenBack += records.size();
  return Progress::More;
}

// Marks each entry's record: the ids whose record was marked or is not there; those that cannot
// be marked are logged and left out.
std::vector<std::string> markEach(const Rows& rows, const std::vector<std::string>& ids,
                                  std::vector<std::string>& marked) {
  std::vector<std::string> markedOrGone;
  for (const std::string& id : ids) {
    // The process ends: what is marked stays marked, and the clear's mark names every entry.
    if (ids.size() > 1 && store::stopAsked()) break;
    const auto mark = CookItemArchive::markForRemoval(rows.folder, id);
    if (!mark) {
      // Removing the row alone would let a launch take the record back in once it reads again.
      kit::log(kit::LogLevel::Warning, "%s/%s not removed: %s", rows.folder, id.c_str(),
               mark.error().describe().c_str());
      continue;
    }
    if (*mark) {
      marked.push_back(id);
      madeStep(RemovalStep::EntryMarked);
    }
    markedOrGone.push_back(id);
  }
  return markedOrGone;
}

// The ids of `ids` whose record was not marked: not there. A set, so that a clear of thousands is
// no walk of one list for each entry of the other.
std::vector<std::string> withoutMark(const std::vector<std::string>& ids, const std::vector<std::string>& marked) {
  const std::unordered_set<std::string_view> markedIds(marked.begin(), marked.end());
  std::vector<std::string> rest;
  std::copy_if(ids.begin(), ids.end(), std::back_inserter(rest),
               [&](const std::string& id) { return !markedIds.contains(id); });
  return rest;
}

// Takes the marks back: the entries stay whole.
void unmarkEach(const Rows& rows, const std::vector<std::string>& marked) {
  for (const std::string& id : marked) (void)CookItemArchive::unmarkRemoval(rows.folder, id);
}

// Removes the rows of entries marked or named (nameRemovalsWithoutRecord), then their marked
// records; when the rows stay, so do the records, unmarked again.
bool removeMarkedEntries(const Rows& rows, const std::vector<std::string>& ids,
                         const std::vector<std::string>& marked) {
  if (!ids.empty() && !rows.remove(ids)) {
    unmarkEach(rows, marked);
    (void)removedEntries::forget(rows.folder, withoutMark(ids, marked));
    return false;
  }
  for (const std::string& id : marked) {
    // The process ends: the marks left are finished by the next launch.
    if (marked.size() > 1 && store::stopAsked()) break;
    if (CookItemArchive::removeMarked(rows.folder, id)) madeStep(RemovalStep::MarkedRecordRemoved);
  }
  return true;
}

}  // namespace

bool finishAtStartUp(const Rows& rows, bool tableMadeNow) {
  const bool clearMarked = markClearCutShort(rows, tableMadeNow);
  if (store::stopAsked()) return false;
  const auto marks = CookItemArchive::removalMarks(rows.folder);
  if (!marks) {
    // Nothing is removed or taken back: the first launch that can list the folder does it.
    kit::log(kit::LogLevel::Warning, "records in %s not looked at: %s", rows.folder, marks.error().describe().c_str());
    return false;
  }
  if (!marks->empty()) laterStartUpPasses::tellFinishingRemovals(rows.folder);
  finishMarkedRemovals(rows, *marks);
  const bool removalsKnown = finishRemovalsOfRecordsAway(rows);
  // Left for the next launch when the process ends: it looks at every record.
  if (!store::stopAsked()) CookItemArchive::removeUnfinishedWrites(rows.folder);
  // A clear not yet marked for each entry, or a removal not read, would have its records taken
  // back in.
  return clearMarked && removalsKnown;
}

kit::Result<std::vector<std::string>> setAsideMarks(const char* folder) {
  auto copies = clearMark::setAsideCopies(folder);
  if (!copies) return copies;
  auto removals = removedEntries::setAsideCopies(folder);
  if (!removals) return removals;
  copies->insert(copies->end(), removals->begin(), removals->end());
  return copies;
}

bool aMarkWasSetAside(const char* folder) {
  const auto copies = setAsideMarks(folder);
  return !copies || !copies->empty();
}

kit::Result<std::unordered_set<std::string>> idsKeptOut(const char* folder) {
  if (aMarkWasSetAside(folder)) {
    return kit::fail(kit::ErrorCode::Other, std::string("a mark of the removals in ") + folder + " was set aside");
  }
  const auto cleared = clearMark::read(folder);
  if (!cleared) return std::unexpected(cleared.error());
  const auto removed = removedEntries::read(folder);
  if (!removed) return std::unexpected(removed.error());
  std::unordered_set<std::string> keptOut(removed->begin(), removed->end());
  if (*cleared) keptOut.insert((*cleared)->begin(), (*cleared)->end());
  return keptOut;
}

void takeBackRecordsWithoutRow(const Rows& rows) {
  const auto ids = rows.ids();
  if (!ids) return;
  auto names = CookItemArchive::namesWithoutRowNewestFirst(rows.folder, {ids->begin(), ids->end()});
  if (!names) {
    kit::log(kit::LogLevel::Warning, "records in %s not looked at: %s", rows.folder, names.error().describe().c_str());
    return;
  }
  // The oldest first, so that the newest comes first among those taken back.
  std::reverse(names->begin(), names->end());
  // One log line for them all: a table lost with thousands of entries has as many records to take back.
  std::size_t takenBack = 0;
  for (std::size_t at = 0; at < names->size() && !store::stopAsked(); at += store::kPassBatch) {
    if (takeBackBatch(rows, batchOf(*names, at), takenBack) == Progress::Stopped) break;
  }
  if (takenBack == 1) {
    kit::log(kit::LogLevel::Info, "took back a record of %s without its row", rows.folder);
  } else if (takenBack > 1) {
    kit::log(kit::LogLevel::Info, "took back %zu records of %s without their row", takenBack, rows.folder);
  }
}

bool forgetEarlierRemovals(const Rows& rows, const std::string& id) {
  store::StoreWriteLock lock(rows.folder);
  auto forgotten = clearMark::forget(rows.folder, {id});
  if (forgotten) forgotten = removedEntries::forget(rows.folder, {id});
  if (!forgotten) {
    kit::log(kit::LogLevel::Warning, "%s/%s not added: %s", rows.folder, id.c_str(),
             forgotten.error().describe().c_str());
    return false;
  }
  return true;
}

bool remove(const Rows& rows, const std::string& id) {
  store::StoreWriteLock lock(rows.folder);
  std::vector<std::string> marked;
  const auto ids = markEach(rows, {id}, marked);
  if (ids.empty()) return false;
  if (!nameRemovalsWithoutRecord(rows, withoutMark(ids, marked))) {
    unmarkEach(rows, marked);
    return false;
  }
  return removeMarkedEntries(rows, ids, marked);
}

bool removeAll(const Rows& rows) {
  // The whole clear, which the user waits for anyway: a pass finds it done or not begun.
  store::StoreWriteLock lock(rows.folder);
  const auto listed = rows.ids();
  if (!listed) return false;
  if (listed->empty()) return true;
  if (auto written = clearMark::write(rows.folder, *listed); !written) {
    kit::log(kit::LogLevel::Warning, "%s not cleared: %s", rows.folder, written.error().describe().c_str());
    return false;
  }
  std::vector<std::string> marked;
  const auto ids = markEach(rows, *listed, marked);
  if (store::stopAsked()) {
    // Cut short as a kill would: the clear's mark stays, and the next launch finishes it.
    kit::log(kit::LogLevel::Info, "the clear of %s is left for the next launch to finish", rows.folder);
    return false;
  }
  const bool named = nameRemovalsWithoutRecord(rows, withoutMark(ids, marked));
  if (!named) unmarkEach(rows, marked);
  // Each entry now carries its own mark (or none is removed), which a kill leaves for the next
  // launch to finish. A mark that cannot be removed takes no entry added since (forgetEarlierRemovals).
  if (auto removed = clearMark::remove(rows.folder); !removed) {
    kit::log(kit::LogLevel::Error, "%s", removed.error().describe().c_str());
  }
  return named && removeMarkedEntries(rows, ids, marked) && ids.size() == listed->size();
}

void observeRemovalSteps(RemovalStepObserver observer) { removalStepObserver.store(observer); }

void observeAddSteps(AddStepObserver observer) { addStepObserver.store(observer); }

void madeAddStep(AddStep step) {
  if (const AddStepObserver observer = addStepObserver.load(std::memory_order_relaxed)) observer(step);
}

}  // namespace rowsAndRecords

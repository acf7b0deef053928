#include "store/RowsAndRecords.h"

#include "kit/Log.h"
#include "store/ClearMark.h"
#include "store/CookItemArchive.h"

namespace rowsAndRecords {
namespace {

using kit::files::Presence;

// A clear a kill cut short before each of its entries had its own mark: the marks are made now, so
// that the clear is finished for every entry. False when one cannot be marked yet: the clear's mark
// stays for a later launch.
bool markClearCutShort(const Rows& rows) {
  const auto cleared = clearMark::read(rows.folder);
  if (!cleared) {
    kit::log(kit::LogLevel::Warning, "clear of %s not finished: %s", rows.folder, cleared.error().describe().c_str());
    return false;
  }
  if (!*cleared) return true;
  bool allMarked = true;
  std::vector<std::string> withoutRecord;  // their rows go now: no mark will finish them
  for (const std::string& id : **cleared) {
    const auto marked = CookItemArchive::markForRemoval(rows.folder, id);
    if (!marked) {
      kit::log(kit::LogLevel::Warning, "%s/%s not marked: %s", rows.folder, id.c_str(),
               marked.error().describe().c_str());
      allMarked = false;
    } else if (!*marked) {
      withoutRecord.push_back(id);
    }
  }
  if (!allMarked || (!withoutRecord.empty() && !rows.remove(withoutRecord))) return false;
  if (auto removed = clearMark::remove(rows.folder); !removed) {
    kit::log(kit::LogLevel::Error, "%s", removed.error().describe().c_str());
    return false;
  }
  kit::log(kit::LogLevel::Info, "finishing the clear of %s", rows.folder);
  return true;
}

// A mark whose record is there again was left by a removal that a later add of the same recipe
// overtook: the row is the add's, so only the marked file goes.
void finishMarkedRemovals(const Rows& rows, const std::vector<std::string>& marks) {
  if (marks.empty()) return;
  const auto listed = rows.ids();
  std::vector<std::string> rowsToGo, marksToGo, marksAfterRows;
  for (const std::string& mark : marks) {
    const auto id = CookItemArchive::idOfRemovalMark(mark, listed.value_or(std::vector<std::string>{}));
    if (!id) continue;
    const auto record = CookItemArchive::archivePresence(rows.folder, *id);
    if (!record) continue;  // cannot tell whether it was added again: the next launch finishes it
    if (*record == Presence::Present) {
      marksToGo.push_back(mark);
    } else {
      rowsToGo.push_back(*id);
      marksAfterRows.push_back(mark);
    }
  }
  if (!rowsToGo.empty() && rows.remove(rowsToGo)) {
    marksToGo.insert(marksToGo.end(), marksAfterRows.begin(), marksAfterRows.end());
  }
  for (const std::string& mark : marksToGo) {
    if (CookItemArchive::removeMarkNamed(rows.folder, mark)) {
      kit::log(kit::LogLevel::Info, "finished the removal of %s/%s", rows.folder, mark.c_str());
    }
  }
}

void takeBackRecordsWithoutRow(const Rows& rows) {
  const auto ids = rows.ids();
  if (!ids) return;
  auto records = CookItemArchive::recordsWithoutRow(rows.folder, {ids->begin(), ids->end()});
  if (!records) {
    kit::log(kit::LogLevel::Warning, "records in %s not looked at: %s", rows.folder,
             records.error().describe().c_str());
    return;
  }
  if (records->empty() || !rows.add(*records)) return;
  for (const CookItem& record : *records) {
    kit::log(kit::LogLevel::Info, "took back %s/%s: a record without its row", rows.folder, record.cbId.c_str());
  }
}

// Marks each entry's record: the ids whose record was marked or is surely gone; those that cannot
// be marked are logged and left out.
std::vector<std::string> markEach(const Rows& rows, const std::vector<std::string>& ids,
                                  std::vector<std::string>& marked) {
  std::vector<std::string> markedOrGone;
  for (const std::string& id : ids) {
    const auto mark = CookItemArchive::markForRemoval(rows.folder, id);
    if (!mark) {
      // Removing the row alone would let a launch take the record back in once it reads again.
      kit::log(kit::LogLevel::Warning, "%s/%s not removed: %s", rows.folder, id.c_str(),
               mark.error().describe().c_str());
      continue;
    }
    if (*mark) marked.push_back(id);
    markedOrGone.push_back(id);
  }
  return markedOrGone;
}

// Removes the rows of marked entries, then their marked records; when the rows stay, so do the
// records, unmarked again.
bool removeMarkedEntries(const Rows& rows, const std::vector<std::string>& ids,
                         const std::vector<std::string>& marked) {
  if (!ids.empty() && !rows.remove(ids)) {
    for (const std::string& id : marked) (void)CookItemArchive::unmarkRemoval(rows.folder, id);
    return false;
  }
  for (const std::string& id : marked) (void)CookItemArchive::removeMarked(rows.folder, id);
  return true;
}

}  // namespace

void pairAtStartUp(const Rows& rows, bool tableMadeNow) {
  const bool clearMarked = markClearCutShort(rows);
  const auto marks = CookItemArchive::removalMarks(rows.folder);
  if (!marks) {
    // Nothing is removed or taken back: the first launch that can list the folder does it.
    kit::log(kit::LogLevel::Warning, "records in %s not looked at: %s", rows.folder, marks.error().describe().c_str());
    return;
  }
  finishMarkedRemovals(rows, *marks);
  CookItemArchive::removeUnfinishedWrites(rows.folder);
  // A clear not yet marked for each entry would have its records taken back in.
  if (!tableMadeNow && clearMarked) takeBackRecordsWithoutRow(rows);
}

std::function<void()> pairAtLaunch(const Rows& rows, bool tableMadeNow) {
  const auto cleared = clearMark::read(rows.folder);
  if (cleared && !*cleared) {
    pairAtStartUp(rows, tableMadeNow);
    return {};
  }
  return [&rows, tableMadeNow] { pairAtStartUp(rows, tableMadeNow); };
}

bool remove(const Rows& rows, const std::string& id) {
  std::vector<std::string> marked;
  const auto ids = markEach(rows, {id}, marked);
  if (ids.empty()) return false;
  return removeMarkedEntries(rows, ids, marked);
}

bool removeAll(const Rows& rows) {
  const auto listed = rows.ids();
  if (!listed) return false;
  if (listed->empty()) return true;
  if (auto written = clearMark::write(rows.folder, *listed); !written) {
    kit::log(kit::LogLevel::Warning, "%s not cleared: %s", rows.folder, written.error().describe().c_str());
    return false;
  }
  std::vector<std::string> marked;
  const auto ids = markEach(rows, *listed, marked);
  // Each entry now carries its own mark, which a kill leaves for the next launch to finish.
  if (auto removed = clearMark::remove(rows.folder); !removed) {
    kit::log(kit::LogLevel::Error, "%s", removed.error().describe().c_str());
  }
  return removeMarkedEntries(rows, ids, marked) && ids.size() == listed->size();
}

}  // namespace rowsAndRecords

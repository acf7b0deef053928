#include "store/RowsAndRecords.h"

#include "kit/Log.h"
#include "store/CookItemArchive.h"

#include <algorithm>
#include <unordered_set>

namespace rowsAndRecords {
namespace {

// A mark whose record is there again was left by a removal that a later add of the same recipe
// overtook: the row is the add's, so only the marked file goes.
void finishMarkedRemovals(const Rows& rows, const std::vector<std::string>& marked) {
  for (const std::string& id : marked) {
    const auto record = CookItemArchive::archivePresence(rows.folder, id);
    if (!record) continue;  // cannot tell whether it was added again: the next launch finishes it
    if (*record == kit::files::Presence::Absent && !rows.remove(id)) continue;
    if (CookItemArchive::removeMarked(rows.folder, id)) {
      kit::log(kit::LogLevel::Info, "finished the removal of %s/%s", rows.folder, id.c_str());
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
  for (const CookItem& record : *records) {
    if (rows.add(record)) {
      kit::log(kit::LogLevel::Info, "took back %s/%s: a record without its row", rows.folder, record.cbId.c_str());
    }
  }
}

}  // namespace

void pairAtStartUp(const Rows& rows, bool tableMadeNow) {
  const auto marked = CookItemArchive::markedRemovals(rows.folder);
  if (!marked) {
    // Nothing is removed or taken back: the first launch that can list the folder does it.
    kit::log(kit::LogLevel::Warning, "records in %s not looked at: %s", rows.folder, marked.error().describe().c_str());
    return;
  }
  finishMarkedRemovals(rows, *marked);
  CookItemArchive::removeUnfinishedWrites(rows.folder);
  if (!tableMadeNow) takeBackRecordsWithoutRow(rows);
}

bool remove(const Rows& rows, const std::string& id) {
  const auto marked = CookItemArchive::markForRemoval(rows.folder, id);
  if (!marked) {
    // Removing the row alone would let a launch take the record back in once it reads again.
    kit::log(kit::LogLevel::Warning, "%s/%s not removed: %s", rows.folder, id.c_str(),
             marked.error().describe().c_str());
    return false;
  }
  if (!rows.remove(id)) {
    if (*marked) (void)CookItemArchive::unmarkRemoval(rows.folder, id);
    return false;
  }
  if (*marked) (void)CookItemArchive::removeMarked(rows.folder, id);
  return true;
}

bool removeAll(const Rows& rows) {
  const auto ids = rows.ids();
  if (!ids) return false;
  // Every entry is tried: one that stays keeps no other on the list.
  return std::count_if(ids->begin(), ids->end(), [&](const std::string& id) { return !remove(rows, id); }) == 0;
}

}  // namespace rowsAndRecords

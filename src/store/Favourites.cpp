#include "store/Favourites.h"

#include "kit/Log.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/RowsAndRecords.h"
#include "store/StoreWriteLock.h"
#include "store/TableRebuild.h"

namespace favourites {
namespace {

const rowsAndRecords::Rows& favouriteRows() {
  static const rowsAndRecords::Rows rows{
      CookItemArchive::kFavoriteFolder,
      []() -> std::optional<std::vector<std::string>> {
        auto stored = CookDataBase::query_collect_all();
        if (!stored) return std::nullopt;
        std::vector<std::string> ids;
        ids.reserve(stored->size());
        for (const FavouriteRow& row : *stored) ids.push_back(row.cbId);
        return ids;
      },
      CookDataBase::insert_collects,
      CookDataBase::delete_collects,
  };
  return rows;
}

const tableRebuild::Table& favouriteTable() {
  static const tableRebuild::Table table{
      CookItemArchive::kFavoriteFolder,
      favouriteRows().ids,
      [](const std::vector<CookItem>& items) {
        return CookDataBase::insert_rebuilt(items, [](const std::string& cbId) {
          const auto record = CookItemArchive::archivePresence(CookItemArchive::kFavoriteFolder, cbId);
          return record && *record == kit::files::Presence::Present;
        });
      },
  };
  return table;
}

// The removals a kill cut short finished first, so that the table made again (when it is to be)
// gets no row for a record the user removed; then the records without their row taken back.
void laterPass(bool rebuildTable) {
  const bool mayTakeBack = rowsAndRecords::finishAtStartUp(favouriteRows(), rebuildTable);
  if (rebuildTable && tableRebuild::fill(favouriteTable())) (void)CookDataBase::end_rebuild();
  (void)CookDataBase::ensure_time_index();
  if (mayTakeBack && !rebuildTable) rowsAndRecords::takeBackRecordsWithoutRow(favouriteRows());
}

}  // namespace

void openAtStartUp() {
  if (auto later = openAtLaunch()) later.run();
}

laterStartUpPasses::Pass openAtLaunch() {
  const char* folder = CookItemArchive::kFavoriteFolder;
  const auto opened = CookDataBase::open_at_launch([folder] { return CookItemArchive::recordsReadable(folder); });
  if (opened == CookDataBase::Opened::No) return {};
  const bool rebuildTable = opened == CookDataBase::Opened::Afresh;
  return {folder, rebuildTable, [rebuildTable] { laterPass(rebuildTable); }};
}

bool add(const CookItem& item) {
  // What it reads decides what it writes: no pass's change lands between.
  store::StoreWriteLock lock(CookItemArchive::kFavoriteFolder);
  // A store that cannot say whether the recipe is a favourite may hold its record: nothing is
  // written over it.
  if (!CookDataBase::collected(item.cbId)) {
    kit::log(kit::LogLevel::Warning, "favourite %s not added: the favourites cannot be read", item.cbId.c_str());
    return false;
  }
  const auto hadRecord = CookItemArchive::recordState(CookItemArchive::kFavoriteFolder, item.cbId);
  if (!hadRecord) {
    kit::log(kit::LogLevel::Warning, "favourite %s not added: %s", item.cbId.c_str(),
             hadRecord.error().describe().c_str());
    return false;
  }
  if (!rowsAndRecords::forgetEarlierRemovals(favouriteRows(), item.cbId)) return false;
  if (!CookItemArchive::storeCookItemToFavoriteWithCookItem(item)) return false;
  rowsAndRecords::madeAddStep(rowsAndRecords::AddStep::RecordWritten);
  if (CookDataBase::insert_collect(item)) return true;
  // A record written only now goes again; one that was there before stays for its row, if any.
  if (*hadRecord == kit::files::Presence::Absent)
    (void)CookItemArchive::deleteCookItemFromFavoriteWithCookID(item.cbId);
  return false;
}

bool remove(const std::string& cbId) { return rowsAndRecords::remove(favouriteRows(), cbId); }

bool makeFavourite(const CookItem& item, bool favourite) {
  store::StoreWriteLock lock(CookItemArchive::kFavoriteFolder);
  if (CookDataBase::collected(item.cbId) == favourite) return true;
  return favourite ? add(item) : remove(item.cbId);
}

bool removeAll() { return rowsAndRecords::removeAll(favouriteRows()); }

}  // namespace favourites

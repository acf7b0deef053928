#include "store/Favourites.h"

#include "kit/Log.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"
#include "store/RowsAndRecords.h"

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

}  // namespace

void openAtStartUp() {
  if (auto later = openAtLaunch()) later();
}

std::function<void()> openAtLaunch() {
  const char* folder = CookItemArchive::kFavoriteFolder;
  const auto opened =
      CookDataBase::create_cook_db([folder] { return CookItemArchive::readableRecordsOldestFirst(folder); });
  if (opened == CookDataBase::Opened::No) return {};
  return rowsAndRecords::pairAtLaunch(favouriteRows(), opened == CookDataBase::Opened::Afresh);
}

bool add(const CookItem& item) {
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
  if (CookDataBase::insert_collect(item)) return true;
  // A record written only now goes again; one that was there before stays for its row, if any.
  if (*hadRecord == kit::files::Presence::Absent)
    (void)CookItemArchive::deleteCookItemFromFavoriteWithCookID(item.cbId);
  return false;
}

bool remove(const std::string& cbId) { return rowsAndRecords::remove(favouriteRows(), cbId); }

bool removeAll() { return rowsAndRecords::removeAll(favouriteRows()); }

}  // namespace favourites

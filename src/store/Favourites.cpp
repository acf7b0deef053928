#include "store/Favourites.h"

#include "kit/Log.h"
#include "store/CookDataBase.h"
#include "store/CookItemArchive.h"

#include <unordered_set>

namespace favourites {

void openAtStartUp() {
  const char* folder = CookItemArchive::kFavoriteFolder;
  // A table made now (the file missing, empty or damaged) holds the favourites whose records read
  // back; it is no word on the other records, which stay.
  const auto opened =
      CookDataBase::create_cook_db([folder] { return CookItemArchive::readableRecordsOldestFirst(folder); });
  if (opened == CookDataBase::Opened::No) return;
  if (opened == CookDataBase::Opened::Afresh) {
    CookItemArchive::removeUnfinishedWrites(folder);
    return;
  }
  auto rows = CookDataBase::query_collect_all();
  if (!rows) return;
  // Nothing is removed unless both sides were read whole: a folder that cannot be listed, or is
  // missing as a whole (a disk not mounted), says nothing of which rows have their record.
  auto records = CookItemArchive::recordIds(folder);
  if (!records) {
    if (!rows->empty()) {
      kit::log(kit::LogLevel::Warning, "favourites kept: their records cannot be listed: %s",
               records.error().describe().c_str());
    }
    return;
  }
  std::unordered_set<std::string> listed;
  for (const FavouriteRow& row : *rows) {
    if (records->contains(row.cbId)) {
      listed.insert(row.cbId);
    } else if (CookDataBase::delete_collect(row.cbId)) {
      kit::log(kit::LogLevel::Info, "removed favourite %s: a row without its record", row.cbId.c_str());
    }
  }
  CookItemArchive::removeRecordsWithoutRow(folder, listed);
}

bool add(const CookItem& item) {
  const bool hadRecord = CookItemArchive::mayHaveArchive(CookItemArchive::kFavoriteFolder, item.cbId);
  if (!CookItemArchive::storeCookItemToFavoriteWithCookItem(item)) return false;
  if (CookDataBase::insert_collect(item)) return true;
  // A record written only now goes again; one that was there before stays for its row, if any.
  if (!hadRecord) (void)CookItemArchive::deleteCookItemFromFavoriteWithCookID(item.cbId);
  return false;
}

bool remove(const std::string& cbId) {
  if (!CookDataBase::delete_collect(cbId)) return false;
  (void)CookItemArchive::deleteCookItemFromFavoriteWithCookID(cbId);
  return true;
}

}  // namespace favourites

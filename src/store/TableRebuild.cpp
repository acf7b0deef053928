#include "store/TableRebuild.h"

#include "kit/Log.h"
#include "store/CookItemArchive.h"

#include <algorithm>
#include <unordered_set>

namespace tableRebuild {

bool fill(const Table& table) {
  const auto listed = table.ids();
  if (!listed) {
    kit::log(kit::LogLevel::Warning, "the table of %s not made again now: its rows cannot be read", table.folder);
    return false;
  }
  const auto names = CookItemArchive::namesWithoutRowNewestFirst(table.folder, {listed->begin(), listed->end()});
  if (!names) {
    kit::log(kit::LogLevel::Warning, "the table of %s not made again now: %s", table.folder,
             names.error().describe().c_str());
    return false;
  }
  for (std::size_t from = 0; from < names->size(); from += kBatch) {
    const std::size_t to = std::min(names->size(), from + kBatch);
    const std::vector<std::string> batch(names->begin() + static_cast<std::ptrdiff_t>(from),
                                         names->begin() + static_cast<std::ptrdiff_t>(to));
    const auto records = CookItemArchive::readRecordsNamed(table.folder, batch);
    if (!records.empty() && !table.addBelow(records)) {
      kit::log(kit::LogLevel::Warning, "the table of %s not made again now: its rows cannot be written", table.folder);
      return false;
    }
  }
  kit::log(kit::LogLevel::Info, "made the table of %s again from %zu records", table.folder, names->size());
  return true;
}

}  // namespace tableRebuild

#include "store/TableRebuild.h"

#include "kit/Log.h"
#include "store/CookItemArchive.h"
#include "store/DamagedStores.h"
#include "store/PassSteps.h"
#include "store/RowsAndRecords.h"
#include "store/StoreWriteLock.h"

#include <algorithm>
#include <unordered_set>

namespace tableRebuild {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "、") + name;
  return text;
}

// Rows for one batch of the records, under the store's write lock: none for a record that a clear
// or a removal under way names, or when none may be taken back at all (false then, logged).
bool fillBatch(const Table& table, const std::vector<std::string>& batch) {
  store::StoreWriteLock lock(table.folder);
  const auto keptOut = rowsAndRecords::idsKeptOut(table.folder);
  if (!keptOut) {
    kit::log(kit::LogLevel::Warning, "the table of %s not made again now: %s", table.folder,
             keptOut.error().describe().c_str());
    return false;
  }
  std::vector<std::string> names;
  std::copy_if(batch.begin(), batch.end(), std::back_inserter(names),
               [&](const std::string& name) { return !keptOut->contains(name); });
  const auto records = CookItemArchive::readRecordsNamed(table.folder, names);
  passSteps::reached(passSteps::Step::RebuildBatchRead, table.folder);
  if (!records.empty() && !table.addBelow(records)) {
    kit::log(kit::LogLevel::Warning, "the table of %s not made again now: its rows cannot be written", table.folder);
    return false;
  }
  return true;
}

}  // namespace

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
  if (!names->empty()) {
    // Records the user removed may be among them, and none is told apart: the user hears of it.
    store::StoreWriteLock lock(table.folder);
    if (const auto marks = rowsAndRecords::setAsideMarks(table.folder); !marks || !marks->empty()) {
      const std::string named = marks ? joined(*marks) : marks.error().describe();
      kit::log(kit::LogLevel::Warning, "the table of %s not made again: a mark of its removals was set aside (%s)",
               table.folder, named.c_str());
      store::noteNotPutBack(CookItemArchive::storeNameOf(table.folder), marks ? joined(*marks) : "");
      return false;
    }
  }
  for (std::size_t from = 0; from < names->size(); from += kBatch) {
    // The process ends: the table stays marked, and the next launch goes on from the rows made.
    if (store::stopAsked()) return false;
    const std::size_t to = std::min(names->size(), from + kBatch);
    if (!fillBatch(table, {names->begin() + static_cast<std::ptrdiff_t>(from),
                           names->begin() + static_cast<std::ptrdiff_t>(to)})) {
      return false;
    }
  }
  kit::log(kit::LogLevel::Info, "made the table of %s again from %zu records", table.folder, names->size());
  return true;
}

}  // namespace tableRebuild

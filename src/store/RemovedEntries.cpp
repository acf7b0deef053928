/*
 * Keeps a store's removed ids in one list file per folder, through idListFile. add reads the list
 * and writes it back whole without locking, so its callers hold the store's write lock around it.
 */
#include "store/RemovedEntries.h"

#include "store/IdListFile.h"

#include <algorithm>

namespace removedEntries {
namespace {

constexpr const char* kRemovalsSuffix = ".removed";

}  // namespace

kit::Result<void> add(const char* folder, const std::vector<std::string>& ids) {
  auto held = read(folder);
  if (!held) return std::unexpected(held.error());
  bool grown = false;
  for (const std::string& id : ids) {
    // Checking the growing list also drops repeats within ids: a held, then b, b gives a, b.
    if (std::find(held->begin(), held->end(), id) != held->end()) continue;
    held->push_back(id);
    grown = true;
  }
  if (!grown) return {};
  return idListFile::write(folder, kRemovalsSuffix, *held);
}

kit::Result<std::vector<std::string>> read(const char* folder) {
  auto held = idListFile::read(folder, kRemovalsSuffix);
  if (!held) return std::unexpected(held.error());
  // No list at all reads as an empty one.
  return held->value_or(std::vector<std::string>{});
}

kit::Result<void> forget(const char* folder, const std::vector<std::string>& ids) {
  return idListFile::without(folder, kRemovalsSuffix, ids);
}

kit::Result<std::vector<std::string>> setAsideCopies(const char* folder) {
  return idListFile::setAsideCopies(folder, kRemovalsSuffix);
}

}  // namespace removedEntries

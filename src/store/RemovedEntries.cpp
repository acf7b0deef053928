#include "store/RemovedEntries.h"

#include "store/IdListFile.h"

#include <algorithm>

namespace removedEntries {
namespace {

std::filesystem::path removedPath(const char* folder) { return idListFile::pathOf(folder, ".removed"); }

}  // namespace

kit::Result<void> add(const char* folder, const std::vector<std::string>& ids) {
  auto held = read(folder);
  if (!held) return std::unexpected(held.error());
  bool grown = false;
  for (const std::string& id : ids) {
    if (std::find(held->begin(), held->end(), id) != held->end()) continue;
    held->push_back(id);
    grown = true;
  }
  if (!grown) return {};
  return idListFile::write(removedPath(folder), *held);
}

kit::Result<std::vector<std::string>> read(const char* folder) {
  auto held = idListFile::read(removedPath(folder));
  if (!held) return std::unexpected(held.error());
  return held->value_or(std::vector<std::string>{});
}

kit::Result<void> forget(const char* folder, const std::vector<std::string>& ids) {
  return idListFile::without(removedPath(folder), ids);
}

}  // namespace removedEntries

#include "store/CookItemArchive.h"

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/PlainFileName.h"

#include <algorithm>
#include <atomic>

namespace CookItemArchive {
namespace {

using kit::Value;

std::atomic<std::size_t> archivesRead{0};

kit::Array stringArray(const std::vector<std::string>& strings) { return kit::Array(strings.begin(), strings.end()); }

Value encodeStep(const CookItemStep& step) {
  return kit::Dictionary{
      {"makingOrder", step.makingOrder}, {"makingImages", step.makingImages}, {"makingDetail", step.makingDetail}};
}

// A missing key leaves the field empty; a key of another kind makes the archive unreadable.
kit::Result<void> readString(const kit::Dictionary& fields, const char* key, std::string& out) {
  auto it = fields.find(key);
  if (it == fields.end() || it->second.isNull()) return {};
  const std::string* text = it->second.asString();
  if (!text) return kit::fail(kit::ErrorCode::Parse, std::string("field is not text: ") + key);
  out = *text;
  return {};
}

kit::Result<void> readStrings(const kit::Dictionary& fields, const char* key, std::vector<std::string>& out) {
  auto it = fields.find(key);
  if (it == fields.end() || it->second.isNull()) return {};
  const kit::Array* array = it->second.asArray();
  if (!array) return kit::fail(kit::ErrorCode::Parse, std::string("field is not a list: ") + key);
  out.clear();
  out.reserve(array->size());
  for (const Value& element : *array) {
    const std::string* text = element.asString();
    if (!text) return kit::fail(kit::ErrorCode::Parse, std::string("list holds a non-text: ") + key);
    out.push_back(*text);
  }
  return {};
}

kit::Result<void> readSteps(const kit::Dictionary& fields, std::vector<CookItemStep>& out) {
  auto it = fields.find("stepList");
  if (it == fields.end() || it->second.isNull()) return {};
  const kit::Array* array = it->second.asArray();
  if (!array) return kit::fail(kit::ErrorCode::Parse, "stepList is not a list");
  for (const Value& element : *array) {
    const kit::Dictionary* stepFields = element.asDictionary();
    if (!stepFields) return kit::fail(kit::ErrorCode::Parse, "a step is not a record");
    CookItemStep step;
    for (auto [key, field] :
         {std::pair{"makingOrder", &step.makingOrder}, std::pair{"makingImages", &step.makingImages},
          std::pair{"makingDetail", &step.makingDetail}}) {
      if (auto read = readString(*stepFields, key, *field); !read) return read;
    }
    out.push_back(std::move(step));
  }
  return {};
}

bool storeTo(const char* folder, const CookItem& item) {
  if (!isPlainFileName(item.cbId)) {
    kit::logText(kit::LogLevel::Warning, "not a cookitem");
    return false;
  }
  auto path = writablePathFrom(folder, item.cbId);
  return path && encodeCookItemToPath(item, *path);
}

std::optional<CookItem> restoreFrom(const char* folder, const std::string& cookId) {
  if (!isPlainFileName(cookId)) {
    kit::logText(kit::LogLevel::Warning, "bad cbID");
    return std::nullopt;
  }
  auto path = writablePathFrom(folder, cookId);
  if (!path) return std::nullopt;
  return decodeCookItemFromPath(*path);
}

bool deleteFrom(const char* folder, const std::string& cookId) {
  if (!isPlainFileName(cookId)) {
    kit::logText(kit::LogLevel::Warning, "bad cbID");
    return false;
  }
  const auto path = kit::Paths::documents() / folder / cookId;
  if (!kit::files::exists(path)) {
    kit::log(kit::LogLevel::Warning, "%s file Not found to delete", cookId.c_str());
    return false;
  }
  return kit::files::remove(path).has_value();
}

}  // namespace

kit::Value encodeCookItem(const CookItem& item) {
  kit::Array steps;
  steps.reserve(item.stepList.size());
  for (const auto& step : item.stepList) steps.push_back(encodeStep(step));
  return kit::Dictionary{
      {"userId", item.userId},
      {"userName", item.userName},
      {"userIcon", item.userIcon},
      {"addTime", item.addTime},
      {"isChef", item.isChef},
      {"cbId", item.cbId},
      {"cbName", item.cbName},
      {"cbBrief", item.cbBrief},
      {"cbMiddlePic", item.cbMiddlePic},
      {"cbSmallPic", item.cbSmallPic},
      {"preparesList", stringArray(item.preparesList)},
      {"stepList", std::move(steps)},
      {"tipsList", stringArray(item.tipsList)},
      {"doneList", stringArray(item.doneList)},
      {"makeTime", item.makeTime},
      {"effectList", stringArray(item.effectList)},
  };
}

kit::Result<CookItem> decodeCookItem(const kit::Value& value) {
  const kit::Dictionary* fields = value.asDictionary();
  if (!fields) return kit::fail(kit::ErrorCode::Parse, "the archive holds no recipe record");
  CookItem item;
  const std::pair<const char*, std::string*> texts[] = {
      {"userId", &item.userId},         {"userName", &item.userName}, {"userIcon", &item.userIcon},
      {"addTime", &item.addTime},       {"isChef", &item.isChef},     {"cbId", &item.cbId},
      {"cbName", &item.cbName},         {"cbBrief", &item.cbBrief},   {"cbMiddlePic", &item.cbMiddlePic},
      {"cbSmallPic", &item.cbSmallPic}, {"makeTime", &item.makeTime},
  };
  for (auto [key, field] : texts) {
    if (auto read = readString(*fields, key, *field); !read) return std::unexpected(read.error());
  }
  const std::pair<const char*, std::vector<std::string>*> lists[] = {
      {"preparesList", &item.preparesList},
      {"tipsList", &item.tipsList},
      {"doneList", &item.doneList},
      {"effectList", &item.effectList},
  };
  for (auto [key, field] : lists) {
    if (auto read = readStrings(*fields, key, *field); !read) return std::unexpected(read.error());
  }
  if (auto read = readSteps(*fields, item.stepList); !read) return std::unexpected(read.error());
  return item;
}

std::optional<std::filesystem::path> writablePathFrom(const std::string& folder, const std::string& cookbookId) {
  if (!isPlainFileName(cookbookId)) return std::nullopt;
  const auto directory = kit::Paths::documents() / folder;
  if (auto made = kit::files::createDirectories(directory); !made) {
    kit::log(kit::LogLevel::Warning, "%s", made.error().describe().c_str());
  }
  return directory / cookbookId;
}

bool encodeCookItemToPath(const CookItem& item, const std::filesystem::path& path) {
  if (auto written = kit::archiveToFile(path, encodeCookItem(item), kRootKey); !written) {
    kit::log(kit::LogLevel::Error, "write to %s error !", path.c_str());
    return false;
  }
  return true;
}

std::optional<CookItem> decodeCookItemFromPath(const std::filesystem::path& path) {
  if (!kit::files::exists(path)) {
    kit::log(kit::LogLevel::Info, "%s file not exist", path.c_str());
    return std::nullopt;
  }
  archivesRead.fetch_add(1, std::memory_order_relaxed);
  auto value = kit::unarchiveFromFile(path, kRootKey);
  if (!value) {
    kit::log(kit::LogLevel::Warning, "unreadable recipe archive %s: %s", path.c_str(),
             value.error().describe().c_str());
    return std::nullopt;
  }
  auto item = decodeCookItem(*value);
  if (!item) {
    kit::log(kit::LogLevel::Warning, "unreadable recipe archive %s: %s", path.c_str(), item.error().describe().c_str());
    return std::nullopt;
  }
  return std::move(*item);
}

bool storeCookItemToFavoriteWithCookItem(const CookItem& item) { return storeTo(kFavoriteFolder, item); }

bool deleteCookItemFromFavoriteWithCookID(const std::string& cookId) { return deleteFrom(kFavoriteFolder, cookId); }

std::optional<CookItem> restoreCookItemFromFavoriteWithCookID(const std::string& cookId) {
  return restoreFrom(kFavoriteFolder, cookId);
}

bool storeCookItemToListWithCookItem(const CookItem& item) { return storeTo(kListFolder, item); }

std::optional<CookItem> restoreCookItemFromListWithCookID(const std::string& cookId) {
  return restoreFrom(kListFolder, cookId);
}

bool deleteCookItemFromListWithCookID(const std::string& cookId) { return deleteFrom(kListFolder, cookId); }

bool hasListArchiveWithCookID(const std::string& cookId) {
  return isPlainFileName(cookId) && kit::files::exists(kit::Paths::documents() / kListFolder / cookId);
}

std::size_t archiveReadCount() { return archivesRead.load(std::memory_order_relaxed); }

bool deleteAllCookItemFromList() {
  const auto folder = kit::Paths::documents() / kListFolder;
  auto names = kit::files::list(folder);
  if (!names) return false;
  bool lastRemoved = false;
  for (const auto& name : *names) {
    lastRemoved = kit::files::remove(folder / name).has_value();
  }
  return lastRemoved;
}

bool hasArchive(const char* folder, const std::string& cookId) {
  return isPlainFileName(cookId) && kit::files::exists(kit::Paths::documents() / folder / cookId);
}

std::vector<CookItem> readableRecordsOldestFirst(const char* folder) {
  const auto directory = kit::Paths::documents() / folder;
  auto names = kit::files::list(directory);
  if (!names) return {};
  std::vector<std::pair<std::filesystem::file_time_type, CookItem>> found;
  for (const std::string& name : *names) {
    if (kit::files::temporaryFileWriter(name)) continue;
    auto record = decodeCookItemFromPath(directory / name);
    // A record names its own file; one that names another would pair a row with the wrong file.
    if (!record || record->cbId != name) continue;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(directory / name, ec);
    found.emplace_back(written, std::move(*record));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CookItem> records;
  records.reserve(found.size());
  for (auto& [written, record] : found) records.push_back(std::move(record));
  return records;
}

std::optional<std::unordered_set<std::string>> recordIds(const char* folder) {
  auto names = kit::files::list(kit::Paths::documents() / folder);
  if (!names) {
    if (names.error().code == kit::ErrorCode::NotFound) return std::unordered_set<std::string>{};
    kit::logText(kit::LogLevel::Warning, names.error().describe());
    return std::nullopt;
  }
  std::unordered_set<std::string> ids;
  for (std::string& name : *names) {
    if (!kit::files::temporaryFileWriter(name)) ids.insert(std::move(name));
  }
  return ids;
}

void removeUnfinishedWrites(const char* folder) {
  if (auto removed = kit::files::removeLeftoverTemporaries(kit::Paths::documents() / folder); removed && *removed > 0) {
    kit::log(kit::LogLevel::Info, "removed %zu unfinished writes in %s", *removed, folder);
  }
}

bool removeRecordsWithoutRow(const char* folder, const std::unordered_set<std::string>& listed) {
  removeUnfinishedWrites(folder);
  const auto directory = kit::Paths::documents() / folder;
  auto names = kit::files::list(directory);
  if (!names) return names.error().code == kit::ErrorCode::NotFound;
  for (const std::string& name : *names) {
    if (listed.contains(name) || kit::files::temporaryFileWriter(name) || kit::files::isDirectory(directory / name)) {
      continue;
    }
    if (kit::files::remove(directory / name)) {
      kit::log(kit::LogLevel::Info, "removed %s/%s: a record without its row", folder, name.c_str());
    }
  }
  return true;
}

}  // namespace CookItemArchive

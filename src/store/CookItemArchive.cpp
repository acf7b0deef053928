/*
 * Keeps recipes as one keyed archive file each in a records folder under Documents, the file named
 * by the recipe's id. A record goes out through encodeCookItem to the file and comes back through
 * readFrom and decodeCookItem, which report errors by kind: damaged content is set aside, while a
 * read that failed for another cause leaves the file in place. The favourites and shopping-list
 * functions are thin calls into the same folder-based helpers. The rest supports start-up and
 * removal: it lists a folder, leaves out names that are no record, and finds records without a
 * row. A removal renames the record to a mark first and deletes the marked file last, so the
 * caller has to drop the row between those two steps.
 */
#include "store/CookItemArchive.h"

#include "kit/Files.h"
#include "kit/KeyedArchive.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "store/DamagedStores.h"
#include "store/PlainFileName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>

namespace CookItemArchive {
namespace {

using kit::Value;

// Raised only in readFrom. Atomic, so that reads on different threads are each counted.
std::atomic<std::size_t> archivesRead{0};

kit::Array stringArray(const std::vector<std::string>& strings) { return kit::Array(strings.begin(), strings.end()); }

// The keys must stay the same as those readSteps looks up: a key it does not find leaves that part
// of the step empty, without an error.
Value encodeStep(const CookItemStep& step) {
  return kit::Dictionary{
      {"makingOrder", step.makingOrder}, {"makingImages", step.makingImages}, {"makingDetail", step.makingDetail}};
}

// A missing key leaves the field empty; a key of another kind makes the archive unreadable.
kit::Result<void> readString(const kit::Dictionary& fields, const char* key, std::string& out) {
  auto it = fields.find(key);
  // A null counts as missing. The field keeps what it held, which is empty in the fresh item
  // decodeCookItem passes.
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
  // Cleared only once the value is known to be a list, so a missing key or a wrong kind leaves
  // `out` as it was. A non-text element further on leaves it partly filled, and decodeCookItem
  // then drops the whole item.
  out.clear();
  out.reserve(array->size());
  for (const Value& element : *array) {
    const std::string* text = element.asString();
    if (!text) return kit::fail(kit::ErrorCode::Parse, std::string("list holds a non-text: ") + key);
    out.push_back(*text);
  }
  return {};
}

// Steps are appended without clearing `out`, so the caller passes an empty list, as decodeCookItem
// does. One bad step fails the whole record; no shortened recipe is returned.
kit::Result<void> readSteps(const kit::Dictionary& fields, std::vector<CookItemStep>& out) {
  auto it = fields.find("stepList");
  if (it == fields.end() || it->second.isNull()) return {};
  const kit::Array* array = it->second.asArray();
  if (!array) return kit::fail(kit::ErrorCode::Parse, "stepList is not a list");
  for (const Value& element : *array) {
    const kit::Dictionary* stepFields = element.asDictionary();
    if (!stepFields) return kit::fail(kit::ErrorCode::Parse, "a step is not a record");
    CookItemStep step;
    // Each key is paired with a pointer to its field, so the step's texts share one call to
    // readString and one error path.
    for (auto [key, field] :
         {std::pair{"makingOrder", &step.makingOrder}, std::pair{"makingImages", &step.makingImages},
          std::pair{"makingDetail", &step.makingDetail}}) {
      if (auto read = readString(*stepFields, key, *field); !read) return read;
    }
    out.push_back(std::move(step));
  }
  return {};
}

// Reads and decodes one archive: NotFound, Io (it cannot be read) or Parse (it does not decode).
kit::Result<CookItem> readFrom(const std::filesystem::path& path) {
  // Counted before the file is opened, so a read that fails counts too. Relaxed order is enough
  // because no other data depends on the number.
  archivesRead.fetch_add(1, std::memory_order_relaxed);
  auto value = kit::unarchiveFromFile(path, kRootKey);
  if (!value) return std::unexpected(value.error());
  return decodeCookItem(*value);
}

// Both marks are part of names already on disk. With another text here, isSetAside or
// isRemovalMark would no longer know the earlier files, and a start-up pass would take them for
// records.
constexpr std::string_view kSetAsideMark = ".damaged";
constexpr std::string_view kRemovalMark = ".removing";
// With the 9 bytes of ".removing", an id of 246 bytes still fits exactly (246 + 9 = 255); from 247
// bytes on, its mark has to be shortened.
constexpr std::size_t kMaxName = 255;  // the longest file name, in bytes

std::filesystem::path recordPath(const char* folder, const std::string& name) {
  return kit::Paths::documents() / folder / name;
}

std::filesystem::path removalMarkPath(const char* folder, const std::string& cookId) {
  return recordPath(folder, removalMarkName(cookId));
}

// The id is checked here as well as in writablePathFrom, so that a refused record gets its own log
// line. False covers a refused id and a failed write alike.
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
  // Reading makes no folder: one that is away stays away, and is told once by the caller.
  return decodeCookItemFromPath(kit::Paths::documents() / folder / cookId);
}

// A missing file is a failure here: deleting the same id twice gives true, then false with a log
// line.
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

// The keys are the file format and must match those in decodeCookItem. A key renamed on one side
// only would not fail: the field would quietly read back empty.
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

// Fills a local item and returns it only when each field was read, so the caller never gets half a
// record. An absent cbId passes here; readRecord is what compares the id with the file name.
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

// A folder that cannot be made is only logged and the path is still returned, so the result of the
// write that follows decides whether storing worked.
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

// The check for existence comes first so that a plain absence is logged as information and only an
// unreadable file as a warning. Both end in nullopt; a caller that must tell them apart uses
// readRecord, which also checks the id.
std::optional<CookItem> decodeCookItemFromPath(const std::filesystem::path& path) {
  if (!kit::files::exists(path)) {
    kit::log(kit::LogLevel::Info, "%s file not exist", path.c_str());
    return std::nullopt;
  }
  auto item = readFrom(path);
  if (!item) {
    kit::log(kit::LogLevel::Warning, "unreadable recipe archive %s: %s", path.c_str(), item.error().describe().c_str());
    return std::nullopt;
  }
  return std::move(*item);
}

kit::Result<CookItem> readRecord(const char* folder, const std::string& name) {
  if (!isPlainFileName(name)) return kit::fail(kit::ErrorCode::InvalidArgument, "not a record name: " + name);
  auto item = readFrom(kit::Paths::documents() / folder / name);
  if (!item) return item;
  // A record names its own file; one that names another would pair a row with the wrong file.
  if (item->cbId != name) return kit::fail(kit::ErrorCode::Parse, "the record names another recipe: " + item->cbId);
  return item;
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

std::size_t archiveReadCount() { return archivesRead.load(std::memory_order_relaxed); }

// Asks about the file only under its record name. A record renamed to its removal mark or set
// aside therefore counts as absent.
kit::Result<kit::files::Presence> archivePresence(const char* folder, const std::string& cookId) {
  if (!isPlainFileName(cookId)) return kit::fail(kit::ErrorCode::InvalidArgument, "not a record name: " + cookId);
  return kit::files::presence(kit::Paths::documents() / folder / cookId);
}

// An error from the presence check gives false, so true means the folder was positively found
// absent.
bool recordsFolderAway(const char* folder) {
  const auto there = kit::files::presence(kit::Paths::documents() / folder);
  return there && *there == kit::files::Presence::Absent;
}

namespace {

// A record a start-up pass could not read stays: set aside when it does not decode, so that no
// pass reads it as a record again; left in place, logged, when it cannot be read now (it may later).
// True for the latter.
bool keepUnread(const char* folder, const std::string& name, const kit::Error& error) {
  // Parse also covers a record that decodes but names another recipe, as readRecord reports it;
  // that one is set aside too. NotFound means the file went between listing and reading: nothing
  // is left to keep, so it is neither logged nor counted as unread.
  if (error.code == kit::ErrorCode::Parse) {
    (void)setAsideDamaged(folder, name, error.message);
  } else if (error.code != kit::ErrorCode::NotFound) {
    kit::log(kit::LogLevel::Warning, "record %s/%s kept, not read: %s", folder, name.c_str(), error.describe().c_str());
    return true;
  }
  return false;
}

// A name in a records folder that is no record: a write under way or cut short, a record set
// aside, a removal under way, or anything that is not a file.
bool isNoRecord(const std::filesystem::path& directory, const std::string& name) {
  // The directory check needs the path and comes last, so it is skipped for names already ruled
  // out by their form.
  return kit::files::temporaryFileWriter(name) || isSetAside(name) || isRemovalMark(name) ||
         kit::files::isDirectory(directory / name);
}

}  // namespace

kit::Result<kit::files::Presence> recordState(const char* folder, const std::string& cookId) {
  using kit::files::Presence;
  // The folder is asked about first because archivePresence gives an error when the folder is
  // away, which would block the first record ever stored.
  if (auto made = kit::files::presence(kit::Paths::documents() / folder); made && *made == Presence::Absent) {
    // The id is still checked when the folder is absent, so that Absent is never the answer for an
    // id that could not be stored.
    if (!isPlainFileName(cookId)) return kit::fail(kit::ErrorCode::InvalidArgument, "not a record name: " + cookId);
    return Presence::Absent;
  }
  return archivePresence(folder, cookId);
}

kit::Result<std::vector<CookItem>> recordsWithoutRow(const char* folder,
                                                     const std::unordered_set<std::string>& listed) {
  const auto directory = kit::Paths::documents() / folder;
  auto names = kit::files::list(directory);
  if (!names) {
    // No folder means nothing was stored yet, so the answer is an empty list. Other errors are
    // passed on, since an empty list would then hide records that exist.
    if (names.error().code == kit::ErrorCode::NotFound) return std::vector<CookItem>{};
    return std::unexpected(names.error());
  }
  std::vector<std::pair<std::filesystem::file_time_type, CookItem>> found;
  bool unread = false;
  for (const std::string& name : *names) {
    // Names in `listed` are skipped before any reading, so the cost of decoding falls only on
    // records without a row.
    if (listed.contains(name) || isNoRecord(directory, name)) continue;
    auto record = readRecord(folder, name);
    if (!record) {
      // Without its row a record that does not decode would be read again at every launch: it is
      // set aside instead.
      unread = keepUnread(folder, name, record.error()) || unread;
      continue;
    }
    std::error_code ec;
    // If the time cannot be read, last_write_time gives the earliest possible time instead of
    // throwing. The record is still returned, sorted as the oldest.
    const auto written = std::filesystem::last_write_time(directory / name, ec);
    found.emplace_back(written, std::move(*record));
  }
  // A record kept unread is an entry the user does not see: the launch says the store cannot be read.
  if (unread) store::noteUnreadableStore(storeNameOf(folder), kit::Paths::documents() / folder, store::Kept::Folder);
  // Compares times only. Being stable, the sort leaves records written at the same moment in the
  // order they were listed.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CookItem> records;
  records.reserve(found.size());
  for (auto& [written, record] : found) records.push_back(std::move(record));
  return records;
}

const char* storeNameOf(const char* folder) {
  // Compares the text, not the pointers, so a folder name held elsewhere in memory matches too. A
  // folder other than the favourites gets the shopping list's name.
  return std::string_view(folder) == kFavoriteFolder ? "收藏" : "购物清单";
}

kit::Result<void> recordsReadable(const char* folder) {
  const auto directory = kit::Paths::documents() / folder;
  std::error_code ec;
  // Constructing the iterator opens the folder, which is enough to learn whether it can be listed;
  // the entries are not walked through.
  std::filesystem::directory_iterator first(directory, ec);
  if (!ec) return {};
  struct stat info {};
  // lstat looks at the link itself, not at its target. A link whose target is gone is therefore
  // found and reported as an error, while a path with nothing at it gives ENOENT and passes as
  // fine.
  if (::lstat(directory.c_str(), &info) != 0 && errno == ENOENT) return {};
  return kit::fail(kit::ErrorCode::Io, "cannot list " + directory.string() + ": " + ec.message());
}

kit::Result<std::vector<std::string>> namesWithoutRowNewestFirst(const char* folder,
                                                                 const std::unordered_set<std::string>& listed) {
  const auto directory = kit::Paths::documents() / folder;
  auto names = kit::files::list(directory);
  if (!names) {
    if (names.error().code == kit::ErrorCode::NotFound) return std::vector<std::string>{};
    return std::unexpected(names.error());
  }
  // Only the names and their times are held: a folder of 50,000 records is a few megabytes here,
  // where its records decoded would be hundreds.
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
  for (std::string& name : *names) {
    if (listed.contains(name) || isNoRecord(directory, name)) continue;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(directory / name, ec);
    // The name is moved out of the list only here, after the checks and the time lookup have used
    // it.
    found.emplace_back(written, std::move(name));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> newestFirst;
  newestFirst.reserve(found.size());
  // Walking the stable order backwards also reverses ties. With a and b written at time 1 and c at
  // time 2, the sort gives a, b, c and the result is c, b, a.
  for (auto it = found.rbegin(); it != found.rend(); ++it) newestFirst.push_back(std::move(it->second));
  return newestFirst;
}

// The result can be shorter than `names`, so the two must not be matched by position; each
// record's cbId tells which one it is.
std::vector<CookItem> readRecordsNamed(const char* folder, const std::vector<std::string>& names) {
  std::vector<CookItem> records;
  records.reserve(names.size());
  bool unread = false;
  for (const std::string& name : names) {
    auto record = readRecord(folder, name);
    if (record) {
      records.push_back(std::move(*record));
    } else {
      // keepUnread stands on the left of the || so that it runs for each failed record. With
      // `unread` first, the calls after the first true would be skipped, and those records neither
      // set aside nor logged.
      unread = keepUnread(folder, name, record.error()) || unread;
    }
  }
  if (unread) store::noteUnreadableStore(storeNameOf(folder), kit::Paths::documents() / folder, store::Kept::Folder);
  return records;
}

kit::Result<std::vector<CookItem>> readableRecordsOldestFirst(const char* folder) {
  return recordsWithoutRow(folder, {});
}

kit::Result<std::unordered_set<std::string>> recordIds(const char* folder) {
  const auto directory = kit::Paths::documents() / folder;
  auto names = kit::files::list(directory);
  // Unlike the listings above, a missing folder is an error here. An empty set would look as if
  // each row had lost its record.
  if (!names) return std::unexpected(names.error());
  std::unordered_set<std::string> ids;
  for (std::string& name : *names) {
    if (!isNoRecord(directory, name)) ids.insert(std::move(name));
  }
  return ids;
}

// Only a rename, so the content stays whole under the mark and unmarkRemoval can bring it back if
// the row cannot be deleted.
kit::Result<bool> markForRemoval(const char* folder, const std::string& cookId) {
  auto present = archivePresence(folder, cookId);
  if (!present) return std::unexpected(present.error());
  if (*present == kit::files::Presence::Absent) return false;
  if (auto moved = kit::files::move(recordPath(folder, cookId), removalMarkPath(folder, cookId)); !moved) {
    return std::unexpected(moved.error());
  }
  return true;
}

bool unmarkRemoval(const char* folder, const std::string& cookId) {
  if (auto moved = kit::files::move(removalMarkPath(folder, cookId), recordPath(folder, cookId)); !moved) {
    // Logged as an error because the record then stays under its mark, where isNoRecord hides it
    // from the passes that look for records.
    kit::log(kit::LogLevel::Error, "removal of %s/%s cannot be taken back: %s", folder, cookId.c_str(),
             moved.error().describe().c_str());
    return false;
  }
  return true;
}

bool removeMarked(const char* folder, const std::string& cookId) {
  return removeMarkNamed(folder, removalMarkName(cookId));
}

// Takes the name as it was listed, because a shortened mark does not contain the whole id it was
// made from.
bool removeMarkNamed(const char* folder, const std::string& markName) {
  if (auto removed = kit::files::remove(recordPath(folder, markName)); !removed) {
    kit::log(kit::LogLevel::Warning, "%s", removed.error().describe().c_str());
    return false;
  }
  return true;
}

// Asks for the id fitted to leave room for the 9 bytes of the mark: "123" gives "123.removing".
std::string removalMarkName(const std::string& cookId) {
  return kit::files::nameFitting(cookId, kRemovalMark.size()) + std::string(kRemovalMark);
}

std::optional<std::string> idOfRemovalMark(const std::string& markName, const std::vector<std::string>& candidates) {
  if (!isRemovalMark(markName)) return std::nullopt;
  // A long id's mark is also a plain name of its own: the long id with a row is taken first.
  for (const std::string& id : candidates) {
    // The size test comes first, so the mark is built only for ids of 247 bytes or more. Shorter
    // ids need no search, as their stem is the id itself.
    if (id.size() + kRemovalMark.size() > kMaxName && removalMarkName(id) == markName) return id;
  }
  // "123.removing" gives "123". For a shortened mark that matches no candidate, this is the
  // shortened stem and not the original id.
  return markName.substr(0, markName.size() - kRemovalMark.size());
}

bool mayBeLongIdsMark(std::string_view markName) {
  // "<head>~<16 hex digits>.removing", the head cut to whole characters (at most 3 bytes short).
  constexpr std::size_t kDigestTail = 1 + 16;
  // Marks of 252 to 255 bytes pass. That range also keeps the index below from going under zero.
  if (!isRemovalMark(markName) || markName.size() + 3 < kMaxName) return false;
  // For a 255-byte mark this looks at index 255 - 9 - 17 = 229, just before the 16 digits. The
  // digits are not checked, so a plain id with "~" in that place passes too; the answer is only
  // "may be", and idOfRemovalMark decides.
  return markName[markName.size() - kRemovalMark.size() - kDigestTail] == '~';
}

kit::Result<std::vector<std::string>> removalMarks(const char* folder) {
  auto names = kit::files::list(kit::Paths::documents() / folder);
  if (!names) {
    if (names.error().code == kit::ErrorCode::NotFound) return std::vector<std::string>{};
    return std::unexpected(names.error());
  }
  std::vector<std::string> marks;
  for (std::string& name : *names) {
    if (isRemovalMark(name)) marks.push_back(std::move(name));
  }
  return marks;
}

// The name must be longer than the mark, so ".removing" alone is none and the stem taken from a
// mark is never empty.
bool isRemovalMark(std::string_view name) { return name.size() > kRemovalMark.size() && name.ends_with(kRemovalMark); }

bool isSetAside(std::string_view name) {
  // Searches from the end, so only the last ".damaged" counts: "7.damaged.damaged-2" is judged by
  // its "-2". A name that is nothing but the mark has no record name before it and is refused.
  const auto mark = name.rfind(kSetAsideMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view rest = name.substr(mark + kSetAsideMark.size());
  if (rest.empty()) return true;
  // "7.damaged-2" is accepted, while "7.damaged-" and "7.damaged-x" are not and count as ordinary
  // names.
  return rest.size() >= 2 && rest[0] == '-' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The outcome has three cases: an error when the rename failed, an empty result when the file was
// already gone, and the new path on success. Only the last gives true. The mark is passed without
// its leading dot.
bool setAsideDamaged(const char* folder, const std::string& name, const std::string& why) {
  // An earlier record set aside under the same name is kept too: the next free name is taken.
  auto aside = kit::files::setAside(kit::Paths::documents() / folder / name, kSetAsideMark.substr(1), 999);
  if (!aside) {
    kit::log(kit::LogLevel::Error, "record %s/%s does not decode (%s) and cannot be set aside: %s", folder,
             name.c_str(), why.c_str(), aside.error().describe().c_str());
    return false;
  }
  if (!*aside) return false;  // gone meanwhile
  kit::log(kit::LogLevel::Error, "record %s/%s does not decode (%s); set aside as %s", folder, name.c_str(),
           why.c_str(), (*aside)->filename().c_str());
  return true;
}

void removeUnfinishedWrites(const char* folder) {
  // A failed clean-up is not reported: leftovers do no harm to the listings, because isNoRecord
  // skips temporary names.
  if (auto removed = kit::files::removeLeftoverTemporaries(kit::Paths::documents() / folder); removed && *removed > 0) {
    kit::log(kit::LogLevel::Info, "removed %zu unfinished writes in %s", *removed, folder);
  }
}

}  // namespace CookItemArchive
